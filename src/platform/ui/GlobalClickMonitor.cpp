#include "platform/ui/GlobalClickMonitor.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/ui/XDisplayConnection.hpp"

namespace nb {

namespace {

// The child of the root window that holds `window`: the window manager's frame of a managed
// window, the window itself for one that is not managed.
Window topLevelOf(Display* d, Window window) {
  for (;;) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == None || parent == root) return window;
    window = parent;
  }
}

}  // namespace

struct GlobalClickMonitor::Impl {
  std::unique_ptr<XDisplayConnection> connection;
  Display* display = nullptr;
  int xiOpcode = 0;
  Handler handler;
  bool watching = false;

  // A connection of our own to GTK's X display, with XInput 2.1 or later (raw events reach
  // every client from that version on).
  bool open() {
    if (display) return true;
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return false;
    auto opened = XDisplayConnection::open(DisplayString(gdk_x11_display_get_xdisplay(gdk)),
                                           [this](XEvent& event) { take(event); });
    if (!opened) return false;
    Display* d = opened->display();
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &xiOpcode, &event, &error)) return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success) return false;
    if (major < 2 || (major == 2 && minor < 1)) return false;
    connection = std::move(opened);
    display = d;
    return true;
  }

  void select(bool on) {
    Display* d = display;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XFlush(d);
  }

  // Whether the pointer is over one of this process's shown windows: a press there is the
  // application's own, which its windows see themselves.
  bool pointerOverOwnWindow() {
    Display* d = display;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
      return false;
    }
    if (child == None) return false;
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
      if (!window->get_visible()) continue;
      auto surface = window->get_surface();
      if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) continue;
      const Window xid = GDK_SURFACE_XID(surface->gobj());
      if (topLevelOf(d, xid) == child && overWindowItself(d, *window, xid, rootX, rootY)) {
        return true;
      }
    }
    return false;
  }

  // Whether the screen's point lies on the window itself rather than on the shadow it draws
  // around itself where the display is composited. The window manager's frame holds the
  // shadow too, so a press there reaches neither the window nor the one behind it: for the
  // user it is a press beside the window.
  static bool overWindowItself(Display* d, Gtk::Window& window, Window xid, int rootX, int rootY) {
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, DefaultRootWindow(d), xid, rootX, rootY, &x, &y, &child)) {
      return true;
    }
    double left = 0, top = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &left, &top);
    const int scale = window.get_scale_factor();
    const int x0 = static_cast<int>(left * scale), y0 = static_cast<int>(top * scale);
    return x >= x0 && y >= y0 && x < x0 + window.get_width() * scale &&
           y < y0 + window.get_height() * scale;
  }

  void take(XEvent& event) {
    Display* d = display;
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xiOpcode) return;
    if (!XGetEventData(d, &cookie)) return;
    int button = 0;
    if (cookie.evtype == XI_RawButtonPress) button = static_cast<XIRawEvent*>(cookie.data)->detail;
    XFreeEventData(d, &cookie);
    // Buttons 4 to 7 are the wheel's steps, 2 the middle button.
    if (!watching || (button != 1 && button != 3)) return;
    if (pointerOverOwnWindow()) return;
    // The handler may stop or replace the watch.
    Handler run = handler;
    if (run) run(button == 1 ? Button::left : Button::right);
  }
};

GlobalClickMonitor::GlobalClickMonitor() : impl_(std::make_unique<Impl>()) {}

GlobalClickMonitor::~GlobalClickMonitor() {
  stop();
}

bool GlobalClickMonitor::start(Handler handler) {
  if (!impl_->open()) return false;
  impl_->handler = std::move(handler);
  if (!impl_->watching) impl_->select(true);
  impl_->watching = true;
  return true;
}

void GlobalClickMonitor::stop() {
  impl_->handler = nullptr;
  if (!impl_->watching) return;
  impl_->watching = false;
  impl_->select(false);
}

bool GlobalClickMonitor::isWatching() const {
  return impl_->watching;
}

}  // namespace nb
