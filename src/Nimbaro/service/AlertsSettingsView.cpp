/*
 * Builds the Notifications pane. The permission section's widgets are updated by showStatus from
 * the model's StatusRow. The categories section holds switches bound both ways to SettingsStore
 * settings. Allow and Request spawn the model's permission request, whose final refresh redraws
 * the section through changed. Each time the widget is mapped, a refresh task reads the status
 * again. The updating flag keeps a store-to-switch update from being written back to the store.
 * The master switch makes every category row sensitive or insensitive.
 */
#include "Nimbaro/service/AlertsSettingsView.hpp"

#include <gtkmm.h>

#include <vector>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/service/AlertsSettingsModel.hpp"
#include "Nimbaro/service/PaneStyle.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/SymbolImage.hpp"

namespace nb {

namespace {

// Holds a strong reference, so the model outlives the pane while the request is awaited.
Task<void> request(std::shared_ptr<AlertsSettingsModel> model) {
  co_await model->requestPermission();
}

// Holds only a weak reference; if the model is gone when the task runs, it does nothing.
Task<void> refresh(std::weak_ptr<AlertsSettingsModel> weak) {
  if (auto model = weak.lock()) model->refreshStatus();
  co_return;
}

}  // namespace

struct AlertsSettingsView::Impl {
  Impl(SettingsStore& s, UserNotificationCenter& c)
      : settings(s), model(std::make_shared<AlertsSettingsModel>(c)) {}

  SettingsStore& settings;
  // Shared with the tasks the pane starts, which may end after the pane is gone.
  std::shared_ptr<AlertsSettingsModel> model;
  SettingsFormView form;
  Gtk::Image* symbol = nullptr;
  Gtk::Label* statusText = nullptr;
  Gtk::Button* allow = nullptr;
  Gtk::Button* openSettings = nullptr;
  Gtk::Button* request = nullptr;
  Gtk::Label* cannotOpen = nullptr;
  std::vector<Gtk::Switch*> categorySwitches;
  std::vector<Subscription> subscriptions;
  TaskHandle refreshing;
  TaskHandle requesting;
  // True only while a subscription moves a switch, so that switch's handler does not store the
  // same value again.
  bool updating = false;

  void showStatus() {
    const AlertsSettingsModel::StatusRow row = AlertsSettingsModel::statusRow(
        model->authStatus(), AlertsSettingsModel::desktopSettingsKnown());
    symbol->set_from_icon_name(SymbolImage::iconNameOrFallback(row.symbol));
    // Removes all three colour classes before adding one, so repeated updates leave exactly the
    // current colour.
    for (const char* c : {"nb-bullish", "nb-bearish", "dim-label"}) symbol->remove_css_class(c);
    switch (row.color) {
      case AlertsSettingsModel::SymbolColor::bullish:
        symbol->add_css_class("nb-bullish");
        break;
      case AlertsSettingsModel::SymbolColor::bearish:
        symbol->add_css_class("nb-bearish");
        break;
      case AlertsSettingsModel::SymbolColor::secondary:
        symbol->add_css_class("dim-label");
        break;
    }
    statusText->set_text(row.text);
    allow->set_visible(row.showsAllow);
    setRowVisible(*openSettings, row.showsOpenSettings);
    setRowVisible(*request, row.showsRequest);
    // The caption belongs with the settings button. It is hidden along with the button; otherwise
    // it keeps whatever the last click set.
    if (!row.showsOpenSettings) setRowVisible(*cannotOpen, false);
  }

