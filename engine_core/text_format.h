#pragma once
// printf-style formatting into a std::string, shared by the engines and the
// generators.

#include <cstdarg>
#include <string>

namespace marl {

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextList(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace marl
