#pragma once

#include <gtkmm/dialog.h>

#include <functional>
#include <memory>

namespace nb {

// Shows a dialog of the application over its active window and hands its first response to
// `answered`, once, giving the keyboard back to that window; Escape and the window's close button
// arrive as a delete response. The dialog keeps itself alive until it has answered and is released
// on the next idle turn, after GTK has finished delivering the response.
class ModalDialog {
 public:
  ModalDialog() = delete;

  // Which window a dialog stands over.
  enum class Owner {
    // The application's active window, when it has one; the dialog is not modal.
    activeWindow,
    // The window the user works in, for which the dialog is modal: it stays in front of that
    // window (the window manager keeps it there) and the window takes no input while it is
    // open. That is the application's window that has the keyboard (the assistant's panel,
    // say), else its main window, which at a launch is not active yet; with neither, the
    // dialog stands as for `activeWindow`.
    windowInUse,
  };

  static void present(std::shared_ptr<Gtk::Dialog> dialog, std::function<void(int)> answered,
                      Owner owner = Owner::activeWindow);

  // Gives the keyboard from `dialog`, which has it, to the shown window it stands over, before
  // the dialog goes: a window manager left to choose when the dialog goes may give it to
  // another window (it passes over floating panels).
  static void handBackKeyboard(Gtk::Window& dialog);
};

}  // namespace nb