  // Keeps the subscription in subscriptions for as long as the Impl lives. For the master switch,
  // each new value also sets the sensitivity of every category switch's row.
  void bind(Gtk::Switch& toggle, SettingsStore::Setting<bool>& setting, bool isMaster) {
    subscriptions.push_back(setting.subscribe([this, &toggle, isMaster](bool on) {
      updating = true;
      toggle.set_active(on);
      updating = false;
      if (isMaster) {
        // The whole row, its title as much as its switch, greys out and stops taking input.
        for (Gtk::Switch* s : categorySwitches) {
          // Falls back to the switch itself when it has no parent.
          Gtk::Widget* row = s->get_parent();
          (row ? row : s)->set_sensitive(on);
        }
      }
    }));
  }
};

AlertsSettingsView::AlertsSettingsView(SettingsStore& settings)
    : AlertsSettingsView(settings, UserNotificationCenter::current()) {}

AlertsSettingsView::AlertsSettingsView(SettingsStore& settings, UserNotificationCenter& center)
    : impl_(std::make_unique<Impl>(settings, center)) {
  Impl& d = *impl_;
  SettingsFormView& form = d.form;
  installPaneColors();

  form.addSection(AlertsSettingsModel::permissionHeader);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_valign(Gtk::Align::CENTER);
  d.symbol = Gtk::make_managed<Gtk::Image>();
  // The status text beside it says what the symbol shows.
  AccessibleText::decorative(*d.symbol);
  d.statusText = Gtk::make_managed<Gtk::Label>();
  d.statusText->set_xalign(0);
  d.statusText->set_wrap(true);
  d.statusText->set_hexpand(true);
  // Clears any markup, then applies 12-point medium-weight text through Pango attributes;
  // PANGO_SCALE turns points into Pango units.
  d.statusText->set_markup("");
  auto attributes = Pango::AttrList();
  auto size = Pango::Attribute::create_attr_size(12 * PANGO_SCALE);
  auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
  attributes.insert(size);
  attributes.insert(weight);
  d.statusText->set_attributes(attributes);
  d.allow = Gtk::make_managed<Gtk::Button>(AlertsSettingsModel::allowTitle);
  d.allow->add_css_class("small-button");
  d.allow->set_valign(Gtk::Align::CENTER);
  // The desktop's own settings, below the row: they can silence Nimbaro by themselves.
  d.openSettings = Gtk::make_managed<Gtk::Button>(AlertsSettingsModel::openSettingsTitle);
  d.openSettings->add_css_class("small-button");
  d.openSettings->set_halign(Gtk::Align::START);
  // The tooltip names where the desktop keeps these settings.
  d.openSettings->set_tooltip_text(AlertsSettingsModel::desktopSettingsPlace());
  row->append(*d.symbol);
  row->append(*d.statusText);
  row->append(*d.allow);
  form.addWideRow(*row);
  form.addWideRow(*d.openSettings);
  d.cannotOpen = &form.addCaption(AlertsSettingsModel::cannotOpenSettings);
  // Hidden until an attempt to open the settings fails.
  setRowVisible(*d.cannotOpen, false);
  d.request = Gtk::make_managed<Gtk::Button>(AlertsSettingsModel::requestTitle);
  d.request->set_halign(Gtk::Align::START);
  form.addWideRow(*d.request);

  // Shows the caption only when opening the desktop's settings reports failure, and hides it again
  // after a later success.
  d.openSettings->signal_clicked().connect([&d] {
    // The status is read again the next time the pane is shown.
    setRowVisible(*d.cannotOpen, !AlertsSettingsModel::openSystemSettings());
  });
  // Request and Allow start the same task; each click stores its handle in requesting.
  d.request->signal_clicked().connect([&d] { d.requesting = spawn(request(d.model)); });
  d.allow->signal_clicked().connect([&d] { d.requesting = spawn(request(d.model)); });
  d.model->changed = [&d] { d.showStatus(); };

  form.addSection(AlertsSettingsModel::categoriesHeader);
  Gtk::Switch& master = form.addToggle(AlertsSettingsModel::masterTitle,
                                       settings.notificationsEnabled, [&d](bool on) {
                                         // Skips the write when the change came from the store's
                                         // own subscription.
                                         if (!d.updating) d.settings.notificationsEnabled = on;
                                       });
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
  form.addWideRow(*divider);
  // Must list settings in the same order as categoryLabels(), since the loop pairs them by index:
  // five settings for five labels.
  SettingsStore::Setting<bool>* switches[] = {&settings.alertsSignal, &settings.alertsPrice,
                                              &settings.alertsFiling, &settings.alertsNews,
                                              &settings.alertsVolumeSpike};
  const std::vector<std::string>& labels = AlertsSettingsModel::categoryLabels();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SettingsStore::Setting<bool>* setting = switches[i];
    Gtk::Switch& toggle = form.addToggle(labels[i], *setting, [&d, setting](bool on) {
      if (!d.updating) *setting = on;
    });
    d.categorySwitches.push_back(&toggle);
  }
  // Bound after the first loop has filled categorySwitches, so the master binding, made last,
  // reaches every category row.
  for (std::size_t i = 0; i < labels.size(); ++i)
    d.bind(*d.categorySwitches[i], *switches[i], false);
  d.bind(master, settings.notificationsEnabled, true);
  form.addCaption(AlertsSettingsModel::caption);

  // Draws the initial not-determined status before any refresh has run.
  d.showStatus();
  // Each showing reads the status again (after the first layout, like a task the pane starts).
  form.widget().signal_map().connect([&d] { d.refreshing = spawn(refresh(d.model)); });
}

// Clears changed first: a request or refresh task may still hold the model and would otherwise
// call showStatus on a destroyed Impl.
AlertsSettingsView::~AlertsSettingsView() {
  impl_->model->changed = nullptr;
  impl_->refreshing.cancel();
  impl_->requesting.cancel();
}

Gtk::Widget& AlertsSettingsView::widget() {
  return impl_->form.widget();
}

}  // namespace nb
