#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

class WebState;
class WorkspaceController;

// What the two tab bars (the sidebar and the top bar) decide and do, apart from how they look:
// their menus, the tab flags, the hover rule, a click on a tab, moving a tab by one place and
// the sidebar toggle. Every action goes to the workspace controller or the settings store; the
// model keeps nothing. Main thread only.
class TabBarModel {
 public:
  using TabBarStyle = SettingsStore::TabBarStyle;

  // The bar a menu is for: the two differ in a few titles.
  enum class Bar { sidebar, topBar };

  // One entry of a menu, built when the menu opens.
  struct MenuItem {
    enum class Kind { button, divider };
    Kind kind = Kind::button;
    std::string title;
    bool enabled = true;
    bool destructive = false;
    bool checked = false;  // drawn with a checkmark: the current workspace
    std::function<void()> action;

    static MenuItem divider() { return MenuItem{Kind::divider, {}, true, false, false, {}}; }
    static MenuItem button(std::string title, std::function<void()> action) {
      return MenuItem{Kind::button, std::move(title), true, false, false, std::move(action)};
    }
  };

  static constexpr std::string_view defaultWorkspaceId = WorkspaceStore::defaultWorkspaceId;

  // `webState` is the controller's own: activating a tab makes its view current there through
  // the controller, the one writer at tab activation.
  TabBarModel(WorkspaceController& controller, SettingsStore& settings, WebState& webState);

  // The workspace menu: one item per workspace (the active one checked), then saving, renaming
  // and (except for the built-in workspace) deleting the active one, then the bar's own last
  // item: "Close Sidebar" in the sidebar, "Show Sidebar" in the top bar.
  std::vector<MenuItem> workspaceMenu(Bar bar) const;
  // The menu of a tab item: rename, move by one place, the split item when it applies, close
  // and save as workspace.
  std::vector<MenuItem> tabContextMenu(Bar bar, const std::string& tabId) const;

  // "Delete" followed by the name in straight double quotes.
  static std::string deleteItemTitle(const std::string& workspaceName);

  // A tab item is active when the workspace's activeTabId names it; an absent activeTabId
  // makes no item active.
  static bool isActive(const WorkspaceStore::Workspace& workspace, const std::string& tabId);
  // The hovered tab after the pointer leaves `tabId`'s item: cleared only when it still names
  // that tab, since the pointer may already be over the next one.
  static std::optional<std::string> hoveredAfterLeaving(const std::optional<std::string>& hovered,
                                                        const std::string& tabId);

  // A single click on a tab item: selects the tab, then makes the active tab's view the shared
  // web state's view. The split view stays as it is.
  void activateTab(const WorkspaceStore::Tab& tab) const;
  // A click on a tab with that many presses: one activates it, two open its rename sheet.
  void clickTab(const WorkspaceStore::Tab& tab, int presses) const;
  // Moves a tab by -1 or +1 place within the active workspace.
  void moveTab(const WorkspaceStore::Tab& tab, int offset) const;
  // The New Tab button of both bars.
  void newTab() const;

  // The keys of the tab bars, which follow this desktop's tab controls: Ctrl+Page Up and
  // Ctrl+Page Down go to the tab before or after the active one (past either end to the other
  // end); with Shift they move the active tab one place, as "Move Left"/"Move Right" do.
  // The tab `offset` places from the active one (the first tab when none is active), wrapping
  // around; none in a workspace without tabs.
  static std::optional<WorkspaceStore::Tab> neighbourTab(const WorkspaceStore::Workspace& workspace,
                                                         int offset);
  void activateNeighbourTab(int offset) const;
  void moveActiveTab(int offset) const;

  // The top bar's sidebar toggle: "topBar" becomes "both", anything else "topBar".
  static TabBarStyle toggledSidebarStyle(TabBarStyle style);
  static std::string_view sidebarToggleSymbol(TabBarStyle style);
  // What the toggle is called ("Show Sidebar"); its help adds the keys.
  static std::string sidebarToggleTitle(TabBarStyle style);
  static std::string sidebarToggleHelp(TabBarStyle style);
  // The top bar carries the workspace picker only when it is the only bar.
  static bool showsWorkspacePicker(TabBarStyle style) { return style == TabBarStyle::topBar; }
  void toggleSidebar() const;

  WorkspaceController& controller() const { return controller_; }
  SettingsStore& settings() const { return settings_; }

 private:
  WorkspaceController& controller_;
  SettingsStore& settings_;
};

}  // namespace nb
