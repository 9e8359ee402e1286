/*
 * Opens the log, emptying an existing file, and passes the handle, null after a failure, to
 * setSingularValueLog.
 */
#include "engines/common/singular_value_log.h"

#include <cstdio>

#include "engine_core/numerics.h"

namespace marl {

void openSingularValueLog(const std::string& path) {
  std::FILE* log = std::fopen(path.c_str(), "w+");
  if (!log) std::fprintf(stderr, "Can't Open %s; singular values are not logged.\n", path.c_str());
  setSingularValueLog(log);
}

}  // namespace marl
