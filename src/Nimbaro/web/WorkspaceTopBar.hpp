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

// The horizontal tab bar of the workspace shell: a black band of `topInset` points (room for
// the window's title strip), then a 36-point row with the sidebar toggle, the workspace picker
// (only while the top bar is the only bar), a strip of tab pills that scrolls under the user's
// hand, and a "+" button. While the tabs do not all fit, arrows at both ends of the strip say
// so and scroll it; the keyboard's focus scrolls it to the tab it reaches. A hairline runs
// along its bottom edge.
//
// It keeps nothing but its hover state: every change goes through the controller or the
// settings store, and every change they publish redraws it.
class WorkspaceTopBar final : public Gtk::Box {
 public:
  static constexpr int rowHeight = 36;
  static constexpr int titleMinWidth = 60;
  static constexpr int titleMaxWidth = 180;

  // With the shared settings store and web state.
  WorkspaceTopBar(WorkspaceController& controller, double topInset);
  WorkspaceTopBar(WorkspaceController& controller, SettingsStore& settings, WebState& webState,
                  double topInset);
  ~WorkspaceTopBar() override;

  double topInset() const { return topInset_; }
  const std::optional<std::string>& hoveredTabId() const { return items_.hoveredTabId(); }

  // Redraws from the models now instead of at the next turn of the main loop.
  void renderNow();
  // Gives the keyboard focus to the active tab (F6 comes to the bar there); false when no tab
  // can take it.
  bool focusActiveTab();

  // For tests under a display.
  class TabItem;
  TabItem* item(const std::string& tabId) const;
  std::vector<std::string> itemOrder() const;
  Gtk::Button& sidebarToggle() { return toggle_; }
  Gtk::MenuButton& workspacePicker() { return picker_; }
  Gtk::Button& newTabButton() { return newTab_; }
  // The arrows at the ends of the strip, shown while its tabs do not all fit: they scroll the
  // strip by its width towards the hidden tabs (each is disabled at its own end).
  Gtk::Button& scrollBackButton() { return scrollBack_; }
  Gtk::Button& scrollForwardButton() { return scrollForward_; }
  Gtk::ScrolledWindow& strip() { return scroller_; }
  void pointerEnteredItem(const std::string& tabId);
  void pointerLeftItem(const std::string& tabId);

 private:
  void scheduleRender();
  void render();
  void buildLeadingControls();
  void buildNewTabButton();
  void buildScrollButton(Gtk::Button& button, const char* symbol, const char* help, int direction);
  void showOverflow();
  void scheduleOverflow();

  TabBarModel model_;
  double topInset_;
  bool sidebarToggleHovered_ = false;
  bool workspacePickerHovered_ = false;
  bool newTabHovered_ = false;

  Gtk::Box band_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box leading_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Button toggle_;
  Gtk::Image toggleIcon_;
  Gtk::MenuButton picker_;
  Gtk::Box pickerLabel_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Label pickerName_;
  Gtk::Image pickerChevron_;
  Gtk::Button scrollBack_;
  Gtk::Button scrollForward_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box strip_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Button newTab_;
  Gtk::Image newTabIcon_;

  views::TabItemStrip<TabItem> items_{strip_, newTab_, model_.controller()};

  std::vector<Subscription> subscriptions_;
  sigc::connection overflowUpdate_;
  views::RenderScheduler renderer_{[this] { render(); }};
};

// One tab pill of the top bar: icon, title (60 to 180 points wide) and close button.
class WorkspaceTopBar::TabItem final : public views::TabItemView {
 public:
  TabItem(WorkspaceTopBar& owner, const WorkspaceStore::Tab& tab);
};

}  // namespace nb
