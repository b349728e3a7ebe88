#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "platform/foundation/Color.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/statusitem/StatusItem.hpp"
#include "platform/ui/MenuBarExtraScene.hpp"

namespace nb {

class MenuBarPoller;
class SettingsStore;

// The application's item in the desktop's status area: a tiny live portfolio indicator (a
// triangle and the total return) or, before any portfolio is known, the chart symbol. The item
// is there exactly while the menu-bar setting is on; a click opens the glance (the popover).
// Main thread only.
class MenuBarController {
 public:
  // What the item shows, as the design draws it.
  struct Label {
    bool chartSymbol = true;  // no portfolio yet: the chart symbol alone
    bool pointsDown = false;  // the triangle turned half a turn
    std::string text;         // "+3.5%"; empty with the chart symbol
    Color color;

    bool operator==(const Label&) const = default;
  };

  // Opens (or closes, when open) the glance near a screen position; an opening brings it
  // forward with the tray's activation token, when the tray gave one for this click.
  using PopoverToggle =
      std::function<void(int x, int y, const std::optional<std::string>& activationToken)>;

  // The controller of the application, while one is installed; else null.
  static MenuBarController* current();
  // The scene of the application's body: installing it makes the controller on
  // SettingsStore::shared() and MenuBarPoller::shared() with the popover window.
  static MenuBarExtraScene scene();

  MenuBarController(SettingsStore& settings, MenuBarPoller& poller,
                    std::unique_ptr<StatusItem> item, PopoverToggle togglePopover);
  ~MenuBarController();
  MenuBarController(const MenuBarController&) = delete;
  MenuBarController& operator=(const MenuBarController&) = delete;

  StatusItem& item() { return *item_; }
  // The item can be seen right now (the setting is on and a tray host shows it). The
  // application's quit rule counts the menu bar as off while it cannot.
  bool isItemVisible() const { return item_->isVisible(); }

  // The item's menu, for trays that show one instead of (or beside) calling the item: the
  // glance's own commands and one that opens the glance.
  static constexpr std::string_view openGlanceTitle = "Open Glance";
  static std::vector<StatusItem::MenuEntry> menuEntries(std::function<void()> openGlance,
                                                        std::function<void()> openDashboard,
                                                        std::function<void()> askNB);

  static Label menuBarLabel(const PortfolioSnapshot& snapshot);
  // "+" for 0 and more, the value with one decimal, then "%"; unscaled.
  static std::string labelPercentText(double value);
  // The label as the status item carries it: the triangle and the text as its label, title
  // and tool tip; the application's icon.
  static StatusItem::Appearance appearance(const Label& label);

  static constexpr const char* unavailableMessage =
      "tray item unavailable: no status notifier host on the session bus";

 private:
  void availabilityChanged(StatusItem::Availability availability);

  SettingsStore& settings_;
  MenuBarPoller& poller_;
  std::unique_ptr<StatusItem> item_;
  PopoverToggle togglePopover_;
  std::vector<Subscription> subscriptions_;
  bool wasVisible_ = false;
};

}  // namespace nb
