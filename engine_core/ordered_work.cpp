#include "ordered_work.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "text_format.h"

namespace marl {
namespace {

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::size_t availableMemory() {
  std::ifstream info("/proc/meminfo");
  std::string key;
  std::size_t kilobytes = 0;
  std::string unit;
  while (info >> key >> kilobytes >> unit)
    if (key == "MemAvailable:") return kilobytes * 1024;
  return 0;
}

}  // namespace

int configuredThreads() {
  int threads = 0;
  if (const char* text = std::getenv("MARL_THREADS"); text && parseWholeNumber(text, threads) && threads >= 1)
    return threads;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores >= 1 ? static_cast<int>(cores) : 1;
}

int workerCount(int threads, int items, std::size_t bytesPerWorker) {
  int workers = std::max(1, std::min(threads, items));
  if (const std::size_t available = availableMemory(); available > 0 && bytesPerWorker > 0) {
    const std::size_t fit = available / 2 / bytesPerWorker;
    workers = std::max(1, std::min(workers, static_cast<int>(std::min<std::size_t>(fit, 1 << 20))));
  }
  return workers;
}

}  // namespace marl
