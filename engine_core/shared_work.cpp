#include "shared_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace marl {

void forEachItem(int count, int threads, const std::function<void(int)>& body) {
  if (count <= 0) return;
  const int team = std::max(1, std::min(threads, count));
  if (team == 1) {
    for (int item = 0; item < count; ++item) body(item);
    return;
  }
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr error;
  std::mutex errorMutex;
  auto work = [&] {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const int item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      try {
        body(item);
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) error = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(team - 1));
  for (int t = 1; t < team; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers: the items are shared among those that run
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace marl
