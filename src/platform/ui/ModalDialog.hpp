#pragma once

#include <gtkmm/dialog.h>

#include <functional>
#include <memory>

namespace nb {

// Shows a dialog of the application over its active window and hands its first response to
// `answered`, once; Escape and the window's close button arrive as a delete response. The
// dialog keeps itself alive until it has answered and is released on the next idle turn, after
// GTK has finished delivering the response.
class ModalDialog {
 public:
  ModalDialog() = delete;

  static void present(std::shared_ptr<Gtk::Dialog> dialog, std::function<void(int)> answered);
};

}  // namespace nb
