#include "platform/ui/FloatingPanel.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/PanelPlacement.hpp"
#include "platform/ui/WindowPlacement.hpp"

namespace nb {

namespace {

GdkSurface* surfaceOf(Gtk::Window& window) {
  auto native = window.get_surface();
  return native ? native->gobj() : nullptr;
}

bool isX11(GdkSurface* surface) {
  return surface && GDK_IS_X11_SURFACE(surface);
}

// Asks the window manager to add `state` to the window's _NET_WM_STATE (EWMH client message;
// before the first map the property itself is read).
void addWindowState(Display* display, Window xid, const char* state) {
  Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
  Atom value = XInternAtom(display, state, False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = wmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  event.xclient.data.l[1] = static_cast<long>(value);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

void FloatingPanel::applyHints(Gtk::Window& window) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return;
  gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  const Window xid = GDK_SURFACE_XID(surface);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  XChangeProperty(display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&utility), 1);
  // On every desktop.
  long all = 0xFFFFFFFF;
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&all), 1);
  XFlush(display);
}

void FloatingPanel::applyMappedStates(Gtk::Window& window) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  const Window xid = GDK_SURFACE_XID(surface);
  const char* wanted[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"};
  // GTK has just written the states it maps the window with, and the window manager reads them
  // when it takes the window on: ours are added to that list. A window manager that has taken
  // the window on already is asked by message.
  const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
  std::vector<Atom> states;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xid, property, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      states.assign(atoms, atoms + count);
    }
    XFree(data);
  }
  for (const char* name : wanted) {
    const Atom atom = XInternAtom(display, name, False);
    if (std::find(states.begin(), states.end(), atom) == states.end()) states.push_back(atom);
  }
  XChangeProperty(display, xid, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
  for (const char* name : wanted) addWindowState(display, xid, name);
  XFlush(display);
}

bool FloatingPanel::holdsInputFocus(Gtk::Window& window) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return false;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  const Window xid = GDK_SURFACE_XID(surface);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // GTK takes the focus on a child window of its own (its focus window) when the window
  // manager asks it to.
  while (focus != None && focus != PointerRoot) {
    if (focus == xid) return true;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (focus == root) return false;
    focus = parent;
  }
  return false;
}

Subscription FloatingPanel::followActivation(Gtk::Window& window,
                                             std::function<void(bool)> changed) {
  struct Follower {
    std::function<void(bool)> changed;
    sigc::connection realized;
    sigc::connection state;
    std::optional<bool> activated;
  };
  auto follower = std::make_shared<Follower>();
  follower->changed = std::move(changed);
  auto watch = [&window, weak = std::weak_ptr<Follower>(follower)] {
    auto f = weak.lock();
    if (!f) return;
    f->state.disconnect();
    f->activated.reset();
    auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(window.get_surface());
    if (!toplevel || isX11(GDK_SURFACE(toplevel->gobj()))) return;
    auto report = [toplevel = toplevel.get(), weak] {
      auto f = weak.lock();
      if (!f) return;
      const bool activated =
          (toplevel->get_state() & Gdk::Toplevel::State::FOCUSED) == Gdk::Toplevel::State::FOCUSED;
      if (f->activated == activated) return;
      f->activated = activated;
      f->changed(activated);
    };
    f->state = toplevel->property_state().signal_changed().connect(report);
  };
  follower->realized = window.signal_realize().connect(watch);
  if (window.get_realized()) watch();
  return Subscription([follower]() mutable {
    follower->realized.disconnect();
    follower->state.disconnect();
    follower.reset();
  });
}

void FloatingPanel::placeUnderPointer(Gtk::Window& window, int width, int topInset) {
  // The height is the window's as it stands: it follows the content.
  const PanelPlacement::Size size{width, std::max(window.get_height(), 1)};
  const int scale = window.get_scale_factor();
  // A shadow drawn by the window itself lies around the window on its surface: the surface is
  // moved so that the window's own edges stand where the rule puts them.
  double shadowLeft = 0, shadowTop = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &shadowLeft, &shadowTop);
  WindowPlacement::place(window, size, WindowPlacement::pointer(window),
                         [&](const PanelPlacement::Monitor& monitor, PanelPlacement::Size panel) {
                           PanelPlacement::Point origin =
                               PanelPlacement::centredBelowTop(monitor, panel, topInset * scale);
                           origin.x -= static_cast<int>(shadowLeft * scale);
                           origin.y -= static_cast<int>(shadowTop * scale);
                           return origin;
                         });
}

