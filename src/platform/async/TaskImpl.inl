#pragma once

// Implementation of Task<T>, spawn, sleepFor and the cancellation awaitables.
//
// Ownership: a suspended coroutine chain belongs to whatever can resume it. The outermost frame
// of a spawned task is held by a TaskRoot; every pending resumption (a posted job, a timer, a
// continuation, a stream waiting for a value) holds the root strongly, and coroutine frames hold
// it only weakly. So a spawned task lives exactly as long as something can still resume it, and
// a task that can never be resumed (its executor was destroyed with the timer pending) is torn
// down instead of leaking.

#include <algorithm>
#include <concepts>
#include <type_traits>

namespace nb {

namespace detail {

// Runs coroutines without growing the stack. A coroutine that hands control to another one
// (a task starting the task it awaits, a finished task continuing its awaiter) records the
// target and suspends; the loop in runCoroutine then resumes the target. This is symmetric
// transfer done by hand: compilers do not turn the standard form into a tail call in every build
// (not at -O0 with AddressSanitizer, for one), and long chains of awaits would then overflow.
void runCoroutine(std::coroutine_handle<> h);
// From an await_suspend that then suspends: continue with h.
void transferTo(std::coroutine_handle<> h) noexcept;

// Owns the outermost coroutine frame of a spawned task.
class TaskRoot {
 public:
  explicit TaskRoot(std::coroutine_handle<> frame) : frame_(frame) {}
  ~TaskRoot() {
    if (frame_) frame_.destroy();
  }
  TaskRoot(const TaskRoot&) = delete;
  TaskRoot& operator=(const TaskRoot&) = delete;

 private:
  std::coroutine_handle<> frame_;
};

// One pending resumption of a suspended coroutine, on a given executor. Resumes at most once.
class Resumption {
 public:
  Resumption(std::coroutine_handle<> handle, std::shared_ptr<TaskRoot> root, Executor& executor)
      : handle_(handle), root_(std::move(root)), executor_(&executor), anchor_(executor.anchor()) {}

  // Resumes the coroutine here and now. Executor thread.
  void resumeNow() {
    if (!handle_) return;
    std::coroutine_handle<> h = std::exchange(handle_, nullptr);
    std::shared_ptr<TaskRoot> keep = std::move(root_);  // alive until the chain suspends again
    runCoroutine(h);
  }

  // Queues the resumption on its executor. Any thread. Once the executor is gone the
  // coroutine can never run again, and the resumption is dropped.
  static void post(std::shared_ptr<Resumption> r) {
    std::shared_ptr<Executor::Anchor> anchor = r->anchor_;
    anchor->post([r = std::move(r)] { r->resumeNow(); });
  }

  // Executor thread only, while the executor runs.
  Executor& executor() const { return *executor_; }

 private:
  std::coroutine_handle<> handle_;
  std::shared_ptr<TaskRoot> root_;
  Executor* executor_;
  std::shared_ptr<Executor::Anchor> anchor_;
};

// What every coroutine promise of this layer carries: the task's cancellation context, a weak
// link to the spawned root and the coroutine to continue with once this one finishes.
struct TaskPromiseBase {
  std::shared_ptr<TaskContext> context;
  std::weak_ptr<TaskRoot> root;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
      if (std::coroutine_handle<> next = h.promise().continuation) transferTo(next);
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class P>
concept TaskPromise = std::derived_from<P, TaskPromiseBase>;

// A resumption of the coroutine h on the main executor.
template <TaskPromise P>
std::shared_ptr<Resumption> resumptionOf(std::coroutine_handle<P> h) {
  return std::make_shared<Resumption>(h, h.promise().root.lock(), mainExecutor());
}

template <TaskPromise P>
bool contextCancelled(std::coroutine_handle<P> h) {
  const std::shared_ptr<TaskContext>& ctx = h.promise().context;
  return ctx && ctx->isCancelled();
}

template <class T>
struct TaskPromiseOf : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  void return_value(T v) { value.emplace(std::move(v)); }
};

template <>
struct TaskPromiseOf<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

// The await of a Task: starts it in the awaiter's context and continues when it finishes.
template <class T>
class TaskAwaiter {
 public:
  using Handle = std::coroutine_handle<TaskPromiseOf<T>>;
  explicit TaskAwaiter(Handle h) noexcept : handle_(h) {}
  TaskAwaiter(TaskAwaiter&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TaskAwaiter& operator=(TaskAwaiter&&) = delete;
  // The awaiter owns the awaited frame, which lives until the await is over.
  ~TaskAwaiter() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return !handle_; }
  template <TaskPromise P>
  void await_suspend(std::coroutine_handle<P> awaiting) noexcept {
    auto& child = handle_.promise();
    child.context = awaiting.promise().context;
    child.root = awaiting.promise().root;
    child.continuation = awaiting;
    transferTo(handle_);
  }
  T await_resume() {
    if (!handle_) throw std::logic_error("awaited a Task that was already awaited or moved from");
    auto& p = handle_.promise();
    if (p.error) std::rethrow_exception(p.error);
    if constexpr (!std::is_void_v<T>) return std::move(*p.value);
  }

