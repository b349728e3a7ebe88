#include "platform/ui/AboutDialog.hpp"

#include <gtkmm.h>

#include <memory>

#include "platform/foundation/Bundle.hpp"

namespace nb {

void AboutDialog::show(const std::string& applicationName, Gtk::Window* parent) {
  // The open dialog, if any; it is let go once it has been closed.
  static std::shared_ptr<Gtk::AboutDialog> open;
  if (open) {
    open->present();
    return;
  }

  const Bundle& bundle = Bundle::main();
  auto dialog = std::make_shared<Gtk::AboutDialog>();
  dialog->set_program_name(applicationName);
  dialog->set_logo_icon_name(bundle.bundleIdentifier());
  const BuildSettings& settings = bundle.settings();
  std::string version = settings.shortVersion;
  // A short version "2.1" with build "345" reads "2.1 (345)"; with no build version it stays
  // "2.1".
  if (!settings.buildVersion.empty()) version += " (" + settings.buildVersion + ")";
  dialog->set_version(version);
  if (!settings.copyright.empty()) dialog->set_copyright(settings.copyright);
  if (parent) dialog->set_transient_for(*parent);
  if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
    app->add_window(*dialog);
  }
  dialog->set_hide_on_close(true);
  // The reset waits for idle so the last reference is not dropped while the dialog's own hide
  // signal is still being emitted.
  dialog->signal_hide().connect([] { Glib::signal_idle().connect_once([] { open.reset(); }); });
  open = dialog;
  dialog->present();
}

}  // namespace nb
