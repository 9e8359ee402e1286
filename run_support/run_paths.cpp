#include "run_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace marl {
namespace {

// Paths to remove if the process ends before the run is finished. The fatal
// exit leaves through std::exit, so an atexit handler is the one place that
// sees every failure.
struct PendingRemovals {
  std::vector<std::string> paths;
  bool finished = false;
};

PendingRemovals& pendingRemovals() {
  static PendingRemovals pending;
  return pending;
}

void removePendingFiles() {
  PendingRemovals& pending = pendingRemovals();
  if (pending.finished) return;
  for (const std::string& path : pending.paths) std::remove(path.c_str());
}

}  // namespace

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

void removeOnFailure(const std::string& path) {
  // The list is made before the handler is registered, so that it is still
  // there when the handler runs.
  PendingRemovals& pending = pendingRemovals();
  static const bool registered = std::atexit(removePendingFiles) == 0;
  (void)registered;
  pending.paths.push_back(path);
}

void keepFile(const std::string& path) {
  std::vector<std::string>& paths = pendingRemovals().paths;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void finishRun() { pendingRemovals().finished = true; }

}  // namespace marl
