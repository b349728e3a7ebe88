#pragma once

// Bridges callback-style work into a task.
//
//   int v = co_await withContinuation<int>([](Continuation<int> c) {
//     startSomething([c](int r) { c.resume(r); });   // any thread
//   });
//
// The continuation resumes the awaiting task exactly once, on the main executor: the first of
// resume()/resumeThrowing() wins and later calls are ignored. When every copy is destroyed
// without a resume, the task fails with ContinuationDroppedError instead of hanging.
//
// withCancellableContinuation additionally calls onCancel (main thread) when the awaiting task
// is cancelled while waiting; onCancel should stop the work, which then resumes (typically
// throwing CancellationError or the work's own cancellation error).

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/async/Task.hpp"

namespace nb {

class ContinuationDroppedError : public std::logic_error {
 public:
  ContinuationDroppedError() : std::logic_error("continuation destroyed without being resumed") {}
};

template <class T>
class Continuation {
 public:
  // Thread-safe; first call wins.
  void resume(T value) const;
  void resumeThrowing(std::exception_ptr error) const;
  // True once resumed (or dropped).
  bool isResumed() const;

  struct State;  // shared by all copies
  explicit Continuation(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<State> state_;
};

template <>
class Continuation<void> {
 public:
  void resume() const;
  void resumeThrowing(std::exception_ptr error) const;
  bool isResumed() const;

  struct State;
  explicit Continuation(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<State> state_;
};

template <class T>
Task<T> withContinuation(std::function<void(Continuation<T>)> start);

template <class T>
Task<T> withCancellableContinuation(std::function<void(Continuation<T>)> start,
                                    std::function<void()> onCancel);

}  // namespace nb

#include "platform/async/ContinuationImpl.inl"
