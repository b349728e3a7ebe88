#include "platform/ui/ModalDialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/application.h>

#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

#include <memory>
#include <utility>

namespace nb {

namespace {

void show(std::shared_ptr<Gtk::Dialog> dialog, std::function<void(int)> answered) {
  Gtk::Dialog* shown = dialog.get();
  shown->signal_response().connect(
      [dialog = std::move(dialog), answered = std::move(answered)](int response) mutable {
        if (!dialog) return;  // answered already
        ModalDialog::handBackKeyboard(*dialog);
        dialog->hide();
        if (answered) std::exchange(answered, nullptr)(response);
        Glib::signal_idle().connect_once([keep = std::move(dialog)]() mutable { keep.reset(); });
      });
  // The button Enter chooses looks like it, as on this desktop's dialogs.
  if (Gtk::Widget* chosenByEnter = shown->get_default_widget()) {
    chosenByEnter->add_css_class("suggested-action");
  }
  shown->show();
}

}  // namespace

void ModalDialog::present(std::shared_ptr<Gtk::Dialog> dialog, std::function<void(int)> answered,
                          Owner owner) {
  auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
  Gtk::Window* active = app ? app->get_active_window() : nullptr;
  Gtk::Window* parent = active;
  bool modal = false;
  if (owner == Owner::windowInUse) {
    if (active && active->get_visible() && active->is_active()) {
      modal = true;
    } else if (Application* application = Application::current()) {
      const std::shared_ptr<Window> main = application->currentMainWindow();
      if (auto* mainWindow = dynamic_cast<Gtk::Window*>(main.get())) {
        parent = mainWindow;
        modal = true;
      }
    }
  }
  if (parent) dialog->set_transient_for(*parent);
  if (modal) dialog->set_modal(true);
  if (app) app->add_window(*dialog);
  AccessibleText::dialog(*dialog);
  show(std::move(dialog), std::move(answered));
}

void ModalDialog::handBackKeyboard(Gtk::Window& dialog) {
  Gtk::Window* parent = dialog.get_transient_for();
  if (!parent || !parent->get_visible()) return;
  auto from = dialog.get_surface();
  auto to = parent->get_surface();
  if (from && to && GDK_IS_X11_SURFACE(from->gobj()) && GDK_IS_X11_SURFACE(to->gobj())) {
    // The focus moves at once, ahead of the dialog's unmapping: when the window manager sees
    // the dialog go, the dialog no longer has the focus and nothing is passed on. A client
    // may move the focus between its own windows while it has it.
    Display* display = GDK_SURFACE_XDISPLAY(to->gobj());
    XSetInputFocus(display, GDK_SURFACE_XID(to->gobj()), RevertToParent, CurrentTime);
    XFlush(display);
    return;
  }
  parent->present();
}

}  // namespace nb
