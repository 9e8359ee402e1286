/*
 * Turns printf-style formats and named-field patterns into strings, and parses whole numbers
 * strictly. formatText passes its arguments on to formatTextList, which does the formatting.
 */
#include "run_support/text_format.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace marl {

std::string formatTextList(const char* format, va_list args) {
  // Most texts fit a small buffer and are formatted once; a longer one is
  // formatted again at its size.
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so the copy for a second pass is taken beforehand.
  va_copy(again, args);
  const int size = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  // The size leaves out the closing zero: 255 characters fit the buffer, 256 take the second pass.
  // A negative size, a formatting error, gives an empty text.
  if (size > 0 && static_cast<size_t>(size) < sizeof small) {
    text.assign(small, static_cast<size_t>(size));
  } else if (size > 0) {
    text.assign(static_cast<size_t>(size), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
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

bool parseWholeNumber(const char* text, int& value) {
  if (!text) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  // Refuses text without digits, trailing characters, and values outside long or int; `value` is
  // then left unchanged.
  if (end == text || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

std::string fillText(std::string_view pattern, std::initializer_list<TextField> fields) {
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    // An unclosed brace ends the loop, and the append after it copies the rest as written.
    if (close == std::string_view::npos) break;
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const TextField* field = nullptr;
    for (const TextField& f : fields)
      if (f.name == name) field = &f;
    text.append(pattern, at, open - at);
    if (field) {
      text += field->value;
    } else {
      text.append(pattern, open, close + 1 - open);
    }
    // Goes on after the brace in the pattern, not in the value: for "{column} before {record}" the
    // first field closes at 7 and the search resumes at 8.
    at = close + 1;
  }
  text.append(pattern, at);
  return text;
}

}  // namespace marl
