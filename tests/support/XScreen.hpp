#pragma once

// Where windows and widgets are on the X screen, and the real pointer and keyboard of the
// test's display, for GUI tests that act as a user at the screen would.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// What the window manager sees. The X window of a Gtk::Window is its surface's; the window
// manager puts it into a frame window of its own (reparenting), so the client window's
// properties are read, never the frame's.
using XWindowId = unsigned long;
// The X window of a realized window; none for a surface that is not an X window.
std::optional<XWindowId> xWindowOf(Gtk::Window& window);
// The window manager's active window (_NET_ACTIVE_WINDOW); none when no window is active.
std::optional<XWindowId> activeWindow();
// The managed client windows (_NET_CLIENT_LIST), in the order they were mapped.
std::vector<XWindowId> clientList();
// The atom names of the window's _NET_WM_WINDOW_TYPE and _NET_WM_STATE, in property order.
std::vector<std::string> windowTypes(XWindowId window);
std::vector<std::string> windowStates(XWindowId window);
// The window's _NET_WM_NAME; none when it has none.
std::optional<std::string> windowName(XWindowId window);
// The first managed client window with this _NET_WM_NAME.
std::optional<XWindowId> clientNamed(const std::string& name);

// Whether the window is the one the user types into: GTK takes it as active, the window
// manager as its active window, and the X server's input focus is on it (or on the focus
// window GTK keeps inside it).
bool hasKeyboardFocus(Gtk::Window& window);
// Makes the window the active one through the window manager, as a pager or a keyboard switch
// does (xdotool windowactivate), and waits until the window manager has done so.
void focusWindow(Gtk::Window& window);
// Clicks the real pointer into the middle of the window, as a user moves the focus to it.
void clickInto(Gtk::Window& window);
// The same for a window of another client, with the pointer's button `button` (1 the left, 3
// the right one).
void clickInto(XWindowId window, int button = 1);
// What the screen shows in an area: the X server's picture of the root window, which with a
// compositor is the composited picture, shadows and all.
struct ScreenImage {
  ScreenPoint origin;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row

  // The pixel at the screen's point (x, y), which lies in the area.
  std::uint32_t at(int x, int y) const;
  // Writes the image as a PNG file; false when it cannot.
  bool savePng(const std::filesystem::path& file) const;
};
// The area of the screen at `origin`, cut to the screen; none when nothing of it is on it.
std::optional<ScreenImage> captureScreen(ScreenPoint origin, int width, int height);
// The screen where the window stands, `margin` pixels more on every side.
std::optional<ScreenImage> captureWindow(XWindowId window, int margin = 0);
// Whether the image shows more than one colour (a window that has drawn something).
bool showsSomething(const ScreenImage& image);

// Whether a compositing manager runs on the screen: a client owns its _NET_WM_CM_S<screen>
// selection, as the display's clients see it.
bool compositingManagerRuns();

// Runs xdotool with these arguments on the test's display; fails the test when it fails.
void xdotool(const std::string& arguments);
// Moves the real pointer there and clicks its button `button` (1 the left, 3 the right one).
void clickAt(ScreenPoint point, int button = 1);

}  // namespace nb::test
