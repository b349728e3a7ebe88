#include "platform/async/Task.hpp"

#include <cstdio>
#include <typeinfo>

namespace nb {

namespace {

// The outermost coroutine of a spawned task. It never resumes anyone when it finishes; its
// frame is destroyed by the TaskRoot once nothing can resume it any more.
struct DetachedTask {
  struct promise_type : detail::TaskPromiseBase {
    DetachedTask get_return_object() noexcept {
      return DetachedTask{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {
      std::fputs("nb: unexpected failure in a spawned task's wrapper\n", stderr);
    }
  };
  std::coroutine_handle<promise_type> handle;
};

void reportUncaught(const char* what) {
  std::fprintf(stderr, "nb: uncaught exception in a spawned task: %s\n", what);
}

DetachedTask runDetached(Task<void> task, std::shared_ptr<TaskContext> context) {
  try {
    co_await std::move(task);
  } catch (const CancellationError&) {
    // Cancellation is how a task is meant to end early; nothing to report.
  } catch (const std::exception& e) {
    reportUncaught(e.what());
  } catch (...) {
    reportUncaught("(not a std::exception)");
  }
  context->markDone();
}

}  // namespace

namespace detail {

namespace {
thread_local std::coroutine_handle<> tNextCoroutine;
}

void runCoroutine(std::coroutine_handle<> h) {
  // A nested loop (a coroutine that drives an executor itself) keeps the outer one's target.
  std::coroutine_handle<> outer = std::exchange(tNextCoroutine, nullptr);
  while (h) {
    h.resume();
    h = std::exchange(tNextCoroutine, nullptr);
  }
  tNextCoroutine = outer;
}

void transferTo(std::coroutine_handle<> h) noexcept {
  tNextCoroutine = h;
}

}  // namespace detail

void TaskHandle::cancel() const {
  if (context_) context_->cancel();
}

bool TaskHandle::isCancelled() const {
  return context_ && context_->isCancelled();
}

bool TaskHandle::isDone() const {
  return context_ && context_->isDone();
}

TaskHandle spawn(Task<void> task) {
  Executor& executor = mainExecutor();
  auto context = std::make_shared<TaskContext>();
  DetachedTask detached = runDetached(std::move(task), context);
  auto root = std::make_shared<detail::TaskRoot>(detached.handle);
  detached.handle.promise().context = context;
  detached.handle.promise().root = root;
  // From here on the posted start is what keeps the task alive.
  detail::Resumption::post(
      std::make_shared<detail::Resumption>(detached.handle, std::move(root), executor));
  return TaskHandle(std::move(context));
}

Task<void> sleepFor(Duration d) {
  co_await detail::SleepAwaiter(d);
}

}  // namespace nb
