#pragma once
// Work items computed on several threads and taken up in item order.
//
// The engines prepare their jackknife samples concurrently (each worker with
// its own matrices) but write every file and sum in sample order, so the
// files are the same whatever the thread count. runInOrder calls
// produce(item, worker) for items 0..count-1 on the workers and
// consume(item, result) on the calling thread, strictly in item order. An
// exception of produce is rethrown by the calling thread when the item's turn
// comes (as a one-thread run would have thrown it); later items are then
// abandoned. With one worker everything runs on the calling thread.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace marl {

// Threads an engine may use: MARL_THREADS when set to a whole number of at
// least 1, else every core.
int configuredThreads();

// Workers for items of `bytesPerWorker` each: at most `threads` and `items`,
// and no more than half the memory left can hold: the memory the system has
// available, and what the process limits (address space, data) leave, where
// every thread also takes its stack and allocation arena.
int workerCount(int threads, int items, std::size_t bytesPerWorker);

// Address space a thread takes besides its work: its stack and the arena
// its allocations get.
inline constexpr std::size_t kThreadReserve = (8u + 64u) << 20;

// What the process limits (address space, data) leave above what the
// process uses, the smaller of the two; nothing without a limit.
std::optional<std::size_t> bytesLeftUnderLimits();

// Starts a thread for `work(index)`; false when the system refuses one (a
// process limit): the caller then does with fewer threads.
template <class Work>
bool startThread(std::vector<std::thread>& threads, const Work& work, int index) {
  try {
    threads.emplace_back(work, index);
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Runs body(t) for t = 0..threads - 1: body(0) on this thread, the others on
// new threads, or on this thread after body(0) where a thread cannot start.
template <class Body>
void forEachThread(int threads, const Body& body) {
  std::vector<std::thread> team;
  team.reserve(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0));
  int started = 1;
  while (started < threads && startThread(team, body, started)) ++started;
  body(0);
  for (int t = started; t < threads; ++t) body(t);
  for (std::thread& thread : team) thread.join();
}

// A worker that takes no more items calls release(worker) on its own thread
// (with one worker, the calling thread does at the end): what the worker
// held can go while the others still work.
struct KeepWorkers {
  void operator()(int) const {}
};

template <class Produce, class Consume, class Release = KeepWorkers>
void runInOrder(int count, int workers, Produce produce, Consume consume, Release release = {}) {
  using Result = decltype(produce(0, 0));
  if (workers <= 1 || count <= 1) {
    for (int item = 0; item < count; ++item) consume(item, produce(item, 0));
    release(0);
    return;
  }
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(count));
  std::mutex mutex;
  std::condition_variable ready;
  int next = 0;
  bool stop = false;
  auto work = [&](int worker) {
    for (;;) {
      int item = -1;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!stop && next < count) item = next++;
      }
      if (item < 0) {
        release(worker);
        return;
      }
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(produce(item, worker));
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& slot = slots[static_cast<std::size_t>(item)];
        slot.result = std::move(result);
        slot.error = error;
        slot.done = true;
      }
      ready.notify_all();
    }
  };
  // Workers whose thread cannot start leave their items to the others; with
  // no thread at all the calling thread does everything.
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers && startThread(threads, work, w); ++w) {
  }
  if (threads.empty()) {
    for (int item = 0; item < count; ++item) consume(item, produce(item, 0));
    release(0);
    return;
  }
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    for (std::thread& t : threads) t.join();
  };
  try {
    for (int item = 0; item < count; ++item) {
      Slot& slot = slots[static_cast<std::size_t>(item)];
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return slot.done; });
      }
      if (slot.error) std::rethrow_exception(slot.error);
      consume(item, std::move(*slot.result));
      slot.result.reset();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace marl
