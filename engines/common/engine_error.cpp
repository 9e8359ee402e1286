/*
 * Maps an engine body's outcome to an exit status; exceptions other than EngineError pass through.
 */
#include "engine_error.h"

#include <cstdio>

namespace marl {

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
