#pragma once

#include <deque>
#include <mutex>
#include <stdexcept>

namespace nb {

template <class T>
struct AsyncStream<T>::State {
  std::mutex mutex;
  std::deque<T> buffer;
  std::exception_ptr error;  // from finish(error); thrown once, after the buffered values
  std::optional<AsyncStreamTermination> termination;
  std::function<void(AsyncStreamTermination)> handler;
  std::shared_ptr<detail::Resumption> waiter;  // the consumer awaiting next()

  void yield(T value) {
    std::shared_ptr<detail::Resumption> w;
    {
      std::lock_guard lock(mutex);
      if (termination) return;
      buffer.push_back(std::move(value));
      w = std::move(waiter);
    }
    if (w) detail::Resumption::post(std::move(w));
  }

  // Ends the stream once; later calls do nothing. The handler runs on the calling thread.
  void terminate(AsyncStreamTermination how, std::exception_ptr failure) {
    std::function<void(AsyncStreamTermination)> h;
    std::shared_ptr<detail::Resumption> w;
    std::deque<T> dropped;  // values the consumer gave up on, destroyed outside the lock
    {
      std::lock_guard lock(mutex);
      if (termination) return;
      termination = how;
      if (how == AsyncStreamTermination::Cancelled) {
        dropped.swap(buffer);
      } else {
        error = std::move(failure);
      }
      h = std::move(handler);
      w = std::move(waiter);
    }
    if (w) detail::Resumption::post(std::move(w));
    if (h) h(how);
  }

  void setHandler(std::function<void(AsyncStreamTermination)> h) {
    std::optional<AsyncStreamTermination> already;
    {
      std::lock_guard lock(mutex);
      if (!termination) {
        handler = std::move(h);
        return;
      }
      already = termination;
    }
    if (h) h(*already);
  }

  bool isTerminated() {
    std::lock_guard lock(mutex);
    return termination.has_value();
  }
};

template <class T>
struct AsyncStream<T>::Continuation::Producer {
  explicit Producer(std::shared_ptr<State> s) : state(std::move(s)) {}
  ~Producer() { state->terminate(AsyncStreamTermination::Finished, nullptr); }
  Producer(const Producer&) = delete;
  Producer& operator=(const Producer&) = delete;
  std::shared_ptr<State> state;
};

template <class T>
AsyncStream<T>::Continuation::Continuation(std::shared_ptr<State> s)
    : state_(std::move(s)), producer_(std::make_shared<Producer>(state_)) {}

template <class T>
void AsyncStream<T>::Continuation::yield(T value) const {
  state_->yield(std::move(value));
}

template <class T>
void AsyncStream<T>::Continuation::finish() const {
  state_->terminate(AsyncStreamTermination::Finished, nullptr);
}

template <class T>
void AsyncStream<T>::Continuation::finish(std::exception_ptr error) const {
  state_->terminate(AsyncStreamTermination::Finished, std::move(error));
}

template <class T>
void AsyncStream<T>::Continuation::onTermination(
    std::function<void(AsyncStreamTermination)> handler) const {
  state_->setHandler(std::move(handler));
}

template <class T>
bool AsyncStream<T>::Continuation::isTerminated() const {
  return state_->isTerminated();
}

namespace detail {

template <class T, class State>
class StreamNextAwaiter {
 public:
  explicit StreamNextAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool await_ready() const noexcept { return false; }

  template <TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> h) {
    if (contextCancelled(h)) {
      cancelled_ = true;
      state_->terminate(AsyncStreamTermination::Cancelled, nullptr);
      return false;
    }
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->buffer.empty() || state_->termination) return false;
      if (state_->waiter) {
        throw std::logic_error("AsyncStream::next() awaited by two consumers at once");
      }
      state_->waiter = resumptionOf(h);
    }
    // A cancelled consumer ends the stream, so the producer learns to stop.
    registration_ = TaskContext::onCancel(h.promise().context, [this] {
      cancelled_ = true;
      state_->terminate(AsyncStreamTermination::Cancelled, nullptr);
    });
    return true;
  }

  std::optional<T> await_resume() {
    registration_.reset();
    if (cancelled_) throw CancellationError();
    std::exception_ptr failure;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->buffer.empty()) {
        std::optional<T> value(std::move(state_->buffer.front()));
        state_->buffer.pop_front();
        return value;
      }
      failure = std::exchange(state_->error, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
    return std::nullopt;
  }

 private:
  std::shared_ptr<State> state_;
  bool cancelled_ = false;
  TaskContext::Registration registration_;
};

template <class T, class State>
Task<std::optional<T>> nextOfStream(std::shared_ptr<State> state) {
  co_return co_await StreamNextAwaiter<T, State>(std::move(state));
}

}  // namespace detail

template <class T>
std::pair<AsyncStream<T>, typename AsyncStream<T>::Continuation> AsyncStream<T>::make() {
  auto state = std::make_shared<State>();
  return {AsyncStream(state), Continuation(state)};
}

template <class T>
AsyncStream<T>& AsyncStream<T>::operator=(AsyncStream&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

template <class T>
AsyncStream<T>::~AsyncStream() {
  cancel();
}

template <class T>
Task<std::optional<T>> AsyncStream<T>::next() {
  if (!state_) throw std::logic_error("AsyncStream::next() on a moved-from stream");
  return detail::nextOfStream<T>(state_);
}

template <class T>
bool AsyncStream<T>::ready() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return !state_->buffer.empty() || state_->termination.has_value();
}

template <class T>
void AsyncStream<T>::cancel() {
  if (state_) state_->terminate(AsyncStreamTermination::Cancelled, nullptr);
}

}  // namespace nb
