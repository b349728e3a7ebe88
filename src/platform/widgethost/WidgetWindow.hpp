#pragma once

#include <optional>
#include <string>

#include <gtkmm.h>

#include "platform/foundation/Color.hpp"
#include "platform/widgethost/PlacedWidget.hpp"
#include "platform/widgethost/WidgetConfiguration.hpp"
#include "platform/widgethost/WidgetWindowStyle.hpp"

namespace nb {

// The small window of one placed widget: undecorated, rounded, the family's size, at the
// placed position; kept below other windows, on every workspace and out of the task bar where
// the X11 window manager follows those hints. A click anywhere opens the content's URL
// through Workspace: the application's own links go to the application (the host program
// sets that up), others to their default handler. Main thread.
class WidgetWindow : public Gtk::Window {
 public:
  static constexpr int kCornerRadius = WidgetWindowStyle::kCornerRadius;
  // Between the window's edge and the content; the content's own insets come inside it.
  static constexpr int kContentMargin = 14;

  WidgetWindow(const PlacedWidget& placed, Color background, const std::string& title);

  // Replaces what the window draws.
  void showContent(WidgetContent content);
  const std::optional<std::string>& url() const { return url_; }
  const PlacedWidget& placed() const { return placed_; }
  // Moves the window's top-left corner there (the widget was placed anew).
  void moveTo(int x, int y);
  // Gives the widget's drawing (the rounded frame and its content, with the click that opens
  // url()) to a window that shows several widgets (WidgetBoard); this window then stays empty
  // and is never shown. The frame stays this window's: it goes when the window goes.
  Gtk::Widget& lendFrame();
  // What a click does: opens url() through Workspace. False without a URL or when nothing
  // could open it.
  bool openURL();

 private:
  void applyWindowHints();
  void applyPosition();

  PlacedWidget placed_;
  Gtk::Box frame_;
  Gtk::Box content_;
  std::optional<std::string> url_;
};

}  // namespace nb
