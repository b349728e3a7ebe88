#pragma once

#include <mutex>
#include <optional>
#include <type_traits>

namespace nb {

namespace detail {

// Where the resumer leaves the outcome for the awaiting task.
template <class T>
struct ContinuationOutcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

// The state shared by all copies of one continuation.
template <class T>
class ContinuationCore {
 public:
  ContinuationCore(std::shared_ptr<ContinuationOutcome<T>> outcome,
                   std::shared_ptr<Resumption> resumption)
      : outcome_(std::move(outcome)), resumption_(std::move(resumption)) {}

  // The last copy went away without a resume: fail the await rather than leave it hanging.
  ~ContinuationCore() {
    complete([](ContinuationOutcome<T>& o) {
      o.error = std::make_exception_ptr(ContinuationDroppedError());
    });
  }

  ContinuationCore(const ContinuationCore&) = delete;
  ContinuationCore& operator=(const ContinuationCore&) = delete;

  // The first completion wins; the outcome is written before the resumption is queued, and
  // the queue's lock hands it over to the main thread. Any thread.
  template <class Fill>
  void complete(Fill&& fill) {
    std::shared_ptr<Resumption> r;
    {
      std::lock_guard lock(mutex_);
      if (resumed_) return;
      resumed_ = true;
      r = std::move(resumption_);
    }
    fill(*outcome_);
    if (r) Resumption::post(std::move(r));
  }

  bool isResumed() const {
    std::lock_guard lock(mutex_);
    return resumed_;
  }

  // Called when starting the work threw: true when the failure becomes the await's outcome,
  // false when the work had already resumed the continuation (its result then stands).
  bool abandonWith(std::exception_ptr error) {
    std::shared_ptr<Resumption> r;  // dropped outside the lock
    std::lock_guard lock(mutex_);
    if (resumed_) return false;
    resumed_ = true;
    r = std::move(resumption_);
    outcome_->error = std::move(error);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  bool resumed_ = false;
  std::shared_ptr<ContinuationOutcome<T>> outcome_;
  std::shared_ptr<Resumption> resumption_;
};

template <class T>
class ContinuationAwaiter {
 public:
  using State = typename Continuation<T>::State;

  ContinuationAwaiter(std::function<void(Continuation<T>)> start,
                      std::optional<std::function<void()>> onCancel)
      : start_(std::move(start)), onCancel_(std::move(onCancel)) {}

  bool await_ready() const noexcept { return false; }

  template <TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> h) {
    // Resumptions go through the main executor, which is busy with this call, so nothing can
    // resume the coroutine before it has suspended.
    auto state = std::make_shared<State>(outcome_, resumptionOf(h));
    state_ = state;
    try {
      if (start_) start_(Continuation<T>(state));
    } catch (...) {
      if (state->abandonWith(std::current_exception())) return false;
    }
    if (onCancel_ && *onCancel_) {
      // Runs at once when the task is already cancelled: right after the work was started.
      registration_ = TaskContext::onCancel(h.promise().context, [this] {
        std::shared_ptr<State> s = state_.lock();
        if (s && !s->isResumed()) (*onCancel_)();
      });
    }
    return true;  // dropping `state` here, when it is the last copy, fails the await
  }

  T await_resume() {
    registration_.reset();
    if (outcome_->error) std::rethrow_exception(outcome_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome_->value);
  }

 private:
  std::function<void(Continuation<T>)> start_;
  std::optional<std::function<void()>> onCancel_;
  std::shared_ptr<ContinuationOutcome<T>> outcome_ = std::make_shared<ContinuationOutcome<T>>();
  std::weak_ptr<State> state_;
  TaskContext::Registration registration_;
};

}  // namespace detail

template <class T>
struct Continuation<T>::State : detail::ContinuationCore<T> {
  using detail::ContinuationCore<T>::ContinuationCore;
};

struct Continuation<void>::State : detail::ContinuationCore<void> {
  using detail::ContinuationCore<void>::ContinuationCore;
};

template <class T>
void Continuation<T>::resume(T value) const {
  if (!state_) return;
  state_->complete(
      [&value](detail::ContinuationOutcome<T>& o) { o.value.emplace(std::move(value)); });
}

template <class T>
void Continuation<T>::resumeThrowing(std::exception_ptr error) const {
  if (!state_) return;
  state_->complete([&error](detail::ContinuationOutcome<T>& o) { o.error = std::move(error); });
}

template <class T>
bool Continuation<T>::isResumed() const {
  return !state_ || state_->isResumed();
}

inline void Continuation<void>::resume() const {
  if (!state_) return;
  state_->complete([](detail::ContinuationOutcome<void>& o) { o.value.emplace(true); });
}

inline void Continuation<void>::resumeThrowing(std::exception_ptr error) const {
  if (!state_) return;
  state_->complete([&error](detail::ContinuationOutcome<void>& o) { o.error = std::move(error); });
}

inline bool Continuation<void>::isResumed() const {
  return !state_ || state_->isResumed();
}

template <class T>
Task<T> withContinuation(std::function<void(Continuation<T>)> start) {
  co_return co_await detail::ContinuationAwaiter<T>(std::move(start), std::nullopt);
}

template <class T>
Task<T> withCancellableContinuation(std::function<void(Continuation<T>)> start,
                                    std::function<void()> onCancel) {
  co_return co_await detail::ContinuationAwaiter<T>(std::move(start), std::move(onCancel));
}

}  // namespace nb
