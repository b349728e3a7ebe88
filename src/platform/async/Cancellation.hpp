#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace nb {

// Thrown by awaits of a cancelled task.
class CancellationError : public std::runtime_error {
 public:
  CancellationError() : std::runtime_error("cancelled") {}
};

// The cancellation state shared by a spawned task and everything it awaits. Main thread.
class TaskContext {
 public:
  // Registers fn to run (on the main thread, synchronously inside cancel()) when the context is
  // cancelled; runs it at once if it already is. The registration is removed when the returned
  // object is destroyed, so an await that finished normally is not called back.
  class Registration {
   public:
    Registration() = default;
    Registration(std::weak_ptr<TaskContext> ctx, std::uint64_t id)
        : ctx_(std::move(ctx)), id_(id) {}
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    ~Registration();
    void reset();

   private:
    std::weak_ptr<TaskContext> ctx_;
    std::uint64_t id_ = 0;
  };

  [[nodiscard]] static Registration onCancel(const std::shared_ptr<TaskContext>& ctx,
                                             std::function<void()> fn);
  void cancel();
  bool isCancelled() const { return cancelled_; }
  bool isDone() const { return done_; }
  void markDone() { done_ = true; }

 private:
  void remove(std::uint64_t id) { handlers_.erase(id); }

  bool cancelled_ = false;
  bool done_ = false;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, std::function<void()>> handlers_;
};

}  // namespace nb
