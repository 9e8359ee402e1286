#include "run_paths.h"

namespace marl {

bool hasStemAndExtension(const std::string& path) {
  if (path.size() < 5) return false;
  const std::size_t dot = path.size() - 4;
  if (path[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '.') return false;
  return path[dot - 1] != '/';
}

std::string replaceExtension(const std::string& path, const char* extension) {
  return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + extension;
}

}  // namespace marl
