#include "engine_core/shared_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace marl {
namespace {

// The items of one forEachItem call.
struct Job {
  int count = 0;
  const std::function<void(int)>* body = nullptr;
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  int helping = 0;  // helpers inside work(), guarded by the pool's mutex

  void work() {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const int item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      try {
        (*body)(item);
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) error = std::current_exception();
        stop = true;
      }
    }
  }
};

// Threads kept for the program's life, so that the many short calls of a
// sample's preparation do not each start and join their own. A caller
// always works on its own job too, so it never waits for a helper that is
// busy elsewhere; helpers only speed it up.
class HelperPool {
 public:
  static HelperPool& instance() {
    static HelperPool* pool = new HelperPool;  // never destroyed: threads may outlive static destruction
    return *pool;
  }

  void run(Job& job, int helpers) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int h = 0; h < helpers; ++h) tickets_.push_back(&job);
      grow(busy_ + static_cast<int>(tickets_.size()));
    }
    // One waiting helper per ticket: the others sleep on (a helper coming
    // back from another job takes a ticket without being woken).
    for (int h = 0; h < helpers; ++h) wake_.notify_one();
    job.work();
    std::unique_lock<std::mutex> lock(mutex_);
    // Tickets no helper took are withdrawn; helpers inside the job finish.
    tickets_.erase(std::remove(tickets_.begin(), tickets_.end(), &job), tickets_.end());
    done_.wait(lock, [&] { return job.helping == 0; });
  }

 private:
  // At least `wanted` threads (fewer when the system refuses more).
  void grow(int wanted) {
    while (static_cast<int>(threads_.size()) < wanted) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !tickets_.empty(); });
      Job* job = tickets_.front();
      tickets_.pop_front();
      ++job->helping;
      ++busy_;
      lock.unlock();
      job->work();
      lock.lock();
      --busy_;
      if (--job->helping == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job*> tickets_;
  int busy_ = 0;  // helpers inside a job
  std::vector<std::thread> threads_;
};

}  // namespace

void forEachItem(int count, int threads, const std::function<void(int)>& body) {
  if (count <= 0) return;
  const int team = std::max(1, std::min(threads, count));
  if (team == 1) {
    for (int item = 0; item < count; ++item) body(item);
    return;
  }
  Job job;
  job.count = count;
  job.body = &body;
  HelperPool::instance().run(job, team - 1);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace marl
