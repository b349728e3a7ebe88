/*
 * Reads a private X connection on GLib's default main loop through a custom GSource that polls the
 * connection's socket and also looks at Xlib's own queue. On each dispatch every queued event is
 * handed to the handler. Impl owns both the display and the source; open makes the display, the
 * constructor wires the source, and the destructor detaches the source before closing the display.
 */
#include "platform/ui/XDisplayConnection.hpp"

#include <X11/Xlib.h>
#include <glib.h>

namespace nb {

struct XDisplayConnection::Impl {
  // The GSource header must come first: GLib allocates sizeof(Source) and the callbacks cast the
  // GSource* back to Source*.
  struct Source {
    GSource base;
    Impl* impl;
    GPollFD fd;
  };

  Display* display = nullptr;
  GSource* source = nullptr;
  EventHandler handler;

  // The source goes first, so no callback can reach a display that is already closed.
  ~Impl() {
    if (source) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    if (display) XCloseDisplay(display);
  }

  void dispatchEvents() {
    // Drains the whole queue, since events Xlib has buffered would bring no further socket
    // activity to wake the loop.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (handler) handler(event);
    }
  }

  // Events Xlib has already read from the socket wait in its queue, where poll does not see
  // them: the source is ready whenever that queue holds any.
  static gboolean prepare(GSource* base, gint* timeout) {
    *timeout = -1;
    // With a timeout of -1 the loop blocks on the socket alone; a non-empty queue makes the source
    // ready without polling.
    return XPending(reinterpret_cast<Source*>(base)->impl->display) > 0;
  }
  static gboolean check(GSource* base) {
    auto* s = reinterpret_cast<Source*>(base);
    // After polling, ready when the socket became readable or Xlib already holds events.
    return (s->fd.revents & G_IO_IN) || XPending(s->impl->display) > 0;
  }
  static gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(base)->impl->dispatchEvents();
    // Keeps the source attached for the life of the connection.
    return G_SOURCE_CONTINUE;
  }
  // No finalize callback: Impl's destructor releases the source and display.
  static inline GSourceFuncs funcs{&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
};

XDisplayConnection::XDisplayConnection(Opened, Display* display, EventHandler handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->display = display;
  impl_->handler = std::move(handler);
  // The size asked for holds the impl pointer and the poll descriptor after the GSource header.
  GSource* source = g_source_new(&Impl::funcs, sizeof(Impl::Source));
  auto* s = reinterpret_cast<Impl::Source*>(source);
  s->impl = impl_.get();
  s->fd.fd = ConnectionNumber(display);
  s->fd.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
  s->fd.revents = 0;
  g_source_add_poll(source, &s->fd);
  // Null attaches to the default main context, the one the application's main loop runs.
  g_source_attach(source, nullptr);
  impl_->source = source;
}

XDisplayConnection::~XDisplayConnection() = default;

std::unique_ptr<XDisplayConnection> XDisplayConnection::open(const std::string& name,
                                                             EventHandler handler) {
  // An empty name passes null, which makes Xlib use DISPLAY.
  Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!d) return nullptr;
  return std::make_unique<XDisplayConnection>(Opened{}, d, std::move(handler));
}

Display* XDisplayConnection::display() const {
  return impl_->display;
}

}  // namespace nb
