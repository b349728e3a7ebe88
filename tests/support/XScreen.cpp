/*
 * Answers GUI tests' questions about the X screen: where GTK surfaces and widgets lie, what the
 * window manager wrote into EWMH properties, which window holds the input focus and what pixels
 * the root window shows, and moves the real pointer through xdotool. Reads go through a second
 * Xlib connection, opened once and kept until the program ends; before a read, syncToolkit runs
 * XSync on GTK's own connection, so that requests GTK already sent have been processed. Property
 * reads share longProperty, which returns the 32-bit items or nothing on any mismatch. Functions
 * that assert end the current test when a step fails.
 */
#include "support/XScreen.hpp"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace nb::test {

namespace {

// Deleter for the shared reader connection; a failed XOpenDisplay leaves a null pointer, which
// must not be closed.
struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};

// A connection of the test's own for reading what the window manager wrote: the same server
// as GTK's, so what GTK has sent (after an XSync of its connection) is seen here too.
Display* readerDisplay() {
  // Opened on first use and closed at program exit; it stays null when no display can be opened,
  // and every caller checks for that.
  static std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  return display.get();
}

// Everything GTK asked of the server so far has been done.
void syncToolkit() {
  GdkDisplay* gdk = gdk_display_get_default();
  // Under a non-X11 GDK backend there is no X connection to flush, so nothing is done.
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
  // Reads from offset 0 up to 4096 32-bit units without deleting the property; a longer property
  // is cut at that length.
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, type, &actualType,
                         &format, &count, &after, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  // A missing property comes back as type None, and a property of another type or format is
  // refused, so both give an empty list.
  if (actualType != type || format != 32 || !data) return {};
  // Xlib hands 32-bit items over as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data.get());
  // count is the number of items, not of bytes, because of the longs noted above.
  return std::vector<unsigned long>(items, items + count);
}

