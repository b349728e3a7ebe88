/*
 * Builds the General pane as a settings form: a linked row of toggle buttons for the theme, a
 * drop-down for the default tab and a switch for session restore. User edits write into the
 * SettingsStore, and subscriptions on the store redraw the controls, with the shared updating flag
 * keeping those redraws from writing back. The theme is also applied to the whole application when
 * it changes and each time the pane is mapped.
 */
#include "Nimbaro/shell/GeneralSettingsView.hpp"

#include <gtkmm.h>

#include <vector>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/shell/GeneralSettingsModel.hpp"
#include "platform/ui/Theme.hpp"

namespace nb {

// Holds the form, raw pointers to its managed widgets and the store subscriptions, so all of them
// live as long as the view.
struct GeneralSettingsView::Impl {
  explicit Impl(SettingsStore& s) : settings(s) {}

  SettingsStore& settings;
  SettingsFormView form;
  std::vector<std::pair<SettingsStore::AppearanceMode, Gtk::ToggleButton*>> segments;
  std::vector<SettingsStore::DefaultTab> tabs;
  Gtk::DropDown* defaultTab = nullptr;
  Gtk::Switch* restore = nullptr;
  // Set only while code moves a control to match the store; the change handlers return early while
  // it is set.
  bool updating = false;
  Subscription appearanceChanges;
  Subscription defaultTabChanges;
  Subscription restoreChanges;

  void showAppearance(SettingsStore::AppearanceMode mode) {
    updating = true;
    for (auto& [m, button] : segments) button->set_active(m == mode);
    updating = false;
  }
};

GeneralSettingsView::GeneralSettingsView(SettingsStore& settings)
    : impl_(std::make_unique<Impl>(settings)) {
  Impl& d = *impl_;
  SettingsFormView& form = d.form;

  form.addSection(GeneralSettingsModel::appearanceHeader);
  auto* segmented = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  segmented->add_css_class("linked");
  Gtk::ToggleButton* first = nullptr;
  for (const GeneralSettingsModel::ThemeSegment& s : GeneralSettingsModel::themeSegments()) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>(std::string(s.label));
    if (first) {
      // Joining every button to the first makes them one group in which only one button is active
      // at a time.
      button->set_group(*first);
    } else {
      first = button;
    }
    const SettingsStore::AppearanceMode mode = s.mode;
    button->signal_toggled().connect([&d, button, mode] {
      // Toggled also fires for the button being switched off, so only the newly active one writes
      // its mode.
      if (d.updating || !button->get_active()) return;
      d.settings.appearance = mode;
    });
    segmented->append(*button);
    d.segments.emplace_back(mode, button);
  }
  form.addRow(GeneralSettingsModel::themeTitle, *segmented);

  form.addSection(GeneralSettingsModel::startupHeader);
  std::vector<Glib::ustring> titles;
  for (const GeneralSettingsModel::DefaultTabRow& row : GeneralSettingsModel::defaultTabRows()) {
    titles.emplace_back(std::string(row.title));
    d.tabs.push_back(row.tab);
  }
  d.defaultTab = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
  d.defaultTab->property_selected().signal_changed().connect([&d] {
    // The index counts into tabs, which is filled in the same order as the titles; an index past
    // its end, as with no selection, writes nothing.
    const guint i = d.defaultTab->get_selected();
    if (d.updating || i >= d.tabs.size()) return;
    d.settings.defaultTab = d.tabs[i];
  });
  form.addRow(GeneralSettingsModel::defaultTabTitle, *d.defaultTab);
  d.restore = &form.addToggle(GeneralSettingsModel::restoreTitle, settings.restoreLastSession,
                              [&d](bool on) {
                                if (!d.updating) d.settings.restoreLastSession = on;
                              });
  form.addCaption(GeneralSettingsModel::restoreCaption);

  // The pane redraws from the store, whoever writes it; a theme change is applied at once.
  d.showAppearance(settings.appearance);
  d.appearanceChanges = settings.appearance.onChange([&d](SettingsStore::AppearanceMode mode) {
    d.showAppearance(mode);
    applyAppearance(mode);
  });
  // Selects the row whose tab equals the stored one; a tab with no row leaves the selection as it
  // is.
  d.defaultTabChanges = settings.defaultTab.subscribe([&d](SettingsStore::DefaultTab tab) {
    for (std::size_t i = 0; i < d.tabs.size(); ++i) {
      if (d.tabs[i] == tab) {
        d.updating = true;
        d.defaultTab->set_selected(static_cast<guint>(i));
        d.updating = false;
      }
    }
  });
  d.restoreChanges = settings.restoreLastSession.subscribe([&d](bool on) {
    d.updating = true;
    d.restore->set_active(on);
    d.updating = false;
  });

  // Every time the pane comes up, the stored theme is applied again.
  form.widget().signal_map().connect([&d] { applyAppearance(d.settings.appearance); });
}

GeneralSettingsView::~GeneralSettingsView() = default;

Gtk::Widget& GeneralSettingsView::widget() {
  return impl_->form.widget();
}

void GeneralSettingsView::applyAppearance(SettingsStore::AppearanceMode mode) {
  Theme::setApplicationAppearance(GeneralSettingsModel::appearanceFor(mode));
}

}  // namespace nb
