#pragma once

#include <functional>
#include <memory>

namespace nb::views {

// Draws a view again on the next turn of the main loop after one of its models announces a
// change. Models announce before the change lands, and often from inside a handler of a
// widget that the new state replaces, so drawing at once would read the old state or destroy
// the widget under its own handler. Several announcements in one turn draw once; nothing is
// drawn once the scheduler is gone.
class RenderScheduler {
 public:
  explicit RenderScheduler(std::function<void()> render);
  ~RenderScheduler();
  RenderScheduler(const RenderScheduler&) = delete;
  RenderScheduler& operator=(const RenderScheduler&) = delete;

  void schedule();

 private:
  std::function<void()> render_;
  bool queued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb::views
