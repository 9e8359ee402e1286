/*
 * Measures the formatted text, then writes it into a string of that size.
 */
#include "text_format.h"

#include <cstdio>

namespace marl {

std::string formatTextList(const char* format, va_list args) {
  va_list again;
  // Measuring uses up args, so writing needs this copy.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // The limit counts the terminator: "abc" has size 3, limit 4.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextList(format, args);
  va_end(args);
  return text;
}

}  // namespace marl
