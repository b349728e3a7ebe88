/*
 * Builds the Ask NB settings pane with a form view and wires it to the settings store through the
 * model. The switch writes globalHotkeyEnabled. Subscriptions on that setting, on the key code and
 * modifiers, and on the hotkey's unavailable flag update the widgets: the switch, the shortcut
 * row's dimming, the reset button's sensitivity and which caption shows. Impl holds the model, the
 * widgets and the Subscription members together, and every callback captures Impl by reference.
 */
#include "Nimbaro/assistant/AskNBSettingsView.hpp"

#include <gtkmm.h>

#include <string>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "platform/ui/AccessibleText.hpp"

namespace nb {

namespace {

// asknb-shortcut-off dims the key labels while the hotkey is off; the launcher button gets a fixed
// orange with a lighter hover.
const char* kStyles =
    ".asknb-shortcut-key { font-size: 9pt; font-weight: 600; padding: 1px 6px; "
    "border-radius: 4px; border: 1px solid alpha(currentColor, 0.35); }\n"
    ".asknb-shortcut-off { opacity: 0.55; }\n"
    "button.asknb-launcher { background-image: none; background-color: #EA580C; color: white; "
    "font-weight: 600; padding: 6px 14px; }\n"
    "button.asknb-launcher:hover { background-color: #F26B22; }\n";

}  // namespace

struct AskNBSettingsView::Impl {
  Impl(SettingsStore& s, AskNBSettingsModel::Hotkey hotkey, AskNBPanelController* launcher)
      : model(s, std::move(hotkey), launcher) {}

  AskNBSettingsModel model;
  SettingsFormView form;
  Gtk::Switch* toggle = nullptr;
  Gtk::Box* shortcutRow = nullptr;
  Gtk::Button* reset = nullptr;
  // Set while a store value is pushed into the switch, so the switch's callback does not write
  // that same value back.
  bool updating = false;
  Subscription enabledChanges;
  Subscription keyCodeChanges;
  Subscription modifierChanges;
  Gtk::Label* caption = nullptr;
  Gtk::Label* unavailableNote = nullptr;
  Subscription unavailableChanges;

  // Reset is enabled only when the stored combination differs from the default; key code 49 with
  // modifiers 768 leaves it greyed out.
  void showResetState() { reset->set_sensitive(!model.isDefaultHotkey()); }
};

AskNBSettingsView::AskNBSettingsView(SettingsStore& settings, AskNBSettingsModel::Hotkey hotkey,
                                     AskNBPanelController* launcher)
    : impl_(std::make_unique<Impl>(settings, std::move(hotkey), launcher)) {
  Impl& d = *impl_;
  views::installStyles(kStyles);
  SettingsFormView& form = d.form;

  form.addSection(std::string(AskNBSettingsModel::hotkeySection));
  // The switch starts at the stored value; the subscription below sets it again on its first
  // delivery.
  d.toggle = &form.addToggle(std::string(AskNBSettingsModel::toggleTitle),
                             settings.globalHotkeyEnabled.get(), [&d](bool on) {
                               if (!d.updating) d.model.settings.globalHotkeyEnabled = on;
                             });

  // The row always shows the default combination, in the keys really pressed here.
  d.shortcutRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  for (const char* key : {"Shift", "Ctrl", "Space"}) {
    auto* label = Gtk::make_managed<Gtk::Label>(key);
    label->add_css_class("asknb-shortcut-key");
    d.shortcutRow->append(*label);
  }
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  d.shortcutRow->append(*spacer);
  d.reset = Gtk::make_managed<Gtk::Button>(std::string(AskNBSettingsModel::resetTitle));
  d.reset->add_css_class("small-button");
  d.reset->set_valign(Gtk::Align::CENTER);
  // Reset only writes the store; the key code and modifier subscriptions then refresh the button's
  // state.
  d.reset->signal_clicked().connect([&d] { d.model.resetHotkey(); });
  d.shortcutRow->append(*d.reset);
  form.addWideRow(*d.shortcutRow);
  d.caption = &form.addCaption(std::string(AskNBSettingsModel::hotkeyCaption));
  d.unavailableNote = &form.addCaption(std::string(AskNBSettingsModel::hotkeyUnavailableNote));
  // Both captions are added; the unavailable subscription below shows one of them. The note is
  // selectable so the command in it can be copied.
  d.unavailableNote->set_selectable(true);

  form.addSection(std::string(AskNBSettingsModel::trySection));
  auto* launcherButton = Gtk::make_managed<Gtk::Button>();
  launcherButton->add_css_class("asknb-launcher");
  auto* launcherLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  auto* sparkles = Gtk::make_managed<Gtk::Image>();
  views::setSymbol(*sparkles, "sparkles", 14);
  launcherLabel->append(*sparkles);
  launcherLabel->append(
      *Gtk::make_managed<Gtk::Label>(std::string(AskNBSettingsModel::launcherTitle)));
  launcherButton->set_child(*launcherLabel);
  AccessibleText::symbolAndText(*launcherButton);
  launcherButton->set_halign(Gtk::Align::START);
  // Calls the toggle rule, so pressing it while the panel is shown hides the panel.
  launcherButton->signal_clicked().connect([&d] { d.model.toggleLauncher(); });
  form.addWideRow(*launcherButton);

  form.addSection(std::string(AskNBSettingsModel::notesSection));
  form.addCaption(std::string(AskNBSettingsModel::layoutNote));
  form.addCaption(std::string(AskNBSettingsModel::budgetNote));

  // The switch, the row's colour and the hotkey follow the setting, whoever writes it.
  d.enabledChanges = settings.globalHotkeyEnabled.subscribe([&d, first = true](bool on) mutable {
    d.updating = true;
    d.toggle->set_active(on);
    d.updating = false;
    views::setClass(*d.shortcutRow, "asknb-shortcut-off", !on);
    if (!first) d.model.applyHotkeyEnabled(on);
    first = false;
  });
  // Where the desktop gives no system-wide key, the pane says so instead of promising one.
  d.unavailableChanges = d.model.hotkeyUnavailable().subscribe([&d](bool unavailable) {
    d.caption->set_visible(!unavailable);
    d.unavailableNote->set_visible(unavailable);
  });
  // A change to either half of the combination refreshes the reset button.
  d.keyCodeChanges =
      settings.globalHotkeyKeyCode.subscribe([&d](std::int64_t) { d.showResetState(); });
  d.modifierChanges =
      settings.globalHotkeyModifiers.subscribe([&d](std::int64_t) { d.showResetState(); });
}

AskNBSettingsView::~AskNBSettingsView() = default;

Gtk::Widget& AskNBSettingsView::widget() {
  return impl_->form.widget();
}

}  // namespace nb
