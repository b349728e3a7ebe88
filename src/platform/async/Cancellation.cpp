#include "platform/async/Cancellation.hpp"

#include <exception>
#include <utility>

namespace nb {

TaskContext::Registration::Registration(Registration&& other) noexcept
    : ctx_(std::move(other.ctx_)), id_(std::exchange(other.id_, 0)) {}

TaskContext::Registration& TaskContext::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    ctx_ = std::move(other.ctx_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

TaskContext::Registration::~Registration() {
  reset();
}

void TaskContext::Registration::reset() {
  if (id_ != 0) {
    if (std::shared_ptr<TaskContext> ctx = ctx_.lock()) ctx->remove(id_);
  }
  ctx_.reset();
  id_ = 0;
}

TaskContext::Registration TaskContext::onCancel(const std::shared_ptr<TaskContext>& ctx,
                                                std::function<void()> fn) {
  if (!ctx || !fn) return {};
  if (ctx->cancelled_) {
    fn();
    return {};
  }
  const std::uint64_t id = ctx->nextId_++;
  ctx->handlers_.emplace(id, std::move(fn));
  return Registration(ctx, id);
}

void TaskContext::cancel() {
  if (cancelled_ || done_) return;
  cancelled_ = true;
  // One handler at a time, in registration order: a handler may end other awaits, whose
  // registrations then go away before they would be called. A handler that throws does not
  // keep the others from running (they would never get another chance); the first error is
  // passed on once all have run.
  std::exception_ptr firstError;
  while (!handlers_.empty()) {
    auto first = handlers_.begin();
    std::function<void()> fn = std::move(first->second);
    handlers_.erase(first);
    try {
      fn();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace nb