bool FloatingPanel::clientPlacesWindows() {
  // GDK's own display, not gtkmm's wrapper of it: a command-line use (nimbaro-widgets --list)
  // opens the display without initialising gtkmm, which could not wrap it.
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

namespace {

// On X11 a display is composited while a client owns the compositing manager's selection,
// _NET_WM_CM_S<screen>. GTK reads its owner once, when it opens the display, and keeps that
// answer: a compositor that stops or starts later (the window manager's compositing turned off
// or on, a compositor that quits) changes nothing GTK reports. The selection's owner is
// followed here instead, through the X Fixes extension's notices of its changes.
struct CompositingSelection {
  ::Display* display = nullptr;
  Atom selection = None;
  int eventBase = 0;

  // Nothing for a display that is not an X display, or an X server without X Fixes.
  static std::optional<CompositingSelection> watch(GdkDisplay* gdkDisplay) {
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return std::nullopt;
    CompositingSelection watched;
    watched.display = gdk_x11_display_get_xdisplay(gdkDisplay);
    int errorBase = 0;
    if (!XFixesQueryExtension(watched.display, &watched.eventBase, &errorBase)) {
      return std::nullopt;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(watched.display));
    watched.selection = XInternAtom(watched.display, name.c_str(), False);
    // A new owner, and the owner's window or connection going: the compositor stopping.
    XFixesSelectSelectionInput(
        watched.display, DefaultRootWindow(watched.display), watched.selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
            XFixesSelectionClientCloseNotifyMask);
    XFlush(watched.display);
    return watched;
  }

  bool owned() const { return XGetSelectionOwner(display, selection) != None; }
  bool isChange(const XEvent& event) const {
    if (event.type != eventBase + XFixesSelectionNotify) return false;
    return reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).selection == selection;
  }
};

// What a window following the display's compositing keeps while it does.
struct CompositingFollower {
  Gtk::Window* window = nullptr;
  std::function<void()> marginChanged;
  std::optional<CompositingSelection> x11;
  sigc::connection composited;
  sigc::connection layout;
  GdkDisplay* xeventDisplay = nullptr;
  gulong xeventHandler = 0;

  ~CompositingFollower() {
    composited.disconnect();
    layout.disconnect();
    if (xeventHandler) g_signal_handler_disconnect(xeventDisplay, xeventHandler);
  }

  static gboolean onXEvent(GdkX11Display*, gpointer event, gpointer self) {
    auto* follower = static_cast<CompositingFollower*>(self);
    if (follower->x11->isChange(*static_cast<const XEvent*>(event))) follower->apply();
    return FALSE;  // GTK goes on with the event as usual
  }

  void watch() {
    GdkDisplay* display = window->get_display()->gobj();
    x11 = CompositingSelection::watch(display);
    if (x11) {
      xeventDisplay = display;
      xeventHandler = g_signal_connect(display, "xevent", G_CALLBACK(onXEvent), this);
    }
  }

  bool isComposited() const { return x11 ? x11->owned() : window->get_display()->is_composited(); }

  void apply() {
    const bool composited = isComposited();
    if (composited == window->has_css_class(FloatingPanel::compositedClass)) return;
    double oldLeft = 0, oldTop = 0;
    const bool realized = window->get_realized();
    if (realized) gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &oldLeft, &oldTop);
    if (composited) {
      window->add_css_class(FloatingPanel::compositedClass);
    } else {
      window->remove_css_class(FloatingPanel::compositedClass);
    }
    // GTK keeps the kind of decoration it chose for a composited display, and with it a margin
    // for resize handles that an uncomposited display shows black: the window draws no
    // decoration of its own (no shadow, no margin) while the display is not composited.
    window->set_decorated(composited);
    layout.disconnect();
    auto surface = window->get_surface();
    if (!realized || !surface || !marginChanged) return;
    // The margin changes with the surface's next layout, which follows the style change.
    layout = surface->signal_layout().connect([this, oldLeft, oldTop](int, int) {
      double left = 0, top = 0;
      gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &left, &top);
      if (left == oldLeft && top == oldTop) return;
      layout.disconnect();
      marginChanged();
    });
  }
};

}  // namespace

Subscription FloatingPanel::followCompositing(Gtk::Window& window,
                                              std::function<void()> marginChanged) {
  auto follower = std::make_shared<CompositingFollower>();
  follower->window = &window;
  follower->marginChanged = std::move(marginChanged);
  follower->watch();
  follower->apply();
  follower->composited = window.get_display()->property_composited().signal_changed().connect(
      [raw = follower.get()] { raw->apply(); });
  return Subscription([follower]() mutable { follower.reset(); });
}

}  // namespace nb
