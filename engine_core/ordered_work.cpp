/*
 * Decides how many threads a run gets: a count comes from the environment or the machine, and
 * workerCount then lowers it until the workers fit into the memory that the system and the process
 * limits leave. The memory figures are read again on each call, so a result holds only for the
 * moment of asking.
 */
#include "engine_core/ordered_work.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "run_support/text_format.h"

namespace marl {
namespace {

// A "<key> <kilobytes> kB" line of a /proc file in bytes; 0 when there is none.
std::size_t procBytes(const char* file, const std::string& wanted) {
  std::ifstream info(file);
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string key;
    std::size_t kilobytes = 0;
    // The key is compared with its colon, so callers pass "VmSize:". A line whose second field is
    // no number fails the extraction and is passed over.
    if (fields >> key >> kilobytes && key == wanted) return kilobytes * 1024;
  }
  return 0;
}

// What a process limit leaves above what the process uses; none without a limit.
std::optional<std::size_t> leftUnderLimit(int resource, const char* usedKey) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::size_t used = procBytes("/proc/self/status", usedKey);
  // Usage can lie above a limit; the test keeps the unsigned subtraction from wrapping to a huge
  // value.
  return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur - used) : 0;
}

}  // namespace

int configuredThreads() {
  int threads = 0;
  if (const char* text = std::getenv("MARL_THREADS"); text && parseWholeNumber(text, threads) && threads >= 1)
    return threads;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores >= 1 ? static_cast<int>(cores) : 1;
}

std::optional<std::size_t> bytesLeftUnderLimits() {
  std::optional<std::size_t> left = leftUnderLimit(RLIMIT_AS, "VmSize:");
  if (const std::optional<std::size_t> data = leftUnderLimit(RLIMIT_DATA, "VmData:"))
    left = left ? std::min(*left, *data) : *data;
  return left;
}

int workerCount(int threads, int items, std::size_t bytesPerWorker) {
  int workers = std::max(1, std::min(threads, items));
  const auto fitting = [&](std::size_t available, std::size_t perWorker) {
    if (perWorker == 0) return;
    // With 8 GiB available and 1 GiB per worker, fit is 4. Capping it at 1 << 20 keeps the cast to
    // int in range.
    const std::size_t fit = available / 2 / perWorker;
    workers = std::max(1, std::min(workers, static_cast<int>(std::min<std::size_t>(fit, 1 << 20))));
  };
  if (const std::size_t available = procBytes("/proc/meminfo", "MemAvailable:"); available > 0)
    fitting(available, bytesPerWorker);
  if (const std::optional<std::size_t> left = leftUnderLimit(RLIMIT_AS, "VmSize:"))
    fitting(*left, bytesPerWorker + kThreadReserve);
  if (const std::optional<std::size_t> left = leftUnderLimit(RLIMIT_DATA, "VmData:"))
    fitting(*left, bytesPerWorker + kThreadReserve);
  return workers;
}

}  // namespace marl
