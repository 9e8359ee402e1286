#pragma once
// Text formatting shared by the engines and the generators.

#include <cstdarg>
#include <initializer_list>
#include <string>
#include <string_view>

namespace marl {

// printf-style formatting into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextList(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A whole number in the range of int that takes the whole text (leading
// blanks allowed); false for anything else (empty, "4x", "1.5", too large).
bool parseWholeNumber(const char* text, int& value);

// A named value of a text pattern.
struct TextField {
  std::string_view name;
  std::string value;
};

// Puts the value of each field in place of "{name}" in `pattern`. One pass:
// a value is never scanned again, so a token read from a file that holds
// braces reaches the text unchanged. Texts that several programs word
// differently take their values this way, in whatever order each wording needs.
std::string fillText(std::string_view pattern, std::initializer_list<TextField> fields);

}  // namespace marl
