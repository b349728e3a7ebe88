#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

class WorkspaceController;

// The decisions of the main content view, apart from drawing: single page or workspace shell,
// which bars go where, what the tab area shows, and the three sheets of the shell (save the
// tabs as a workspace, rename a workspace, rename a tab) with the texts being edited in them.
//
// Each sheet is open exactly while a published property of the controller says so; this model
// reads those properties to present a sheet and clears them again on every way of closing it.
// Main thread only.
class ContentViewModel {
 public:
  using TabBarStyle = SettingsStore::TabBarStyle;

  // MARK: Layout

  enum class Mode { singlePage, workspaceShell };
  static Mode mode(bool workspacesEnabled) {
    return workspacesEnabled ? Mode::workspaceShell : Mode::singlePage;
  }

  // Top insets of the bars: the top bar leaves room for the window's title strip; the sidebar
  // does the same unless the top bar already does.
  static constexpr double topBarInset = 30;
  static constexpr double sidebarInsetBelowTopBar = 8;
  static constexpr double sidebarInsetAlone = 38;

  // Which bars the shell shows around the tab area, with their top insets.
  struct ShellLayout {
    std::optional<double> topBarInset;   // the top bar, above everything
    std::optional<double> sidebarInset;  // the sidebar, left of the tab area
    bool divider = false;                // between the sidebar and the tab area

    bool operator==(const ShellLayout&) const = default;
  };
  static ShellLayout shellLayout(TabBarStyle style);

  // What the tab area shows.
  struct TabArea {
    enum class Kind { empty, single, split };
    Kind kind = Kind::empty;
    std::optional<WorkspaceStore::Tab> active;  // single and split: the active tab (left)
    std::optional<WorkspaceStore::Tab> split;   // split: the tab on the right

    // One key per hosted view; a host is made anew exactly when its key changes.
    std::vector<std::string> hostKeys() const;
  };
  // Black without an active tab; the split view when splitTabId names a tab of the active
  // workspace other than the active one; the active tab alone otherwise.
  static TabArea tabArea(const WorkspaceController& controller);

  // MARK: Sheets

  // In the order they are attached: when several are asked for, the first is shown first.
  enum class Sheet { saveWorkspace, renameWorkspace, renameTab };
  static constexpr std::array<Sheet, 3> sheetOrder{Sheet::saveWorkspace, Sheet::renameWorkspace,
                                                   Sheet::renameTab};

  // The texts of a sheet.
  struct SheetSpec {
    std::string_view title;
    std::string_view placeholder;
    std::string_view primaryTitle;
    bool hasReset = false;                 // a "Reset" button left of the others
    std::optional<std::string_view> hint;  // a line below the field
  };
  static const SheetSpec& spec(Sheet sheet);

  static constexpr std::string_view cancelTitle = "Cancel";
  static constexpr std::string_view resetTitle = "Reset";

  // A sheet being shown and the workspace or tab it is for (empty for the save sheet).
  struct Presentation {
    Sheet sheet;
    std::string id;

    bool operator==(const Presentation&) const = default;
  };

  explicit ContentViewModel(WorkspaceController& controller);

  // The presentation the controller asks for, or none while the sheet is to stay hidden.
  std::optional<Presentation> requestedPresentation(Sheet sheet) const;
  // The first sheet, in attach order, that the controller asks for.
  std::optional<Presentation> firstRequestedPresentation() const;

  // Fills the sheet's text as it is shown: the save sheet starts empty, the rename sheets with
  // the current name or title.
  void willPresent(const Presentation& presentation);
  // The text being edited in a sheet.
  std::string& text(Sheet sheet);
  const std::string& text(Sheet sheet) const;
  // The primary button is enabled while the text, trimmed, is not empty.
  bool isPrimaryEnabled(Sheet sheet) const;

  // "Cancel", Escape, or the sheet going away by itself: the sheet's property is cleared.
  void dismiss(Sheet sheet);
  // The primary button or Return: commits the trimmed text when it is not empty, then closes.
  void commitPrimary(const Presentation& presentation);

  // The steps behind the above.
  void clearSaveSheetName();
  void prefillWorkspaceName(const std::string& workspaceId);
  void prefillTabName(const std::string& tabId);
  void commitSaveWorkspace();
  void commitRenameWorkspace(const std::string& workspaceId);
  // Lets the tab's title follow its page again, whatever the field holds; then closes.
  void resetTabTitle(const std::string& tabId);
  void commitRenameTab(const std::string& tabId);

  std::string saveSheetName;
  std::string renameWorkspaceName;
  std::string renameTabName;

 private:
  WorkspaceController& controller_;
};

}  // namespace nb
