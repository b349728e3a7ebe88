#include "platform/widgethost/WidgetWindow.hpp"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include "platform/foundation/URL.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

WidgetWindow::WidgetWindow(const PlacedWidget& placed, Color background, const std::string& title)
    : placed_(placed), frame_(Gtk::Orientation::VERTICAL), content_(Gtk::Orientation::VERTICAL) {
  const WidgetSize size = widgetSize(placed.family);
  set_title(title);
  set_decorated(false);
  set_resizable(false);
  // Closed by the desktop (a window manager's close, the compositor), the window is only
  // hidden: the widget is still placed, and the next sync shows it again.
  set_hide_on_close(true);
  set_default_size(size.width, size.height);
  set_size_request(size.width, size.height);
  add_css_class(WidgetWindowStyle::kWindowClass);

  frame_.set_overflow(Gtk::Overflow::HIDDEN);
  frame_.add_css_class(WidgetWindowStyle::kFrameClass);
  frame_.add_css_class(WidgetWindowStyle::shared().backgroundClass(background));
  frame_.set_size_request(size.width, size.height);
  set_child(frame_);
  // The host's margin is the holder's, so that the content keeps insets of its own.
  content_.set_margin(kContentMargin);
  content_.set_hexpand(true);
  content_.set_vexpand(true);
  frame_.append(content_);

  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  click->signal_released().connect([this](int, double, double) { openURL(); });
  frame_.add_controller(click);
  // The whole widget is one link: the keyboard reaches it and Enter or Space opens it, as a
  // click does; a reader names it by the widget's kind and reads what it shows after that.
  AccessibleText::role(frame_, Gtk::Accessible::Role::LINK);
  AccessibleText::name(frame_, title);
  frame_.set_focusable(true);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_space &&
            key != GDK_KEY_KP_Space) {
          return false;
        }
        openURL();
        return true;
      },
      false);
  frame_.add_controller(keys);
  // A box takes the focus only when given it: the window's one control has it whenever the
  // window is the active one.
  property_is_active().signal_changed().connect([this] {
    if (is_active() && !frame_.has_focus()) frame_.grab_focus();
  });

  signal_realize().connect([this] { applyWindowHints(); }, true);
  signal_map().connect([this] { applyWindowHints(); }, true);
}

void WidgetWindow::showContent(WidgetContent content) {
  while (Gtk::Widget* child = content_.get_first_child()) content_.remove(*child);
  url_ = std::move(content.url);
  if (content.widget != nullptr) {
    content.widget->set_vexpand(true);
    content.widget->set_hexpand(true);
    content_.append(*content.widget);
  }
  // Read once, as the link's description, rather than once more part by part.
  AccessibleText::describe(frame_, get_title(), AccessibleText::textOf(content_));
  AccessibleText::decorative(content_);
}

Gtk::Widget& WidgetWindow::lendFrame() {
  if (frame_.get_parent() == this) unset_child();
  return frame_;
}

bool WidgetWindow::openURL() {
  if (!url_) return false;
  std::optional<URL> url = URL::parse(*url_);
  if (!url) return false;
  return Workspace::shared().openURL(*url);
}

void WidgetWindow::applyWindowHints() {
  auto surface = get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return;
  GdkDisplay* gdkDisplay = gdk_surface_get_display(surface->gobj());
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  const ::Window xid = gdk_x11_surface_get_xid(surface->gobj());

  const char* stateNames[] = {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
  Atom states[4];
  for (int i = 0; i < 4; ++i) states[i] = XInternAtom(display, stateNames[i], False);
  const Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
  const ::Window root = DefaultRootWindow(display);
  if (!get_mapped()) {
    XChangeProperty(display, xid, wmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 4);
  } else {
    // A mapped window asks the window manager for each state.
    for (Atom state : states) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = xid;
      event.xclient.message_type = wmState;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 1;  // add
      event.xclient.data.l[1] = static_cast<long>(state);
      event.xclient.data.l[3] = 1;  // from an application
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
  }
  // Every workspace.
  const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
  const unsigned long all = 0xFFFFFFFFul;
  XChangeProperty(display, xid, desktop, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&all), 1);
  applyPosition();
}

void WidgetWindow::moveTo(int x, int y) {
  if (placed_.x == x && placed_.y == y) return;
  placed_.x = x;
  placed_.y = y;
  applyPosition();
}

void WidgetWindow::applyPosition() {
  auto surface = get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface->gobj()));
  const ::Window xid = gdk_x11_surface_get_xid(surface->gobj());
  // The placed position, as the user's choice so the window manager keeps it. Places and
  // sizes are in the application's pixels (those of the work area they were arranged in); the
  // X server counts device pixels, GDK_SCALE times as many.
  const int scale = std::max(1, gdk_surface_get_scale_factor(surface->gobj()));
  XSizeHints hints{};
  const WidgetSize size = widgetSize(placed_.family);
  hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
  hints.x = placed_.x * scale;
  hints.y = placed_.y * scale;
  hints.min_width = hints.max_width = size.width * scale;
  hints.min_height = hints.max_height = size.height * scale;
  XSetWMNormalHints(display, xid, &hints);
  XMoveWindow(display, xid, placed_.x * scale, placed_.y * scale);
  XFlush(display);
}

}  // namespace nb
