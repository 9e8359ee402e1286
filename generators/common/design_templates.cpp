#include "design_templates.h"

#include <utility>

#include "stdin_answers.h"

namespace marl::gen {
namespace {

int askWhole(const char* prompt) {
  std::fputs(prompt, stdout);
  return answerWhole();
}

std::pair<int, int> askRange(const char* prompt) {
  std::fputs(prompt, stdout);
  return answerWholePair();
}

}  // namespace

bool writeDesignTemplate(std::FILE* file) {
  const int environments = askWhole("\n Input Number for Env.  ");
  const auto [firstFemale, lastFemale] = askRange("\n Input First, Last Numbers for Female Parent. ");
  const auto [firstMale, lastMale] = askRange("\n Input First, Last Numbers for Male Parent.   ");
  const int generations = askWhole("\n Input Number of Generations. ");
  const int blocks = askWhole("\n Input Number for Blocks. ");

  auto row = [file](int e, int f, int m, int g, int b) { std::fprintf(file, "%d  %d  %d  %d  %d\n", e, f, m, g, b); };
  std::fputs("Year  Female  Male  Cross  Block\n", file);
  for (int e = 1; e <= environments; ++e) {
    for (int f = firstFemale; f <= lastFemale; ++f)
      for (int b = 1; b <= blocks; ++b) row(e, f, f, 0, b);
    if (lastMale > lastFemale)
      for (int m = firstMale; m <= lastMale; ++m)
        for (int b = 1; b <= blocks; ++b) row(e, m, m, 0, b);
    for (int f = firstFemale; f <= lastFemale; ++f)
      for (int m = firstMale; m <= lastMale; ++m)
        if (m != f)
          for (int g = 1; g <= generations; ++g)
            for (int b = 1; b <= blocks; ++b) row(e, f, m, g, b);
  }
  return true;
}

bool writeAnimalTemplate(std::FILE* file) {
  const int environments = askWhole("\n Input Number for Env.  ");
  const auto [firstFemale, lastFemale] = askRange("\n Input First, Last Numbers for Female Parent.   ");
  const auto [firstMale, lastMale] = askRange("\n Input First, Last Numbers for Male Parent.     ");
  const int blocks = askWhole("\n Input Number for Blocks. ");

  auto row = [file](int e, int f, int m, int g, int b) { std::fprintf(file, "%d,%d,%d,%d,%d\n", e, f, m, g, b); };
  for (int e = 1; e <= environments; ++e) {
    for (int k = firstFemale; k <= lastFemale; ++k)
      for (int b = 1; b <= blocks; ++b) row(e, k, k, 0, b);
    // Starts at the last female: her rows come twice, as the template always had them.
    if (lastFemale < lastMale)
      for (int k = lastFemale; k <= lastMale; ++k)
        for (int b = 1; b <= blocks; ++b) row(e, k, k, 0, b);
    for (int k = firstFemale; k <= lastFemale; ++k)
      for (int m = firstMale; m <= lastMale; ++m)
        if (m != k)
          for (int b = 1; b <= blocks; ++b) row(e, k, m, 1, b);
  }
  return false;
}

}  // namespace marl::gen
