/*
 * Builds the tab bars' menus as lists of items whose actions call the workspace controller or the
 * settings store, and forwards clicks, moves and sidebar toggles to them. A menu is a snapshot:
 * titles, checkmarks and enabled flags reflect the state when it was built. The actions act on the
 * state current when they run. The model only holds references to the controller and settings and
 * keeps no state of its own.
 */
#include "Nimbaro/web/TabBarModel.hpp"

#include "Nimbaro/base/CommandShortcuts.hpp"

#include "Nimbaro/web/NewTabControl.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"

namespace nb {

using MenuItem = TabBarModel::MenuItem;
using Tab = WorkspaceStore::Tab;

TabBarModel::TabBarModel(WorkspaceController& controller, SettingsStore& settings,
                         WebState& /*webState*/)
    : controller_(controller), settings_(settings) {}

std::vector<MenuItem> TabBarModel::workspaceMenu(Bar bar) const {
  // The actions capture these pointers rather than `this`, so they rely on the controller and
  // settings outliving the menu, not on the model.
  WorkspaceController* controller = &controller_;
  SettingsStore* settings = &settings_;
  const WorkspaceStore::Payload& payload = controller_.payload.get();
  // Copied by value, so the rename and delete actions act on the workspace that was active when
  // the menu was built.
  const std::string activeId = payload.activeWorkspaceId;

  std::vector<MenuItem> items;
  for (const WorkspaceStore::Workspace& workspace : payload.workspaces) {
    MenuItem item = MenuItem::button(
        workspace.name, [controller, id = workspace.id] { controller->switchWorkspace(id); });
    item.checked = workspace.id == activeId;
    items.push_back(std::move(item));
  }
  items.push_back(MenuItem::divider());
  items.push_back(MenuItem::button("Save Current as Workspace…",
                                   [controller] { controller->saveSheetVisible = true; }));
  items.push_back(MenuItem::button("Rename Current Workspace…", [controller, activeId] {
    controller->renamingWorkspaceId = activeId;
  }));
  // The built-in workspace gets no delete item.
  if (activeId != defaultWorkspaceId) {
    MenuItem remove =
        MenuItem::button(deleteItemTitle(controller_.activeWorkspace().name),
                         [controller, activeId] { controller->deleteWorkspace(activeId); });
    remove.destructive = true;
    items.push_back(std::move(remove));
  }
  items.push_back(MenuItem::divider());
  // The sidebar's item switches to the top bar alone; the top bar's item shows both bars.
  if (bar == Bar::sidebar) {
    items.push_back(MenuItem::button("Close Sidebar",
                                     [settings] { settings->tabBarStyle = TabBarStyle::topBar; }));
  } else {
    items.push_back(MenuItem::button("Show Sidebar",
                                     [settings] { settings->tabBarStyle = TabBarStyle::both; }));
  }
  return items;
}

std::vector<MenuItem> TabBarModel::tabContextMenu(Bar bar, const std::string& tabId) const {
  WorkspaceController* controller = &controller_;
  // A copy of the active workspace; a tab id not in it leaves both move items enabled.
  const WorkspaceStore::Workspace workspace = controller_.activeWorkspace();
  const std::vector<Tab>& tabs = workspace.tabs;
  const std::optional<std::string>& splitTabId = controller_.splitTabId.get();

  std::vector<MenuItem> items;
  items.push_back(
      MenuItem::button("Rename Tab…", [controller, tabId] { controller->renamingTabId = tabId; }));
  items.push_back(MenuItem::divider());

  MenuItem back = MenuItem::button(bar == Bar::sidebar ? "Move Up" : "Move Left",
                                   [controller, tabId] { controller->moveTab(tabId, -1); });
  // Moving back is disabled only for the first tab, and moving forward only for the last.
  back.enabled = tabs.empty() || tabs.front().id != tabId;
  items.push_back(std::move(back));
  MenuItem forward = MenuItem::button(bar == Bar::sidebar ? "Move Down" : "Move Right",
                                      [controller, tabId] { controller->moveTab(tabId, +1); });
  forward.enabled = tabs.empty() || tabs.back().id != tabId;
  items.push_back(std::move(forward));
  items.push_back(MenuItem::divider());

  // An unset split id never equals tabId. The active tab that is not split gets no split item,
  // since it is already shown.
  if (splitTabId == tabId) {
    items.push_back(MenuItem::button("Close Split View",
                                     [controller] { controller->splitTabId = std::nullopt; }));
  } else if (workspace.activeTabId != tabId) {
    items.push_back(MenuItem::button("Open in Split View",
                                     [controller, tabId] { controller->openSplit(tabId); }));
  }
  items.push_back(MenuItem::divider());

  items.push_back(
      MenuItem::button("Close Tab", [controller, tabId] { (void)controller->closeTab(tabId); }));
  items.push_back(MenuItem::button("Save Current as Workspace…",
                                   [controller] { controller->saveSheetVisible = true; }));
  return items;
}

std::string TabBarModel::deleteItemTitle(const std::string& workspaceName) {
  return "Delete \"" + workspaceName + "\"";
}

bool TabBarModel::isActive(const WorkspaceStore::Workspace& workspace, const std::string& tabId) {
  // A tab is active only if activeTabId is set and equals tabId.
  return workspace.activeTabId && *workspace.activeTabId == tabId;
}

std::optional<std::string> TabBarModel::hoveredAfterLeaving(
    const std::optional<std::string>& hovered, const std::string& tabId) {
  // Hovered "b", leaving "a": "b" stays hovered. Hovered "a", leaving "a": cleared.
  if (hovered == tabId) return std::nullopt;
  return hovered;
}

void TabBarModel::activateTab(const Tab& tab) const {
  controller_.activateTab(tab.id);
}

void TabBarModel::clickTab(const Tab& tab, int presses) const {
  // Any other press count (zero, or three and more) does nothing.
  if (presses == 2) {
    controller_.renamingTabId = tab.id;
  } else if (presses == 1) {
    activateTab(tab);
  }
}

void TabBarModel::moveTab(const Tab& tab, int offset) const {
  controller_.moveTab(tab.id, offset);
}

void TabBarModel::newTab() const {
  NewTabControl::newTabAction(controller_);
}

std::optional<WorkspaceStore::Tab> TabBarModel::neighbourTab(
    const WorkspaceStore::Workspace& workspace, int offset) {
  const auto& tabs = workspace.tabs;
  if (tabs.empty()) return std::nullopt;
  const auto count = static_cast<long>(tabs.size());
  // Stays 0 when no tab is active, so offsets count from the first tab.
  long index = 0;
  for (long i = 0; i < count; ++i) {
    if (isActive(workspace, tabs[static_cast<std::size_t>(i)].id)) {
      index = i;
      break;
    }
  }
  // The double modulo keeps the result in [0, count) for negative offsets too. For index 0, offset
  // -1 and count 3, (-1 % 3) is -1, then +3 gives 2, then % 3 gives 2: the last tab.
  const long next = ((index + offset) % count + count) % count;
  return tabs[static_cast<std::size_t>(next)];
}

void TabBarModel::activateNeighbourTab(int offset) const {
  if (const auto tab = neighbourTab(controller_.activeWorkspace(), offset)) activateTab(*tab);
}

void TabBarModel::moveActiveTab(int offset) const {
  if (const auto tab = controller_.activeTab()) moveTab(*tab, offset);
}

TabBarModel::TabBarStyle TabBarModel::toggledSidebarStyle(TabBarStyle style) {
  // Both "both" and any other style become "topBar".
  return style == TabBarStyle::topBar ? TabBarStyle::both : TabBarStyle::topBar;
}

std::string_view TabBarModel::sidebarToggleSymbol(TabBarStyle style) {
  return style == TabBarStyle::both ? "sidebar.left" : "sidebar.leading";
}

std::string TabBarModel::sidebarToggleTitle(TabBarStyle style) {
  return style == TabBarStyle::both ? "Hide Sidebar" : "Show Sidebar";
}

std::string TabBarModel::sidebarToggleHelp(TabBarStyle style) {
  // Gives, for example, "Hide Sidebar (" followed by the shortcut's display text and ")".
  const std::string keys = CommandShortcuts::toggleSidebar().displayText();
  return sidebarToggleTitle(style) + " (" + keys + ")";
}

void TabBarModel::toggleSidebar() const {
  // Reads the current style and writes back its toggled value.
  settings_.tabBarStyle = toggledSidebarStyle(settings_.tabBarStyle.get());
}

}  // namespace nb
