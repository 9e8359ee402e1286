/*
 * Checks that runInOrder computes items on several workers yet hands their results to the consumer
 * in item order, with errors and releases at their proper points, and checks how the number of
 * workers is chosen. The consumers change plain variables without a lock, so the tests rely on
 * consumer calls not overlapping. The work callbacks run concurrently and therefore use atomics or
 * a mutex.
 */
#include "engine_core/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using marl::runInOrder;

TEST(OrderedWork, ItemsAreTakenUpInOrderWhateverFinishesFirst) {
  for (const int workers : {1, 2, 7}) {
    SCOPED_TRACE(workers);
    std::vector<int> consumed;
    std::atomic<int> running{0}, most{0};
    runInOrder(
        20, workers,
        [&](int item, int worker) {
          // Worker numbers start at 0, so callers can use them to index storage with one slot per
          // worker.
          EXPECT_LT(worker, workers);
          most = std::max(most.load(), ++running);
          // Early items take longest, so later ones finish first.
          std::this_thread::sleep_for(std::chrono::milliseconds(20 - item));
          // The count drops after the sleep, so items that overlap in time are seen as running
          // together.
          --running;
          return item * item;
        },
        [&](int item, int square) {
          EXPECT_EQ(square, item * item);
          consumed.push_back(item);
        });
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
    // Comparing the whole list also catches an item that is lost or delivered twice.
    EXPECT_EQ(consumed, expected);
    EXPECT_LE(most.load(), workers);
  }
}

TEST(OrderedWork, AnErrorComesAtItsItemsTurnAfterTheItemsBefore) {
  for (const int workers : {1, 4}) {
    std::vector<int> consumed;
    try {
      runInOrder(
          12, workers,
          [&](int item, int) {
            // Two items fail. With several workers item 9 may throw before item 5 does, yet the
            // caller must see the error of item 5.
            if (item == 5 || item == 9) throw std::runtime_error("item " + std::to_string(item));
            return item;
          },
          [&](int item, int) { consumed.push_back(item); });
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 5");
    }
    // Results of items after the failed one must not reach the consumer, even if a worker has
    // already computed them.
    EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3, 4})) << workers << " workers";
  }
}

TEST(OrderedWork, ThreadCountFromTheEnvironmentAndMemory) {
  setenv("MARL_THREADS", "3", 1);
  EXPECT_EQ(marl::configuredThreads(), 3);
  // Zero, negative and non-numeric settings do not count as a thread count; the fallback must
  // still give at least one thread.
  for (const char* ignored : {"0", "-2", "many"}) {
    setenv("MARL_THREADS", ignored, 1);
    EXPECT_GE(marl::configuredThreads(), 1) << ignored;
  }
  // The environment belongs to the whole process, so the setting is removed before other tests can
  // see it.
  unsetenv("MARL_THREADS");
  // The count is limited by the threads, the items and the memory: 16 threads with 5 items give 5,
  // 4 threads with 50 items give 4. A need of 2^62 leaves room for none, but the result stays at 1
  // so work can proceed.
  EXPECT_EQ(marl::workerCount(16, 5, 1), 5);
  EXPECT_EQ(marl::workerCount(4, 50, 1), 4);
  EXPECT_EQ(marl::workerCount(16, 50, std::size_t{1} << 62), 1) << "never more than memory holds";
}

// A worker releases what it holds once, on its own thread, after its last
// item; with one worker the calling thread does at the end.
TEST(OrderedWork, EachWorkerReleasesOnceAfterItsLastItem) {
  for (const int workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    // The lock is needed even though workers use different slots: vector<bool> packs its elements,
    // so writes to neighbours can touch the same memory.
    std::mutex mutex;
    std::vector<int> releases(static_cast<std::size_t>(workers), 0);
    std::vector<std::thread::id> itemThread(static_cast<std::size_t>(workers));
    std::vector<bool> released(static_cast<std::size_t>(workers), false);
    int consumed = 0;
    runInOrder(
        12, workers,
        [&](int item, int worker) {
          std::lock_guard<std::mutex> lock(mutex);
          EXPECT_FALSE(released[static_cast<std::size_t>(worker)]) << "item " << item << " after the release";
          itemThread[static_cast<std::size_t>(worker)] = std::this_thread::get_id();
          return item;
        },
        [&](int, int) { ++consumed; },
        [&](int worker) {
          std::lock_guard<std::mutex> lock(mutex);
          ++releases[static_cast<std::size_t>(worker)];
          released[static_cast<std::size_t>(worker)] = true;
          // A default id means this worker never got an item because others took them all. It
          // still has to release once, but there is no item thread to compare with.
          if (itemThread[static_cast<std::size_t>(worker)] != std::thread::id()) {
            EXPECT_EQ(itemThread[static_cast<std::size_t>(worker)], std::this_thread::get_id());
          }
        });
    EXPECT_EQ(consumed, 12);
    for (int w = 0; w < workers; ++w) EXPECT_EQ(releases[static_cast<std::size_t>(w)], 1) << "worker " << w;
  }
}