std::vector<std::string> atomNames(XWindowId window, const char* property) {
  syncToolkit();
  std::vector<std::string> names;
  Display* d = readerDisplay();
  for (unsigned long atom : longProperty(window, property, XA_ATOM)) {
    // An atom the server does not know yields null and is skipped, so the list can be shorter than
    // the property.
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
  // XQueryTree fails for a window the server does not know.
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  // The root reports itself as root, so it has no parent here.
  if (window == root || parent == 0) return std::nullopt;
  return parent;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

std::optional<ScreenPoint> screenPosition(GdkSurface* surface, int x, int y) {
  // Wayland and other non-X11 surfaces have no X window to ask about.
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
  // Halves in double, so a 101-pixel wide widget gives 50.5, which screenPoint truncates to 50
  // after the shift.
  return screenPoint(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
}

std::optional<ScreenPoint> screenPoint(Gtk::Widget& widget, double inX, double inY) {
  GtkNative* native = gtk_widget_get_native(widget.gobj());
  // An unmapped or hidden widget has no place on the screen.
  if (!native || !widget.is_drawable()) return std::nullopt;
  double x = 0, y = 0;
  // Fails when the widget and its native share no common ancestor.
  if (!gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(native), inX, inY, &x, &y)) {
    return std::nullopt;
  }
  // The surface may be larger than the window's widget (client-side shadows).
  double dx = 0, dy = 0;
  // Shift from the native widget's origin to the surface's origin, for example the width of a
  // client-side shadow.
  gtk_native_get_surface_transform(native, &dx, &dy);
  return screenPosition(gtk_native_get_surface(native), static_cast<int>(x + dx),
                        static_cast<int>(y + dy));
}

std::optional<XWindowId> xWindowOf(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return std::nullopt;
  return GDK_SURFACE_XID(surface->gobj());
}

bool compositingManagerRuns() {
  Display* d = readerDisplay();
  if (!d) return false;
  // For screen 0 the selection is named _NET_WM_CM_S0; an owner of any kind counts as a running
  // compositing manager.
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

std::optional<XWindowId> activeWindow() {
  syncToolkit();
  Display* d = readerDisplay();
  if (!d) return std::nullopt;
  const auto active = longProperty(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // A window manager may set the property to None when nothing is active, which is reported the
  // same way as a missing property.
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
  // Only the 8-bit format is checked; count is then the number of bytes, and the text is not
  // required to end in a null byte.
  if (format != 8 || !data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data.get()), count);
}

std::optional<XWindowId> clientNamed(const std::string& name) {
  for (XWindowId window : clientList()) {
    // A window without a name gives nullopt, which never equals a string.
    if (windowName(window) == name) return window;
  }
  return std::nullopt;
}

bool hasKeyboardFocus(Gtk::Window& window) {
  const auto xid = xWindowOf(window);
  // All three views must agree; the cheap GTK and window manager checks come before the focus
  // query.
  if (!window.is_active() || !xid || activeWindow() != xid) return false;
  Display* d = readerDisplay();
  ::Window focus = 0;
  int revert = 0;
  // The revert mode is not used.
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
  // A failing ASSERT returns from this void function, so xdotool is not run.
  ASSERT_TRUE(xid);
  xdotool("windowactivate --sync " + std::to_string(*xid));
}

void clickInto(Gtk::Window& window) {
  const auto middle = screenMiddle(window);
  ASSERT_TRUE(middle) << "the window is on the screen";
  clickAt(*middle);
}

void clickInto(XWindowId window, int button) {
  Display* d = readerDisplay();
  ASSERT_TRUE(d);
  XWindowAttributes attributes;
  // The window's own size, without any frame the window manager added around it.
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  ScreenPoint p;
  ::Window child = 0;
  // The middle in window coordinates, turned into root coordinates for the pointer.
  ASSERT_TRUE(XTranslateCoordinates(d, window, DefaultRootWindow(d), attributes.width / 2,
                                    attributes.height / 2, &p.x, &p.y, &child));
  clickAt(p, button);
}

std::uint32_t ScreenImage::at(int x, int y) const {
  // The point is made relative to the area; for origin (10, 20) and width 100, the point (12, 21)
  // is index 1 * 100 + 2 = 102. A point outside the pixels makes vector::at throw.
  return pixels.at(static_cast<std::size_t>((y - origin.y) * width + (x - origin.x)));
}

bool ScreenImage::savePng(const std::filesystem::path& file) const {
  // An empty image has no texture to save.
  if (width <= 0 || height <= 0) return false;
  std::vector<guchar> rgb;
  rgb.reserve(pixels.size() * 3);
  for (std::uint32_t p : pixels) {
    // Splits each 0xRRGGBB value into bytes, most significant first, to match R8G8B8.
    rgb.push_back(static_cast<guchar>(p >> 16));
    rgb.push_back(static_cast<guchar>(p >> 8));
    rgb.push_back(static_cast<guchar>(p));
  }
  GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
  // Rows are packed tightly, three bytes per pixel, so the stride is width * 3.
  GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes,
                                               static_cast<gsize>(width) * 3);
  // Releases this function's reference; the texture is created from it beforehand.
  g_bytes_unref(bytes);
  // A file directly in the current directory has an empty parent path, which is skipped.
  std::filesystem::create_directories(file.parent_path());
  const bool saved = gdk_texture_save_to_png(texture, file.c_str());
  g_object_unref(texture);
  return saved;
}

std::optional<ScreenImage> captureScreen(ScreenPoint origin, int width, int height) {
  syncToolkit();
  Display* d = readerDisplay();
  if (!d) return std::nullopt;
  const int screenWidth = DisplayWidth(d, DefaultScreen(d));
  const int screenHeight = DisplayHeight(d, DefaultScreen(d));
  // Clips the area to the screen: origin (-10, 5) and width 50 on a 1024-pixel screen give x0 0
  // and x1 40, so the image is 40 wide, starting at x 0.
  const int x0 = std::max(origin.x, 0), y0 = std::max(origin.y, 0);
  const int x1 = std::min(origin.x + width, screenWidth);
  const int y1 = std::min(origin.y + height, screenHeight);
  // Covers an area wholly off the screen, and a width or height of zero or less.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  ScreenImage out;
  out.origin = {x0, y0};
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Keeps the low 24 bits, the 0xRRGGBB form the struct promises, assuming a 24-bit TrueColor
      // visual with that layout.
      out.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return out;
}

std::optional<ScreenImage> captureWindow(XWindowId window, int margin) {
  Display* d = readerDisplay();
  if (!d) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes)) return std::nullopt;
  ScreenPoint p;
  ::Window child = 0;
  // The window's top-left corner in root coordinates, without its frame.
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child)) {
    return std::nullopt;
  }
  // A margin of 10 on a 200 x 100 window asks for 220 x 120, starting 10 pixels up and to the
  // left; captureScreen then clips it to the screen.
  return captureScreen({p.x - margin, p.y - margin}, attributes.width + 2 * margin,
                       attributes.height + 2 * margin);
}

bool showsSomething(const ScreenImage& image) {
  // An empty image gives false without front() being called, because any_of checks no element.
  return std::any_of(image.pixels.begin(), image.pixels.end(),
                     [&](std::uint32_t p) { return p != image.pixels.front(); });
}

void xdotool(const std::string& arguments) {
  // std::system runs it through the shell, so arguments are shell words; any non-zero status,
  // including a missing xdotool, fails the test.
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void clickAt(ScreenPoint point, int button) {
  // --sync makes xdotool wait until the pointer has arrived before it clicks.
  xdotool("mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) +
          " click " + std::to_string(button));
}

}  // namespace nb::test
