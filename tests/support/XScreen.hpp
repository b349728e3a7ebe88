#pragma once

// Where windows and widgets are on the X screen, and the real pointer and keyboard of the
// test's display, for GUI tests that act as a user at the screen would.
#include <optional>
#include <ostream>
#include <string>

typedef struct _GdkSurface GdkSurface;
namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace nb::test {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ScreenPoint& p);

// Where the surface's point (x, y) lies on the screen, as the X server has it; nothing for a
// surface that is not an X window.
std::optional<ScreenPoint> screenPosition(GdkSurface* surface, int x = 0, int y = 0);
// Where the window's top-left corner is on the screen.
std::optional<ScreenPoint> screenOrigin(Gtk::Window& window);
// Where the middle of a drawn widget is on the screen (its own surface's, for a widget in a
// pop-up).
std::optional<ScreenPoint> screenMiddle(Gtk::Widget& widget);
// Where the widget's point (x, y), in its own coordinates, is on the screen.
std::optional<ScreenPoint> screenPoint(Gtk::Widget& widget, double x, double y);
// Whether GTK takes the window as the active one and the X server sends it the key presses.
bool hasKeyboardFocus(Gtk::Window& window);
// Gives the window the X input focus, as a window manager does for a window clicked into.
void focusWindow(Gtk::Window& window);
// Runs xdotool with these arguments on the test's display; fails the test when it fails.
void xdotool(const std::string& arguments);
// Moves the real pointer there and clicks its first button.
void clickAt(ScreenPoint point);

}  // namespace nb::test
