/*
 * Builds a printf-style message in the selected language and throws it as the exception that ends
 * the run, and writes console text at once.
 */
#include "generators/common/generator_text.h"

#include <cstdarg>

#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl::gen {

void fail(const char* english, const char* chineseUtf8, ...) {
  const std::string format = localized(english, chineseUtf8);
  va_list args;
  va_start(args, chineseUtf8);
  std::string message = formatTextList(format.c_str(), args);
  // The argument list is closed before the throw, since nothing after the throw runs.
  va_end(args);
  throw RunError(message + "\n");
}

void failTooManyLevels(long long levels) {
  fail("The model would have %lld levels; check the parent, environment and block numbers.",
       "模型将有 %lld 个水平; 请检查亲本、环境和区组编号.", levels);
}

void printFlushed(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace marl::gen
