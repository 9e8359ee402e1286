#include "run_error.h"

#include <cstdio>

namespace marl {
namespace {

// The desktop program reads a program's two streams through two pipes and
// shows each line as it comes: standard output goes out at every line end,
// as standard error (unbuffered) does, from the program's start on, so that
// the lines show in the order in which they were written.
[[maybe_unused]] const bool kOutputLineBuffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ) == 0;

}  // namespace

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
