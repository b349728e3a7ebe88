/*
 * Runs queued jobs one at a time on a single worker thread that starts in the constructor and
 * stops in the destructor.
 */
#include "platform/widgethost/BackgroundQueue.hpp"

namespace nb {

// worker_ is declared last, so the mutex, condition variable and queue exist before run() can
// touch them.
BackgroundQueue::BackgroundQueue() : worker_([this] { run(); }) {}

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void BackgroundQueue::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void BackgroundQueue::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // stopping_ is tested before the queue, so jobs still queued at destruction never run.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs without the lock, so enqueue from other threads does not wait for it.
    job();
  }
}

}  // namespace nb
