#pragma once
// Independent work items shared among threads.
//
// Every item writes only its own part of the result, so what the items
// compute does not depend on how many threads ran them or on which thread
// took which item. Sums that span items are formed per item and added by the
// caller in item order afterwards; the results then stay the same, bit for
// bit, whatever the thread count.

#include <atomic>
#include <functional>

namespace marl {

// Runs body(item) for item = 0..count - 1 on up to `threads` threads, the
// calling one included; the items are handed out one at a time. A thread
// that cannot be started leaves its items to the others. An exception of
// body stops the handing out; the first one is rethrown once every thread
// has stopped.
void forEachItem(int count, int threads, const std::function<void(int)>& body);

// The cores of a run shared among the samples it prepares at once. A sample
// asks for its part at each step, so that the last samples take the cores
// the others have left. (The part only decides how many threads a step
// uses, never how its work is split.)
class CoreShare {
 public:
  explicit CoreShare(int cores) : cores_(cores < 1 ? 1 : cores) {}
  int part() const {
    const int active = active_.load(std::memory_order_relaxed);
    return active > 1 ? (cores_ / active > 1 ? cores_ / active : 1) : cores_;
  }

  // A sample holds a turn while it runs.
  class Turn {
   public:
    explicit Turn(CoreShare& share) : share_(share) { share_.active_.fetch_add(1, std::memory_order_relaxed); }
    ~Turn() { share_.active_.fetch_sub(1, std::memory_order_relaxed); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    CoreShare& share_;
  };

 private:
  int cores_;
  std::atomic<int> active_{0};
};

}  // namespace marl
