/*
 * Stores the process-wide window-tabbing choice in a file-static flag that starts true; the setter
 * and getter only write and read it.
 */
#include "platform/ui/Window.hpp"

namespace nb {

namespace {
bool gAllowsAutomaticWindowTabbing = true;
}  // namespace

void Window::setAllowsAutomaticWindowTabbing(bool allow) {
  gAllowsAutomaticWindowTabbing = allow;
}

bool Window::allowsAutomaticWindowTabbing() {
  return gAllowsAutomaticWindowTabbing;
}

}  // namespace nb
