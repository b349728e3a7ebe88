/*
 * Opens an X connection of its own, creates and maps a plain window with the given name, position,
 * size and input hint, then polls clientList until the window manager lists the window, for up to
 * 20 seconds. Problems are reported as non-fatal test failures, not exceptions, so the object is
 * still built and window() may then be 0. The connection lives in Impl; the destructor closes it,
 * and the server destroys the window along with it.
 */
#include "support/OtherClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace nb::test {

struct OtherClient::Impl {
  Display* display = nullptr;
  ::Window window = 0;
};

OtherClient::OtherClient(const std::string& name, ScreenPoint at, int width, int height,
                         Focus focus)
    : impl_(std::make_unique<Impl>()) {
  Display* d = XOpenDisplay(nullptr);
  impl_->display = d;
  if (!d) {
    ADD_FAILURE() << "no X display for the other client";
    return;
  }
  const int screen = DefaultScreen(d);
  ::Window w = XCreateSimpleWindow(d, RootWindow(d, screen), at.x, at.y, width, height, 0,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
  impl_->window = w;
  XStoreName(d, w, name.c_str());
  // Both the old WM_NAME and the UTF-8 _NET_WM_NAME are set, so names beyond Latin-1 show as
  // given.
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = focus == Focus::takes ? True : False;
  XSetWMHints(d, w, &hints);
  // Where it was asked to be, not where the window manager would put it.
  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = at.x;
  size.y = at.y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(d, w, &size);
  XMapWindow(d, w);
  // The map request is sent and processed before the polling starts.
  XSync(d, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto clients = clientList();
    if (std::find(clients.begin(), clients.end(), w) != clients.end()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the window manager did not take " << name;
}

OtherClient::~OtherClient() {
  if (impl_->display) XCloseDisplay(impl_->display);
}

XWindowId OtherClient::window() const {
  return impl_->window;
}

}  // namespace nb::test
