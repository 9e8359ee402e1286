#include "run_error.h"

#include <cstdio>

namespace marl {

int runProgram(const std::function<int()>& body) {
  try {
    return body();
  } catch (const RunError& error) {
    std::fflush(stdout);
    std::FILE* stream = error.stream() == MessageStream::Output ? stdout : stderr;
    std::fputs(error.what(), stream);
    std::fflush(stream);
  } catch (const std::logic_error& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "internal error: %s\n", error.what());
    std::fflush(stderr);
  }
  return 1;
}

}  // namespace marl
