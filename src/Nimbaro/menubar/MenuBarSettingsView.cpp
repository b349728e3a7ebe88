/*
 * Builds the Tray pane as a form with three switches and an interval drop-down, each writing its
 * setting when the user changes it. Subscriptions on the same settings push stored values back
 * into the controls, whoever wrote them. The updating flag is raised around those pushes so the
 * controls' change handlers do not write the value straight back to the store. Impl owns the
 * subscriptions, and they end with the view.
 */
#include "Nimbaro/menubar/MenuBarSettingsView.hpp"

#include <gtkmm.h>

#include <vector>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/menubar/MenuBarSettingsModel.hpp"

namespace nb {

struct MenuBarSettingsView::Impl {
  explicit Impl(SettingsStore& s) : settings(s) {}

  SettingsStore& settings;
  SettingsFormView form;
  Gtk::Switch* enabled = nullptr;
  Gtk::Switch* signals = nullptr;
  Gtk::Switch* watchlist = nullptr;
  Gtk::DropDown* interval = nullptr;
  // Set only while a subscription moves a control; every change handler skips writing the store
  // while it is set.
  bool updating = false;
  std::vector<Subscription> changes;

  void follow(SettingsStore::Setting<bool>& setting, Gtk::Switch* control) {
    changes.push_back(setting.subscribe([this, control](const bool& on) {
      updating = true;
      control->set_active(on);
      updating = false;
    }));
  }
};

MenuBarSettingsView::MenuBarSettingsView(SettingsStore& settings)
    : impl_(std::make_unique<Impl>(settings)) {
  // The handlers capture d by reference; Impl lives on the heap behind impl_, so its address stays
  // fixed for the view's life.
  Impl& d = *impl_;
  using M = MenuBarSettingsModel;
  SettingsFormView& form = d.form;

  form.addSection(M::itemHeader);
  d.enabled = &form.addToggle(M::enabledTitle, settings.menuBarEnabled, [&d](bool on) {
    if (!d.updating) d.settings.menuBarEnabled = on;
  });
  form.addCaption(M::enabledCaption);

  form.addSection(M::contentsHeader);
  d.signals = &form.addToggle(M::signalsTitle, settings.menuBarShowSignals, [&d](bool on) {
    if (!d.updating) d.settings.menuBarShowSignals = on;
  });
  d.watchlist = &form.addToggle(M::watchlistTitle, settings.menuBarShowWatchlist, [&d](bool on) {
    if (!d.updating) d.settings.menuBarShowWatchlist = on;
  });

  form.addSection(M::cadenceHeader);
  std::vector<Glib::ustring> titles;
  for (const M::Interval& i : M::intervals()) titles.emplace_back(i.title);
  d.interval = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
  d.interval->property_selected().signal_changed().connect([&d] {
    const guint i = d.interval->get_selected();
    // Ignores changes made by the subscription below, and positions past the list such as
    // GTK_INVALID_LIST_POSITION, which an empty selection reports.
    if (d.updating || i >= M::intervals().size()) return;
    d.settings.menuBarPollSecondsOverride = M::intervals()[i].seconds;
  });
  form.addRow(M::intervalTitle, *d.interval);
  form.addCaption(M::cadenceCaption);

  d.follow(settings.menuBarEnabled, d.enabled);
  d.follow(settings.menuBarShowSignals, d.signals);
  d.follow(settings.menuBarShowWatchlist, d.watchlist);
  // The watchlist switch only means something while the item is there.
  d.changes.push_back(
      settings.menuBarEnabled.subscribe([&d](const bool& on) { d.watchlist->set_sensitive(on); }));
  d.changes.push_back(settings.menuBarPollSecondsOverride.subscribe([&d](const std::int64_t& s) {
    d.updating = true;
    // A value no row offers (written by other means) selects no row.
    const auto index = M::intervalIndex(s);
    // A stored 60 selects row 2; a stored 45 clears the selection.
    d.interval->set_selected(index ? static_cast<guint>(*index) : GTK_INVALID_LIST_POSITION);
    d.updating = false;
  }));
}

MenuBarSettingsView::~MenuBarSettingsView() = default;

Gtk::Widget& MenuBarSettingsView::widget() {
  return impl_->form.widget();
}

}  // namespace nb
