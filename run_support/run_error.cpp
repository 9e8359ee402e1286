#include "run_support/run_error.h"

#include <csignal>
#include <cstdio>
#include <system_error>

#include "run_support/fatal.h"
#include "run_support/folder_lock.h"
#include "run_support/program_profile.h"
#include "run_support/replaced_file.h"

namespace marl {
namespace {

// The desktop program reads a program's two streams through two pipes and
// shows each line as it comes: standard output goes out at every line end,
// as standard error (unbuffered) does, from the program's start on, so that
// the lines show in the order in which they were written.
[[maybe_unused]] const bool kOutputLineBuffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ) == 0;

void printOn(std::FILE* stream, const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

int reportRunFailure() {
  try {
    throw;
  } catch (const ReportedFailure& failure) {
    std::fflush(stdout);
    return failure.status();
  } catch (const RunError& error) {
    printOn(error.stream() == MessageStream::Output ? stdout : stderr, error.what());
  } catch (const AllocationFailure& failure) {
    printAllocationFailure(failure.what());
  } catch (const std::bad_alloc&) {
    printAllocationFailure(localized("Not enough memory for this run.", "内存不足, 无法完成本次运行."));
  } catch (const std::system_error& error) {
    printOn(stderr, localized("The system refused what the run needs (", "系统拒绝了本次运行所需的资源 (") + error.what() +
                        localized("). Quit Analysis! \n", "). 退出分析! \n"));
  } catch (const std::exception& error) {
    printOn(stderr, std::string("internal error: ") + error.what() + "\n");
  } catch (...) {
    printOn(stderr, "internal error: an unknown exception\n");
  }
  return 1;
}

int runProgram(const std::function<int()>& body) {
  // A write past a file-size limit then fails with EFBIG, which the checked
  // files report, instead of killing the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 1;
  try {
    status = body();
  } catch (...) {
    status = reportRunFailure();
    removeRunTemporaries();
  }
  releaseWorkingFolder();
  return status;
}

}  // namespace marl
