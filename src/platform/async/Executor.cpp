/*
 * Keeps the process's main executor in an atomic pointer, stored with release and read with
 * acquire. Also implements the anchor, which forwards posts under a mutex until its executor
 * detaches, and a scope guard that installs an executor and later puts back the previous one.
 */
#include "platform/async/Executor.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace nb {

namespace {
std::atomic<Executor*> gMainExecutor{nullptr};
}

Executor* currentMainExecutor() { return gMainExecutor.load(std::memory_order_acquire); }

Executor& mainExecutor() {
  Executor* e = currentMainExecutor();
  if (e == nullptr) {
    std::fputs("nb: no main executor installed (create a MainExecutor or ManualExecutor first)\n",
               stderr);
    std::abort();
  }
  return *e;
}

bool Executor::Anchor::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (executor_) {
      // Posting while the lock is held makes detach() block until this post returns, so the
      // executor cannot be destroyed halfway through a post.
      executor_->post(std::move(fn));
      return true;
    }
  }
  // Dropped outside the lock: destroying the work may tear down tasks that post again.
  fn = nullptr;
  return false;
}

void Executor::Anchor::detach() {
  std::lock_guard lock(mutex_);
  executor_ = nullptr;
}

void setMainExecutor(Executor* executor) {
  gMainExecutor.store(executor, std::memory_order_release);
}

ScopedMainExecutor::ScopedMainExecutor(Executor& executor) : previous_(currentMainExecutor()) {
  setMainExecutor(&executor);
}

ScopedMainExecutor::~ScopedMainExecutor() { setMainExecutor(previous_); }

}  // namespace nb
