#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/TabBarModel.hpp"
#include "Nimbaro/web/views/RenderScheduler.hpp"
#include "Nimbaro/web/views/TabItemStrip.hpp"
#include "Nimbaro/web/views/TabItemView.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

class SettingsStore;
class WebState;
class WorkspaceController;

// The vertical tab bar of the workspace shell: a 220-point column with a header that names the
// active workspace and opens the workspace menu, a hairline, and a scrolling list of the active
// workspace's tabs followed by a New Tab row. Rows highlight the active tab and the tab under
// the pointer, close on their close button, activate on a click, open the rename sheet on a
// double click, have a context menu, and take part in reordering by drag and drop.
//
// It keeps nothing but its hover state: every change goes through the controller or the
// settings store, and every change they publish redraws it.
class WorkspaceSidebar final : public Gtk::Box {
 public:
  static constexpr int width = 220;

  // With the shared settings store and web state.
  WorkspaceSidebar(WorkspaceController& controller, double topInset);
  WorkspaceSidebar(WorkspaceController& controller, SettingsStore& settings, WebState& webState,
                   double topInset);
  ~WorkspaceSidebar() override;

  double topInset() const { return topInset_; }
  const std::optional<std::string>& hoveredTabId() const { return rows_.hoveredTabId(); }

  // Redraws from the models now instead of at the next turn of the main loop.
  void renderNow();
  // Gives the keyboard focus to the active tab (F6 comes to the bar there); false when no tab
  // can take it.
  bool focusActiveTab();

  // For tests under a display: the row of a tab, its parts, and the header.
  class TabRow;
  TabRow* row(const std::string& tabId) const;
  std::vector<std::string> rowOrder() const;
  Gtk::Widget& newTabRow();
  Gtk::MenuButton& headerButton() { return headerButton_; }
  const Gtk::Label& workspaceNameLabel() const { return workspaceName_; }
  // The pointer entering or leaving a row (what the row's motion controller reports).
  void pointerEnteredRow(const std::string& tabId);
  void pointerLeftRow(const std::string& tabId);

 private:
  void scheduleRender();
  void render();
  void buildHeader();
  void buildNewTabRow();

  TabBarModel model_;
  double topInset_;
  bool headerHovered_ = false;
  bool newTabHovered_ = false;

  Gtk::Box header_{Gtk::Orientation::VERTICAL};
  Gtk::MenuButton headerButton_;
  Gtk::Box headerLabel_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Label workspaceCaption_;
  Gtk::Box nameRow_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label workspaceName_;
  Gtk::Image chevron_;
  Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Button newTab_;
  Gtk::Box newTabLabel_{Gtk::Orientation::HORIZONTAL, 6};

  views::TabItemStrip<TabRow> rows_{list_, newTab_, model_.controller()};

  std::vector<Subscription> subscriptions_;
  views::RenderScheduler renderer_{[this] { render(); }};
};

}  // namespace nb

namespace nb {

// One tab of the sidebar's list: icon, title and close button on a rounded fill that shows
// whether the tab is active or under the pointer.
class WorkspaceSidebar::TabRow final : public views::TabItemView {
 public:
  TabRow(WorkspaceSidebar& owner, const WorkspaceStore::Tab& tab);
};

}  // namespace nb
