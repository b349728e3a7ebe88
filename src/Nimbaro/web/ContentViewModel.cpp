/*
 * Maps the tab-bar style to the bars the shell shows, derives the tab area from the controller's
 * active tab and split id, and runs the three sheets. A sheet is requested while its controller
 * property is set. willPresent fills that sheet's text field, the view edits it through
 * text(sheet), and commitPrimary or dismiss clears the property so the next read finds no request.
 * The edited texts live in the model's three string fields; the controller is read for current
 * names and written only to commit and to close.
 */
#include "Nimbaro/web/ContentViewModel.hpp"

#include "Nimbaro/web/WorkspaceController.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

using Tab = WorkspaceStore::Tab;

namespace {

// Fields in order: title, placeholder, primary button title, whether a Reset button is shown, and
// an optional hint line. Only the tab rename sheet has Reset and a hint.
const ContentViewModel::SheetSpec kSaveSpec{"Save Current Tabs as Workspace",
                                            "e.g. AI Research, Earnings Week", "Save", false,
                                            std::nullopt};
const ContentViewModel::SheetSpec kRenameWorkspaceSpec{"Rename Workspace", "Workspace name",
                                                       "Rename", false, std::nullopt};
const ContentViewModel::SheetSpec kRenameTabSpec{
    "Rename Tab", "Tab title", "Rename", true,
    "Leave blank + click Reset to let the tab follow the page title again."};

std::string trimmed(const std::string& s) {
  return text::trimmingWhitespaceAndNewlines(s);
}

}  // namespace

// MARK: - Layout

ContentViewModel::ShellLayout ContentViewModel::shellLayout(TabBarStyle style) {
  switch (style) {
    case TabBarStyle::sidebar:
      return ShellLayout{std::nullopt, sidebarInsetAlone, true};
    case TabBarStyle::topBar:
      return ShellLayout{topBarInset, std::nullopt, false};
    case TabBarStyle::both:
      return ShellLayout{topBarInset, sidebarInsetBelowTopBar, true};
  }
  // A value outside the three styles falls back to the sidebar-only layout.
  return ShellLayout{std::nullopt, sidebarInsetAlone, true};
}

std::vector<std::string> ContentViewModel::TabArea::hostKeys() const {
  switch (kind) {
    case Kind::empty:
      return {};
    case Kind::single:
      return {active->id};
    case Kind::split:
      // The prefixes keep split keys apart from single keys. Active "a" with split "b" gives
      // "split-left-a" and "split-right-b", and back to single gives "a", so switching modes or
      // changing either tab makes new hosts.
      return {"split-left-" + active->id, "split-right-" + split->id};
  }
  return {};
}

ContentViewModel::TabArea ContentViewModel::tabArea(const WorkspaceController& controller) {
  std::optional<Tab> active = controller.activeTab();
  if (!active) return TabArea{};

  // A split id equal to the active tab, or naming no tab of the active workspace, falls through to
  // the single view. With active "a" and splitTabId "a", the loop breaks and the result is single.
  if (const std::optional<std::string>& splitId = controller.splitTabId.get()) {
    for (const Tab& tab : controller.activeWorkspace().tabs) {
      if (tab.id != *splitId) continue;
      if (tab.id != active->id) return TabArea{TabArea::Kind::split, std::move(active), tab};
      break;
    }
  }
  return TabArea{TabArea::Kind::single, std::move(active), std::nullopt};
}

// MARK: - Sheets

const ContentViewModel::SheetSpec& ContentViewModel::spec(Sheet sheet) {
  switch (sheet) {
    case Sheet::saveWorkspace:
      return kSaveSpec;
    case Sheet::renameWorkspace:
      return kRenameWorkspaceSpec;
    case Sheet::renameTab:
      return kRenameTabSpec;
  }
  return kSaveSpec;
}

ContentViewModel::ContentViewModel(WorkspaceController& controller) : controller_(controller) {}

