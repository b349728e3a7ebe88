#include "platform/ui/GlobalClickMonitor.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace nb {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};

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
  struct Source {
    GSource base;
    Impl* impl;
    GPollFD fd;
  };

  std::unique_ptr<Display, DisplayCloser> display;
  int xiOpcode = 0;
  GSource* source = nullptr;
  Handler handler;
  bool watching = false;

  ~Impl() {
    if (source) {
      g_source_destroy(source);
      g_source_unref(source);
    }
  }

  // A connection of our own to GTK's X display, with XInput 2.1 or later (raw events reach
  // every client from that version on).
  bool open() {
    if (display) return true;
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return false;
    std::unique_ptr<Display, DisplayCloser> d(
        XOpenDisplay(DisplayString(gdk_x11_display_get_xdisplay(gdk))));
    if (!d) return false;
    int event = 0, error = 0;
    if (!XQueryExtension(d.get(), "XInputExtension", &xiOpcode, &event, &error)) return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(d.get(), &major, &minor) != Success) return false;
    if (major < 2 || (major == 2 && minor < 1)) return false;
    display = std::move(d);
    GSource* s = g_source_new(&funcs, sizeof(Source));
    auto* own = reinterpret_cast<Source*>(s);
    own->impl = this;
    own->fd.fd = ConnectionNumber(display.get());
    own->fd.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    own->fd.revents = 0;
    g_source_add_poll(s, &own->fd);
    g_source_attach(s, nullptr);
    source = s;
    return true;
  }

  void select(bool on) {
    Display* d = display.get();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XFlush(d);
  }

  // Whether the pointer is over one of this process's shown windows: a press there is the
  // application's own, which its windows see themselves.
  bool pointerOverOwnWindow() {
    Display* d = display.get();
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

  void dispatchEvents() {
    Display* d = display.get();
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      XGenericEventCookie& cookie = event.xcookie;
      if (cookie.type != GenericEvent || cookie.extension != xiOpcode) continue;
      if (!XGetEventData(d, &cookie)) continue;
      int button = 0;
      if (cookie.evtype == XI_RawButtonPress)
        button = static_cast<XIRawEvent*>(cookie.data)->detail;
      XFreeEventData(d, &cookie);
      // Buttons 4 to 7 are the wheel's steps, 2 the middle button.
      if (!watching || (button != 1 && button != 3)) continue;
      if (pointerOverOwnWindow()) continue;
      // The handler may stop or replace the watch.
      Handler run = handler;
      if (run) run(button == 1 ? Button::left : Button::right);
    }
  }

  static gboolean prepare(GSource* base, gint* timeout) {
    *timeout = -1;
    return XPending(reinterpret_cast<Source*>(base)->impl->display.get()) > 0;
  }
  static gboolean check(GSource* base) {
    auto* s = reinterpret_cast<Source*>(base);
    return (s->fd.revents & G_IO_IN) || XPending(s->impl->display.get()) > 0;
  }
  static gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(base)->impl->dispatchEvents();
    return G_SOURCE_CONTINUE;
  }
  static inline GSourceFuncs funcs{&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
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
