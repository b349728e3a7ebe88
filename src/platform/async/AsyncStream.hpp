#pragma once

// A stream of values produced by one side and consumed by one task, with an unbounded buffer.
//
//   auto [stream, producer] = AsyncStream<Line>::make();
//   producer.onTermination([](AsyncStreamTermination t) { stopProducing(); });
//   producer.yield(line);            // any thread; buffered until consumed
//   producer.finish();               // or finish(std::make_exception_ptr(err))
//   while (auto v = co_await stream.next()) use(*v);   // nullopt when finished
//
// next() rethrows the error given to finish(error) once the buffered values are consumed, and
// throws CancellationError when the awaiting task is cancelled. The termination handler runs
// exactly once: when the producer finishes (Finished), or when the consumer side cancels or is
// destroyed before that (Cancelled), or when the awaiting task is cancelled (Cancelled, so the
// producer stops). When every copy of the producer's continuation is gone without a finish, the
// stream finishes. A handler set after termination runs at once with the termination's kind.
// Values yielded after termination are dropped.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/async/Task.hpp"

namespace nb {

enum class AsyncStreamTermination { Finished, Cancelled };

template <class T>
class AsyncStream {
 public:
  struct State;

  class Continuation {
   public:
    explicit Continuation(std::shared_ptr<State> s);
    void yield(T value) const;
    void finish() const;
    void finish(std::exception_ptr error) const;
    // Replaces the handler; runs on the thread that terminates the stream.
    void onTermination(std::function<void(AsyncStreamTermination)> handler) const;
    bool isTerminated() const;

   private:
    struct Producer;  // finishes the stream when the last copy of this continuation goes away
    std::shared_ptr<State> state_;
    std::shared_ptr<Producer> producer_;
  };

  static std::pair<AsyncStream, Continuation> make();

  AsyncStream(AsyncStream&&) noexcept = default;
  AsyncStream& operator=(AsyncStream&& other) noexcept;  // cancels the stream it replaces
  AsyncStream(const AsyncStream&) = delete;
  AsyncStream& operator=(const AsyncStream&) = delete;
  ~AsyncStream();  // cancels when not yet terminated

  // The next value, or nullopt once finished. One awaiting consumer at a time.
  Task<std::optional<T>> next();
  // Consumer-side termination: the handler runs with Cancelled, a waiting next() ends with nullopt.
  void cancel();
  // True when next() has something to give without waiting: a buffered value or the end.
  bool ready() const;

 private:
  explicit AsyncStream(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace nb

#include "platform/async/AsyncStreamImpl.inl"