std::optional<ContentViewModel::Presentation> ContentViewModel::requestedPresentation(
    Sheet sheet) const {
  switch (sheet) {
    case Sheet::saveWorkspace:
      if (controller_.saveSheetVisible.get()) return Presentation{sheet, {}};
      return std::nullopt;
    case Sheet::renameWorkspace:
      if (const auto& id = controller_.renamingWorkspaceId.get()) return Presentation{sheet, *id};
      return std::nullopt;
    case Sheet::renameTab:
      if (const auto& id = controller_.renamingTabId.get()) return Presentation{sheet, *id};
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ContentViewModel::Presentation> ContentViewModel::firstRequestedPresentation() const {
  // When the save sheet is visible and a workspace rename is also pending, the save presentation
  // wins; the rename is found only after the save property is cleared.
  for (Sheet sheet : sheetOrder) {
    if (auto presentation = requestedPresentation(sheet)) return presentation;
  }
  return std::nullopt;
}

void ContentViewModel::willPresent(const Presentation& presentation) {
  switch (presentation.sheet) {
    case Sheet::saveWorkspace:
      clearSaveSheetName();
      break;
    case Sheet::renameWorkspace:
      prefillWorkspaceName(presentation.id);
      break;
    case Sheet::renameTab:
      prefillTabName(presentation.id);
      break;
  }
}

std::string& ContentViewModel::text(Sheet sheet) {
  switch (sheet) {
    case Sheet::saveWorkspace:
      return saveSheetName;
    case Sheet::renameWorkspace:
      return renameWorkspaceName;
    case Sheet::renameTab:
      return renameTabName;
  }
  return saveSheetName;
}

const std::string& ContentViewModel::text(Sheet sheet) const {
  // Forwards to the non-const overload only to pick the same field; nothing is modified.
  return const_cast<ContentViewModel*>(this)->text(sheet);
}

bool ContentViewModel::isPrimaryEnabled(Sheet sheet) const {
  // Text made only of spaces or newlines trims to empty, so the button stays disabled.
  return !trimmed(text(sheet)).empty();
}

void ContentViewModel::dismiss(Sheet sheet) {
  switch (sheet) {
    case Sheet::saveWorkspace:
      controller_.saveSheetVisible = false;
      break;
    case Sheet::renameWorkspace:
      controller_.renamingWorkspaceId = std::nullopt;
      break;
    case Sheet::renameTab:
      controller_.renamingTabId = std::nullopt;
      break;
  }
}

void ContentViewModel::commitPrimary(const Presentation& presentation) {
  switch (presentation.sheet) {
    case Sheet::saveWorkspace:
      commitSaveWorkspace();
      break;
    case Sheet::renameWorkspace:
      commitRenameWorkspace(presentation.id);
      break;
    case Sheet::renameTab:
      commitRenameTab(presentation.id);
      break;
  }
}

void ContentViewModel::clearSaveSheetName() {
  saveSheetName.clear();
}

void ContentViewModel::prefillWorkspaceName(const std::string& workspaceId) {
  // Cleared first, so an id that names no workspace leaves an empty field instead of the text from
  // an earlier sheet.
  renameWorkspaceName.clear();
  for (const WorkspaceStore::Workspace& workspace : controller_.payload.get().workspaces) {
    if (workspace.id == workspaceId) {
      renameWorkspaceName = workspace.name;
      return;
    }
  }
}

void ContentViewModel::prefillTabName(const std::string& tabId) {
  renameTabName.clear();
  // Only the active workspace: a tab elsewhere starts with an empty field.
  for (const Tab& tab : controller_.activeWorkspace().tabs) {
    if (tab.id == tabId) {
      renameTabName = tab.title;
      return;
    }
  }
}

void ContentViewModel::commitSaveWorkspace() {
  const std::string name = trimmed(saveSheetName);
  // The property is cleared even when the name was empty, so Return on a blank field still closes
  // the sheet.
  if (!name.empty()) (void)controller_.saveCurrentAsWorkspace(name);
  controller_.saveSheetVisible = false;
}

void ContentViewModel::commitRenameWorkspace(const std::string& workspaceId) {
  const std::string name = trimmed(renameWorkspaceName);
  if (!name.empty()) controller_.renameWorkspace(workspaceId, name);
  controller_.renamingWorkspaceId = std::nullopt;
}

void ContentViewModel::resetTabTitle(const std::string& tabId) {
  // The empty title is passed whatever the field holds, unlike commitRenameTab, which never passes
  // an empty name.
  controller_.renameTab(tabId, "");
  controller_.renamingTabId = std::nullopt;
}

void ContentViewModel::commitRenameTab(const std::string& tabId) {
  const std::string name = trimmed(renameTabName);
  // A blank field leaves the tab's title as it was; only resetTabTitle clears it.
  if (!name.empty()) controller_.renameTab(tabId, name);
  controller_.renamingTabId = std::nullopt;
}

}  // namespace nb
