#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/web/TabBarModel.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb::views {

// One tab of a bar (a row of the sidebar, a pill of the top bar): icon, title and close button
// on a fill that shows whether the tab is active or under the pointer. The close button shows
// only on the active tab and the tab under the pointer; the input is TabItemInput's; the
// context menu is the bar's. The bar gives the looks and sets the rest of its parts' layout.
// A subclass names its own type (Glib::ObjectBase("…")), so that the item takes the keyboard's
// focus itself.
class TabItemView : public Gtk::Box {
 public:
  struct Look {
    TabBarModel::Bar bar;    // whose context menu the item opens
    const char* itemClass;   // the style class of the whole item
    const char* closeClass;  // the style class of its close button
    int spacing;             // between icon, title and close button
    int iconSize;            // pixel size of the tab's symbol
    int closeIconSize;       // pixel size of the close button's symbol
  };
  // What the bar does when the pointer enters or leaves the item of a tab id.
  using PointerMoved = std::function<void(const std::string& tabId)>;

  TabItemView(const TabBarModel& model, const WorkspaceStore::Tab& tab,
              std::unique_ptr<Gtk::Label> title, const Look& look, PointerMoved entered,
              PointerMoved left);
  ~TabItemView() override;
  TabItemView(const TabItemView&) = delete;
  TabItemView& operator=(const TabItemView&) = delete;

  void update(const WorkspaceStore::Tab& tab, bool active, bool hovered);

  const WorkspaceStore::Tab& tab() const { return tab_; }
  bool isActive() const { return active_; }
  bool isHovered() const { return hovered_; }
  const std::string& iconSymbol() const { return iconSymbol_; }
  const Gtk::Label& titleLabel() const { return *title_; }
  Gtk::Button& closeButton() { return close_; }

  // What a click with that many presses does: one activates the tab, two open its rename sheet.
  void clicked(int presses);
  // The context menu as it would open now.
  std::vector<TabBarModel::MenuItem> contextMenuItems() const;

 protected:
  Gtk::Image& icon() { return icon_; }
  Gtk::Label& title() { return *title_; }

 private:
  void openContextMenu(double x, double y);

  const TabBarModel& model_;
  TabBarModel::Bar bar_;
  int iconSize_;
  WorkspaceStore::Tab tab_;
  bool active_ = false;
  bool hovered_ = false;
  std::string iconSymbol_;

  Gtk::Image icon_;
  std::unique_ptr<Gtk::Label> title_;
  Gtk::Button close_;
  Gtk::Image closeIcon_;
  Gtk::PopoverMenu menu_;
};

}  // namespace nb::views
