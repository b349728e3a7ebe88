/*
 * Builds and drives the application's status-area item. scene() hands the application a factory
 * that, when installed, makes the controller over the shared settings and poller with a new status
 * item and its three-entry menu. The constructor registers the controller as current, routes
 * clicks to the popover toggle, redraws the item on each published portfolio snapshot, and inserts
 * or removes the item as the menu-bar setting changes. Availability reports track whether the item
 * was shown, so losing the tray can quit an application that has no window left. The static
 * helpers turn a snapshot into a label, then into the item's appearance.
 */
#include "Nimbaro/menubar/MenuBarController.hpp"

#include <atomic>
#include <cstdio>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/MenuBarPopoverWindow.hpp"
#include "Nimbaro/menubar/MenuBarView.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NumberFormatting.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ProgramIcons.hpp"

namespace nb {

namespace {

// The controller current() returns. The destructor clears it only while it still points at that
// instance, so an older controller going away leaves a newer one in place.
MenuBarController* gCurrent = nullptr;
// Logged once per process, however often the tray goes away.
std::atomic<bool> gUnavailableLogged{false};

}  // namespace

MenuBarController* MenuBarController::current() {
  return gCurrent;
}

MenuBarExtraScene MenuBarController::scene() {
  MenuBarExtraScene scene;
  scene.models = std::make_tuple(&SettingsStore::shared(), &MenuBarPoller::shared());
  // The returned shared_ptr<void> owns the controller; releasing it runs the destructor, which
  // unhooks the item's callbacks.
  scene.install = []() -> std::shared_ptr<void> {
    auto controller = std::make_shared<MenuBarController>(
        SettingsStore::shared(), MenuBarPoller::shared(),
        std::make_unique<StatusItem>(Bundle::main().bundleIdentifier()),
        [](int x, int y, const std::optional<std::string>& token) {
          MenuBarPopoverWindow::toggle(x, y, token);
        });
    // A menu pick toggles the glance at position 0,0 and without an activation token, unlike a
    // click on the item, which passes its own position and token.
    controller->item().setMenu(menuEntries([] { MenuBarPopoverWindow::toggle(0, 0); },
                                           [] { MenuBarView::openDashboard(); },
                                           [] { MenuBarView::toggleAskPanel(); }));
    return controller;
  };
  return scene;
}

MenuBarController::MenuBarController(SettingsStore& settings, MenuBarPoller& poller,
                                     std::unique_ptr<StatusItem> item, PopoverToggle togglePopover)
    : settings_(settings),
      poller_(poller),
      item_(std::move(item)),
      togglePopover_(std::move(togglePopover)) {
  gCurrent = this;
  item_->onActivate = [this](const StatusItem::Activation& click) {
    if (togglePopover_) togglePopover_(click.x, click.y, click.activationToken);
  };
  item_->onAvailabilityChanged = [this](StatusItem::Availability a) { availabilityChanged(a); };
  subscriptions_.push_back(poller_.snapshot.subscribe([this](const PortfolioSnapshot& snapshot) {
    item_->setAppearance(appearance(menuBarLabel(snapshot)));
  }));
  // Switching off also forgets that the item was shown, so a tray loss reported while the setting
  // is off never counts as losing the way back and never quits.
  subscriptions_.push_back(settings_.menuBarEnabled.subscribe([this](const bool& enabled) {
    item_->setInserted(enabled);
    if (!enabled) wasVisible_ = false;
  }));
}

MenuBarController::~MenuBarController() {
  // Subscriptions and the item's callbacks all capture this; they are dropped first so none of
  // them runs on a half-destroyed controller.
  subscriptions_.clear();
  item_->onActivate = nullptr;
  item_->onAvailabilityChanged = nullptr;
  if (gCurrent == this) gCurrent = nullptr;
}

void MenuBarController::availabilityChanged(StatusItem::Availability availability) {
  using A = StatusItem::Availability;
  if (availability == A::shown) {
    wasVisible_ = true;
    return;
  }
  // Pending changes nothing; any other availability means the tray is gone.
  if (availability == A::pending) return;
  // A desktop without a tray is expected (plain GNOME): a notice, not an error.
  if (!gUnavailableLogged.exchange(true)) Log::menuBar().notice("%s", unavailableMessage);
  // The tray went away while the item was the only way back to a window-less application:
  // the quit rule now counts the menu bar as off.
  const bool lost = std::exchange(wasVisible_, false);
  Application* app = Application::current();
  if (lost && app && app->windows().empty()) app->quit();
}

std::vector<StatusItem::MenuEntry> MenuBarController::menuEntries(
    std::function<void()> openGlance, std::function<void()> openDashboard,
    std::function<void()> askNB) {
  return {{std::string(openGlanceTitle), std::move(openGlance)},
          {"Open Dashboard", std::move(openDashboard)},
          {"Ask NB", std::move(askNB)}};
}

MenuBarController::Label MenuBarController::menuBarLabel(const PortfolioSnapshot& snapshot) {
  Label label;
  // Written as !(x > 0) so zero, negative and NaN totals all keep the default label: the chart
  // symbol, no text, the accent colour.
  if (!(snapshot.totalValue > 0)) {
    label.color = Palette::accent();
    return label;
  }
  const double r = snapshot.totalReturn;
  label.chartSymbol = false;
  label.pointsDown = r < 0;
  label.text = labelPercentText(r);
  // The colour has a dead zone of 0.001 around zero: a return of 0.0005 is neutral, with an upward
  // triangle and "+0.0%".
  label.color = r > 0.001    ? Palette::bullish()
                : r < -0.001 ? Palette::bearish()
                             : Palette::neutral();
  return label;
}

std::string MenuBarController::labelPercentText(double value) {
  // Only values of 0 and more get an explicit "+"; 3.46 gives "+3.5%".
  return (value >= 0 ? "+" : "") + NumberFormatting::fixed(value, 1) + "%";
}

StatusItem::Appearance MenuBarController::appearance(const Label& label) {
  StatusItem::Appearance a;
  a.iconName = Bundle::main().bundleIdentifier();
  // Run from the build folder the icon is only next to the program; the tray host looks there.
  static const std::string iconFolder = ProgramIcons::folder().value_or("").string();
  a.iconThemePath = iconFolder;
  a.title = "Nimbaro";
  if (!label.chartSymbol) {
    a.label = std::string(label.pointsDown ? "▼" : "▲") + " " + label.text;
    // The guide stays this fixed string whatever the value.
    a.labelGuide = "▲ +100.0%";
    a.title = a.label;
  }
  // The tool tip copies the label, so with the chart symbol it holds whatever the default label
  // holds.
  a.toolTip = a.label;
  return a;
}

}  // namespace nb
