/*
 * Coalesces render requests: queued_ lets one posted task stand for many schedule() calls, and the
 * destructor clears the shared alive flag, so a task still queued returns without touching the
 * scheduler.
 */
#include "Nimbaro/web/views/RenderScheduler.hpp"

#include <utility>

#include "platform/async/Executor.hpp"

namespace nb::views {

RenderScheduler::RenderScheduler(std::function<void()> render) : render_(std::move(render)) {}

RenderScheduler::~RenderScheduler() {
  *alive_ = false;
}

void RenderScheduler::schedule() {
  if (queued_) return;
  queued_ = true;
  std::weak_ptr<bool> alive = alive_;
  mainExecutor().post([this, alive] {
    auto token = alive.lock();
    if (!token || !*token) return;
    queued_ = false;
    render_();
  });
}

}  // namespace nb::views
