#include "generator_text.h"

#include <cstdarg>

#include "fatal.h"
#include "program_profile.h"

namespace marl::gen {
namespace {

std::string formatList(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatList(format, args);
  va_end(args);
  return text;
}

void fail(const char* english, const char* chineseUtf8, ...) {
  const std::string format = localized(english, chineseUtf8);
  va_list args;
  va_start(args, chineseUtf8);
  std::string message = formatList(format.c_str(), args);
  va_end(args);
  quitWithMessage(message);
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
