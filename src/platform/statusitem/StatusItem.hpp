#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nb {

// The application's item in the desktop's status area (tray): a StatusNotifierItem on the
// session bus, registered with the desktop's StatusNotifierWatcher. Hosts draw its icon (a
// freedesktop icon name) and, where they support it, its label text; the title and tool tip
// carry the same text for hosts that draw no label. A click on the item (Activate, and the
// secondary click and context-menu request, which this item answers the same way) is handed to
// onActivate with the pointer's screen position as the host gives it. On Wayland a host (KDE's)
// may first hand over an activation token for the window that click brings forward
// (ProvideXdgActivationToken): it goes with that one click, and lapses unused after
// activationTokenLifetime.
//
// Hosts that draw menus (GNOME Shell's AppIndicator extension, which drops an item without
// one) read the item's menu (setMenu) over the standard menu interface (com.canonical.dbusmenu)
// at the path the item's Menu property names. The icon goes by name and, for hosts that cannot
// find the name (a program run from its build folder), as pixels too (IconPixmap).
//
// Where no watcher or no host is on the bus (a desktop without a tray), or the watcher does
// not list the item among its registered ones (its host refused it), the item cannot be seen:
// availability() says so and the first such finding is logged once. A watcher that comes later
// (a panel that starts after the application) gets the item then.
// Main thread only.
class StatusItem {
 public:
  enum class Availability {
    pending,    // the watcher has not answered yet
    shown,      // registered with a watcher that has a host
    noWatcher,  // nothing on the bus takes status items
    noHost,     // a watcher, but nothing draws its items
    notListed,  // a watcher with a host took the registration but does not list the item
  };

  // One command of the item's menu.
  struct MenuEntry {
    std::string label;
    std::function<void()> action;
  };

  struct Appearance {
    std::string iconName;
    std::string label;
    // The widest text the label takes, so hosts can keep its width steady.
    std::string labelGuide;
    std::string title;
    std::string toolTip;
    // A folder of icon themes the host searches for iconName before the desktop's own: how a
    // program that is not installed (run from its build folder) gets its icon drawn. Empty:
    // the desktop's themes only.
    std::string iconThemePath{};
    bool operator==(const Appearance&) const = default;
  };

  // `id`: the item's stable identifier (the application id). Nothing is on the bus until
  // setInserted(true).
  explicit StatusItem(std::string id);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Puts the item on the bus and registers it, or takes it off.
  void setInserted(bool inserted);
  bool isInserted() const;
  // Changes what the item shows; hosts are told of each part that changed.
  void setAppearance(const Appearance& appearance);
  const Appearance& appearance() const;
  // The item's menu, in order; hosts are told when it changes.
  void setMenu(std::vector<MenuEntry> entries);
  static constexpr const char* menuPath = "/StatusNotifierItem/Menu";

  Availability availability() const;
  // The item can be seen: inserted and shown by a host.
  bool isVisible() const;

  // The well-known bus name the item is registered under (empty while not inserted).
  std::string busName() const;
  static constexpr const char* objectPath = "/StatusNotifierItem";

  // A click on the item as the host reports it.
  struct Activation {
    int x = 0;
    int y = 0;
    // The token the host gave just before the click, to bring a window of ours forward
    // (xdg-activation); none when it gave none, or gave it too long ago.
    std::optional<std::string> activationToken;
  };
  static constexpr std::chrono::seconds activationTokenLifetime{10};

  std::function<void(const Activation&)> onActivate;
  std::function<void(Availability)> onAvailabilityChanged;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