 private:
  Handle handle_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromiseOf<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) noexcept : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return static_cast<bool>(handle_); }

  // A task runs once: awaiting it a second time throws std::logic_error.
  detail::TaskAwaiter<T> operator co_await() && noexcept {
    return detail::TaskAwaiter<T>(std::exchange(handle_, nullptr));
  }
  detail::TaskAwaiter<T> operator co_await() & noexcept {
    return std::move(*this).operator co_await();
  }

 private:
  void reset() noexcept {
    if (handle_) std::exchange(handle_, nullptr).destroy();
  }
  Handle handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromiseOf<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromiseOf<T>>::from_promise(*this));
}

inline Task<void> TaskPromiseOf<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromiseOf<void>>::from_promise(*this));
}

template <class T>
Task<void> discardResult(Task<T> task) {
  co_await std::move(task);
}

// sleepFor's suspension: a timer on the main executor, dropped when the task is cancelled.
class SleepAwaiter {
 public:
  explicit SleepAwaiter(Duration d) : delay_(std::max(d, Duration::zero())) {}

  bool await_ready() const noexcept { return false; }
  template <TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> h) {
    if (contextCancelled(h)) {
      cancelled_ = true;
      return false;
    }
    std::shared_ptr<Resumption> r = resumptionOf(h);
    resumption_ = r;
    executor_ = &r->executor();
    timer_ = executor_->postAfter(delay_, [r] { r->resumeNow(); });
    if (const auto& ctx = h.promise().context) {
      registration_ = TaskContext::onCancel(ctx, [this] { cancel(); });
    }
    return true;
  }
  void await_resume() {
    registration_.reset();
    if (cancelled_) throw CancellationError();
  }

 private:
  void cancel() {
    std::shared_ptr<Resumption> r = resumption_.lock();
    if (!r) return;
    cancelled_ = true;
    executor_->cancelTimer(timer_);
    Resumption::post(std::move(r));
  }

  Duration delay_;
  bool cancelled_ = false;
  std::weak_ptr<Resumption> resumption_;
  Executor* executor_ = nullptr;
  Executor::TimerId timer_ = 0;
  TaskContext::Registration registration_;
};

}  // namespace detail

template <class T>
TaskHandle spawn(Task<T> task) {
  return spawn(detail::discardResult(std::move(task)));
}

struct IsCancelledAwaitable {
  bool cancelled = false;
  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    cancelled = detail::contextCancelled(h);
    return false;
  }
  bool await_resume() const noexcept { return cancelled; }
};

struct CheckCancellationAwaitable {
  bool cancelled = false;
  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    cancelled = detail::contextCancelled(h);
    return false;
  }
  void await_resume() const {
    if (cancelled) throw CancellationError();
  }
};

inline IsCancelledAwaitable isCancelled() {
  return {};
}
inline CheckCancellationAwaitable checkCancellation() {
  return {};
}

}  // namespace nb
