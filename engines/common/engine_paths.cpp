/*
 * Handles file extensions by position alone and parses whole-number arguments. replaceExtension
 * cuts four characters without looking at them, so a path should pass hasStemAndExtension first.
 */
#include "engine_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace marl {

bool hasStemAndExtension(const std::string& path) {
  // Five characters is the shortest form, as in "a.pfd", and keeps dot - 1 in range.
  if (path.size() < 5) return false;
  const std::size_t dot = path.size() - 4;
  if (path[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '.') return false;
  return path[dot - 1] != '/';
}

std::string replaceExtension(const std::string& path, const char* extension) {
  return path.substr(0, path.size() - 4) + extension;
}

bool parseIntegerArgument(const char* text, int& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace marl
