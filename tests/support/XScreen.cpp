#include "support/XScreen.hpp"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nb::test {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};

// A connection of the test's own for reading what the window manager wrote: the same server
// as GTK's, so what GTK has sent (after an XSync of its connection) is seen here too.
Display* readerDisplay() {
  static std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  return display.get();
}

// Everything GTK asked of the server so far has been done.
void syncToolkit() {
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk && GDK_IS_X11_DISPLAY(gdk)) XSync(GDK_DISPLAY_XDISPLAY(gdk), False);
}

struct XFreeDeleter {
  void operator()(unsigned char* p) const {
    if (p) XFree(p);
  }
};

// The items of a 32-bit property (windows, atoms, cardinals) of `window`.
std::vector<unsigned long> longProperty(XWindowId window, const char* name, Atom type) {
  Display* d = readerDisplay();
  if (!d) return {};
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, type, &actualType,
                         &format, &count, &after, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (actualType != type || format != 32 || !data) return {};
  // Xlib hands 32-bit items over as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data.get());
  return std::vector<unsigned long>(items, items + count);
}

std::vector<std::string> atomNames(XWindowId window, const char* property) {
  syncToolkit();
  std::vector<std::string> names;
  Display* d = readerDisplay();
  for (unsigned long atom : longProperty(window, property, XA_ATOM)) {
    if (char* name = XGetAtomName(d, atom)) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

// The window's parent in the tree, none for the root or an unknown window.
std::optional<XWindowId> parentOf(Display* d, XWindowId window) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  if (window == root || parent == 0) return std::nullopt;
  return parent;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

std::optional<ScreenPoint> screenPosition(GdkSurface* surface, int x, int y) {
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  // What GTK asked of the server so far (a move, a map) is done before the answer.
  XSync(display, False);
  ::Window child = 0;
  ScreenPoint p;
  if (!XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), x, y,
                             &p.x, &p.y, &child)) {
    return std::nullopt;
  }
  return p;
}

std::optional<ScreenPoint> screenOrigin(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface) return std::nullopt;
  return screenPosition(surface->gobj());
}

std::optional<ScreenPoint> screenMiddle(Gtk::Widget& widget) {
  GtkNative* native = gtk_widget_get_native(widget.gobj());
  if (!native || !widget.is_drawable()) return std::nullopt;
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(native), widget.get_width() / 2.0,
                                        widget.get_height() / 2.0, &x, &y)) {
    return std::nullopt;
  }
  // The surface may be larger than the window's widget (client-side shadows).
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return screenPosition(gtk_native_get_surface(native), static_cast<int>(x + dx),
                        static_cast<int>(y + dy));
}

std::optional<XWindowId> xWindowOf(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return std::nullopt;
  return GDK_SURFACE_XID(surface->gobj());
}

std::optional<XWindowId> activeWindow() {
  syncToolkit();
  Display* d = readerDisplay();
  if (!d) return std::nullopt;
  const auto active = longProperty(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active.empty() || active[0] == None) return std::nullopt;
  return active[0];
}

std::vector<XWindowId> clientList() {
  syncToolkit();
  Display* d = readerDisplay();
  if (!d) return {};
  return longProperty(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
}

std::vector<std::string> windowTypes(XWindowId window) {
  return atomNames(window, "_NET_WM_WINDOW_TYPE");
}

std::vector<std::string> windowStates(XWindowId window) {
  return atomNames(window, "_NET_WM_STATE");
}

std::optional<std::string> windowName(XWindowId window) {
  syncToolkit();
  Display* d = readerDisplay();
  if (!d) return std::nullopt;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &actualType, &format, &count, &after,
                         &raw) != Success) {
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (format != 8 || !data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data.get()), count);
}

std::optional<XWindowId> clientNamed(const std::string& name) {
  for (XWindowId window : clientList()) {
    if (windowName(window) == name) return window;
  }
  return std::nullopt;
}

bool hasKeyboardFocus(Gtk::Window& window) {
  const auto xid = xWindowOf(window);
  if (!window.is_active() || !xid || activeWindow() != xid) return false;
  Display* d = readerDisplay();
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // A window manager that asks GTK to take the focus (WM_TAKE_FOCUS) finds it on GTK's focus
  // window, a child of the toplevel's window.
  for (std::optional<XWindowId> w = focus; w && *w > PointerRoot; w = parentOf(d, *w)) {
    if (*w == *xid) return true;
  }
  return false;
}

void focusWindow(Gtk::Window& window) {
  const auto xid = xWindowOf(window);
  ASSERT_TRUE(xid);
  xdotool("windowactivate --sync " + std::to_string(*xid));
}

void clickInto(Gtk::Window& window) {
  const auto middle = screenMiddle(window);
  ASSERT_TRUE(middle) << "the window is on the screen";
  clickAt(*middle);
}

void clickInto(XWindowId window) {
  Display* d = readerDisplay();
  ASSERT_TRUE(d);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  ScreenPoint p;
  ::Window child = 0;
  ASSERT_TRUE(XTranslateCoordinates(d, window, DefaultRootWindow(d), attributes.width / 2,
                                    attributes.height / 2, &p.x, &p.y, &child));
  clickAt(p);
}

void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void clickAt(ScreenPoint point) {
  xdotool("mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) +
          " click 1");
}

}  // namespace nb::test
