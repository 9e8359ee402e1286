/*
 * Reads the answers one character at a time from standard input. Each reading function first
 * flushes the prompts, then takes one line (yes/no) or one token (numbers), so the two kinds leave
 * the input at different places. Bad or missing numbers end the run through fail.
 */
#include "generators/common/stdin_answers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generators/common/generator_text.h"

namespace marl::gen {
namespace {

void flushPrompts() {
  std::fflush(stdout);
  std::fflush(stderr);
}

[[noreturn]] void failNoAnswer() { fail("No answer on standard input.", "标准输入没有回答."); }

// Skips blanks and line ends; false at end of input.
bool skipBlanks() {
  int c;
  while ((c = std::getc(stdin)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  // Puts the first character of the answer back, so that readWord sees it.
  std::ungetc(c, stdin);
  return true;
}

// Characters up to the next blank, or up to `stop` when stop is not 0.
std::string readWord(char stop) {
  std::string word;
  int c;
  while ((c = std::getc(stdin)) != EOF && !std::isspace(c) && c != stop) word.push_back(static_cast<char>(c));
  if (c != EOF) std::ungetc(c, stdin);
  return word;
}

}  // namespace

bool answerYes() { return answerYesOrNothing().value_or(false); }

std::optional<bool> answerYesOrNothing() {
  flushPrompts();
  int c;
  // Passes over spaces and tabs only: an empty line is an answer and gives false, not nullopt.
  while ((c = std::getc(stdin)) == ' ' || c == '\t') {
  }
  if (c == EOF) return std::nullopt;
  const bool yes = c == 'y' || c == 'Y';
  while (c != EOF && c != '\n') c = std::getc(stdin);
  return yes;
}

int answerWhole() {
  flushPrompts();
  if (!skipBlanks()) failNoAnswer();
  const std::string word = readWord(0);
  int value = 0;
  if (!parseWholeNumber(word.c_str(), value)) fail("The answer \"%s\" is not a whole number.", "回答 \"%s\" 不是整数.", word.c_str());
  return value;
}

// The comma must follow the first number directly: "1 ,3" stops at the blank and is refused.
std::pair<int, int> answerWholePair() {
  flushPrompts();
  if (!skipBlanks()) failNoAnswer();
  const std::string first = readWord(',');
  const bool comma = std::getc(stdin) == ',';
  const std::string second = comma ? readWord(0) : std::string();
  std::pair<int, int> values;
  if (!comma || !parseWholeNumber(first.c_str(), values.first) || !parseWholeNumber(second.c_str(), values.second))
    fail("The answer \"%s\" is not two whole numbers separated by a comma.", "回答 \"%s\" 不是用逗号分开的两个整数.",
         (first + (comma ? "," : "") + second).c_str());
  return values;
}

// A number answer leaves its line end unread; without this call a following yes/no question would
// take that line end as "no".
void discardInputLine() {
  int c;
  while ((c = std::getc(stdin)) != EOF && c != '\n') {
  }
}

}  // namespace marl::gen
