#include "platform/widgethost/WidgetBoard.hpp"

#include <algorithm>

#include "platform/widgethost/WidgetPlacement.hpp"

namespace nb {

WidgetBoard::WidgetBoard() {
  set_title(kTitle);
  set_resizable(false);
  // Nothing in it takes the keyboard: a widget is read and clicked, never typed into.
  set_focusable(false);
  fixed_.set_focusable(false);
  set_child(fixed_);
  // The compositor's close leaves the window to come back at the next sync.
  set_hide_on_close(true);
}

void WidgetBoard::put(WidgetWindow& window, const WorkArea& area) {
  const int x = std::max(0, window.placed().x - area.x);
  const int y = std::max(0, window.placed().y - area.y);
  auto it = shown_.find(&window);
  if (it == shown_.end()) {
    Gtk::Widget& frame = window.lendFrame();
    fixed_.put(frame, x, y);
    shown_.emplace(&window, Shown{&frame, x, y});
  } else {
    fixed_.move(*it->second.frame, x, y);
    it->second.x = x;
    it->second.y = y;
  }
}

void WidgetBoard::remove(WidgetWindow& window) {
  auto it = shown_.find(&window);
  if (it == shown_.end()) return;
  fixed_.remove(*it->second.frame);
  shown_.erase(it);
}

void WidgetBoard::update() {
  int right = 0, bottom = 0;
  // From the places asked for: the container knows its children's only once laid out.
  for (const auto& [window, shown] : shown_) {
    const WidgetSize size = widgetSize(window->placed().family);
    right = std::max(right, shown.x + size.width);
    bottom = std::max(bottom, shown.y + size.height);
  }
  // The margin the layout keeps at the work area's top and left, on the other two sides too.
  width_ = right + WidgetPlacement::kMargin;
  height_ = bottom + WidgetPlacement::kMargin;
  fixed_.set_size_request(width_, height_);
  set_default_size(width_, height_);
  if (shown_.empty()) {
    set_visible(false);
  } else if (!get_visible()) {
    // Shown, not presented: presenting asks the compositor for the keyboard.
    set_visible(true);
  }
}

}  // namespace nb
