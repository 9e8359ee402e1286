/*
 * Reads answers from standard input one whitespace-separated word at a time, both public functions
 * taking theirs from nextWord. At end of input answerNumber returns nothing, while
 * answerWholeNumber ends the run.
 */
#include "engines/common/console_answers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// The next word of standard input; nothing at end of input.
std::optional<std::string> nextWord() {
  std::fflush(stdout);
  std::fflush(stderr);
  int c;
  while ((c = std::getc(stdin)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return std::nullopt;
  std::string word;
  // Also consumes the one whitespace character that ends the word; anything after it waits for the
  // next question.
  for (; c != EOF && !std::isspace(c); c = std::getc(stdin)) word.push_back(static_cast<char>(c));
  return word;
}

}  // namespace

std::optional<float> answerNumber() {
  const std::optional<std::string> word = nextWord();
  if (!word) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(word->c_str(), &end);
  // The test for *end refuses trailing text such as "12x", and finiteness is tested as float, so
  // 1e39 is refused though a double holds it.
  if (end == word->c_str() || *end != '\0' || !std::isfinite(static_cast<float>(value)))
    throw RunError(formatText("\nThe answer \"%s\" is not a number. Quit Analysis! \n", word->c_str()));
  return static_cast<float>(value);
}

int answerWholeNumber() {
  const std::optional<std::string> word = nextWord();
  if (!word) throw RunError("\nNo answer on standard input. Quit Analysis! \n");
  int value = 0;
  if (!parseWholeNumber(word->c_str(), value))
    throw RunError(formatText("\nThe answer \"%s\" is not a whole number. Quit Analysis! \n", word->c_str()));
  return value;
}

}  // namespace marl
