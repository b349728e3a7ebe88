#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/SettingsWindowScene.hpp"
#include "platform/ui/Size.hpp"

namespace nb {

class Updater;

// The settings window: one tab per pane. The scene keeps no state of its own; settings live in
// the settings store and the update flags in the updater.
class SettingsScene {
 public:
  enum class PaneKind { general, menuBar, notifications, askNB, updates, account, about };
  struct Pane {
    PaneKind kind;
    std::string_view title;
    std::string_view symbol;
    // False while the pane's subsystem is not part of the application yet; the window then
    // leaves it out and the others keep their order.
    bool available;
  };

  static constexpr Size minimumSize{520, 360};

  explicit SettingsScene(Updater& updater) : updater(updater) {}

  Updater& updater;

  // Every pane in tab order.
  static const std::vector<Pane>& panes();
  // The panes the window shows, in tab order.
  static std::vector<Pane> availablePanes();
  // The scene for the application's scene list.
  SettingsWindowScene body() const;
};

}  // namespace nb
