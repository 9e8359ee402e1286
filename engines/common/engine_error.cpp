#include "engine_error.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace marl {

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

int runEngine(const std::function<int()>& body) {
  try {
    return body();
  } catch (const EngineError& error) {
    std::fflush(stdout);
    std::fputs(error.what(), stderr);
    std::fflush(stderr);
    return 1;
  }
}

}  // namespace marl
