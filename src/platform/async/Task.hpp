#pragma once

// Structured asynchronous work on the main executor.
//
//   Task<int> answer() { co_await sleepFor(1s); co_return 42; }
//   TaskHandle h = spawn(answer());   // starts on the main executor (posted, never inline)
//   h.cancel();                       // the awaits inside fail with CancellationError
//
// A Task<T> is lazy: it starts when it is awaited or spawned. Awaiting a task runs it in the
// awaiting task's context, so cancelling the outer task reaches every await inside, however
// deep. All resumptions happen on the main executor's thread.
//
// Careful with coroutine lambdas: captures live in the lambda object, not in the coroutine
// frame. Pass values as parameters of a coroutine function instead of capturing them.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/async/Cancellation.hpp"
#include "platform/async/Executor.hpp"

namespace nb {

template <class T = void>
class [[nodiscard]] Task;

// Handle on a spawned task. Copyable; the task keeps running when every handle is gone.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskContext> context) : context_(std::move(context)) {}

  // Requests cancellation: the task's current and later awaits of cancellable operations
  // fail with CancellationError. Main thread. Harmless when already finished or cancelled.
  void cancel() const;
  bool isCancelled() const;
  // True once the task's body has returned or thrown.
  bool isDone() const;
  bool valid() const { return context_ != nullptr; }

 private:
  std::shared_ptr<TaskContext> context_;
};

// Starts the task on the main executor with its own cancellation context.
TaskHandle spawn(Task<void> task);
template <class T>
TaskHandle spawn(Task<T> task);

// Suspends the current task for d on the main executor's clock. Throws CancellationError when
// the task is (or becomes) cancelled; the timer is dropped at once.
Task<void> sleepFor(Duration d);

// Awaitable: true when the current task has been cancelled.  bool c = co_await isCancelled();
struct IsCancelledAwaitable;
IsCancelledAwaitable isCancelled();
// Awaitable: throws CancellationError when the current task has been cancelled.
struct CheckCancellationAwaitable;
CheckCancellationAwaitable checkCancellation();

}  // namespace nb

#include "platform/async/TaskImpl.inl"
