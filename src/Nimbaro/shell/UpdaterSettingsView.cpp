/*
 * Builds the Updates pane on a SettingsFormView with three sections: two switches and the schedule
 * caption, an accent-coloured check button with its caption, and the version and last-check
 * values. Each switch handler first changes the UpdaterSettingsModel, then calls refresh(), which
 * decides which controls can be used and reads the status texts again. refresh() also runs once
 * after building and each time the form is mapped. All state sits in a heap Impl whose address the
 * handlers capture.
 */
#include "Nimbaro/shell/UpdaterSettingsView.hpp"

#include <gtkmm.h>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shell/UpdaterSettingsModel.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/updater/Updater.hpp"

namespace nb {

namespace {

// Scales r, g and b from 0–1 to 0–255 and rounds them, while alpha stays fractional. (1, 0.5, 0,
// 1) gives "rgba(255,128,0,1.000000)".
std::string cssColor(const Color& c) {
  auto channel = [](double v) { return std::to_string(static_cast<int>(v * 255.0 + 0.5)); };
  return "rgba(" + channel(c.r) + "," + channel(c.g) + "," + channel(c.b) + "," +
         std::to_string(c.a) + ")";
}

}  // namespace

// The widget pointers are set by the constructor before the first refresh(), which uses them
// without checks, so refresh must not run earlier.
struct UpdaterSettingsView::Impl {
  Impl(Updater& u, bool checks, bool downloads) : model(u, checks, downloads) {}

  UpdaterSettingsModel model;
  SettingsFormView form;
  Gtk::Switch* checkToggle = nullptr;
  Gtk::Switch* downloadToggle = nullptr;
  Gtk::Button* checkButton = nullptr;
  Gtk::Label* version = nullptr;
  Gtk::Label* lastChecked = nullptr;

  void refresh() {
    // Without the in-app updater nothing here can be used; the caption says why.
    const bool inApp = UpdaterSettingsModel::inAppUpdates();
    checkToggle->set_sensitive(inApp);
    // The download switch also greys out while automatic checks are off; calling refresh after
    // each toggle keeps it in step with the check switch.
    downloadToggle->set_sensitive(inApp && model.downloadToggleEnabled());
    checkButton->set_sensitive(inApp);
    version->set_text(UpdaterSettingsModel::versionString(BundleInfo::main()));
    lastChecked->set_text(model.lastCheckedText());
  }
};

UpdaterSettingsView::UpdaterSettingsView(Updater& updater, bool automaticallyChecksForUpdates,
                                         bool automaticallyDownloadsUpdates)
    : impl_(std::make_unique<Impl>(updater, automaticallyChecksForUpdates,
                                   automaticallyDownloadsUpdates)) {
  // The Impl keeps one address for the view's life, which the handlers below rely on by capturing
  // it by reference.
  Impl& d = *impl_;
  SettingsFormView& form = d.form;
  const BundleInfo info = BundleInfo::main();

  form.addSection("Automatic Updates");
  d.checkToggle = &form.addToggle("Automatically check for updates",
                                  d.model.automaticallyChecksForUpdates(), [&d](bool on) {
                                    d.model.setAutomaticallyChecksForUpdates(on);
                                    d.refresh();
                                  });
  d.downloadToggle = &form.addToggle("Automatically download updates",
                                     d.model.automaticallyDownloadsUpdates(), [&d](bool on) {
                                       d.model.setAutomaticallyDownloadsUpdates(on);
                                       d.refresh();
                                     });
  form.addCaption(UpdaterSettingsModel::scheduleCaption(info));

  form.addSection("Manual Check");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  content->set_valign(Gtk::Align::CENTER);
  content->append(*Gtk::make_managed<Gtk::Image>(
      Gio::ThemedIcon::create(SymbolImage::iconNameOrFallback("arrow.triangle.2.circlepath"))));
  content->append(*Gtk::make_managed<Gtk::Label>("Check for Updates Now"));
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_child(*content);
  AccessibleText::symbolAndText(*button);
  button->set_halign(Gtk::Align::START);
  button->add_css_class("suggested-action");
  button->add_css_class("nb-accent-button");
  // The accent style is installed on the display once per process. With no default display the
  // flag stays false, and a later pane tries again.
  static bool accentStyled = false;
  if (!accentStyled) {
    if (const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default()) {
      auto css = Gtk::CssProvider::create();
      css->load_from_data("button.nb-accent-button { background: " + cssColor(Palette::accent()) +
                          "; color: white; }"
                          // Greyed like any other button where it cannot be used (a package's
                          // build without the in-app updater).
                          "button.nb-accent-button:disabled { opacity: 0.45; }");
      Gtk::StyleContext::add_provider_for_display(display, css,
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      accentStyled = true;
    }
  }
  // The click goes through the model, which ignores it in a build without the in-app updater.
  button->signal_clicked().connect([&d] { d.model.checkForUpdates(); });
  d.checkButton = button;
  form.addWideRow(*button);
  form.addCaption(UpdaterSettingsModel::manualCheckCaptionPangoMarkup(), true);

  form.addSection("Status");
  // Both values start empty and the refresh call below fills them.
  d.version = &form.addValue("Current version", "");
  d.lastChecked = &form.addValue("Last checked", "");
  d.refresh();
  // A check that finished while the pane was away shows when it comes up again.
  form.widget().signal_map().connect([&d] { d.refresh(); });
}

UpdaterSettingsView::~UpdaterSettingsView() = default;

Gtk::Widget& UpdaterSettingsView::widget() {
  return impl_->form.widget();
}

// These static helpers read the main bundle's info and pass it to the model's helpers.
std::string UpdaterSettingsView::versionString() {
  return UpdaterSettingsModel::versionString(BundleInfo::main());
}

std::string UpdaterSettingsView::lastCheckedText() const {
  return impl_->model.lastCheckedText();
}

std::string UpdaterSettingsView::feedDescription() {
  return UpdaterSettingsModel::feedDescription(BundleInfo::main());
}

}  // namespace nb
