#pragma once

#include <gtkmm/box.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/TabBarModel.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/ui/TabDropTarget.hpp"

namespace nb::views {

// The tab widgets of one bar (the sidebar's rows, the top bar's pills): one widget per tab id,
// in the workspace's order, followed by the bar's New Tab control. A tab keeps its widget for
// as long as it exists, so a context menu opened on it stays open while pages change titles.
// It keeps which tab is under the pointer. Item is a Gtk::Widget with tab() and
// update(tab, active, hovered).
template <class Item>
class TabItemStrip {
 public:
  using Tab = WorkspaceStore::Tab;
  using Workspace = WorkspaceStore::Workspace;
  using MakeItem = std::function<std::unique_ptr<Item>(const Tab&)>;

  // `box` holds the items and `trailing`; both outlive the strip. A tab dropped on the box
  // between two items, on the trailing control or past the last item moves there (a drop on
  // an item is the item's own, TabItemInput).
  TabItemStrip(Gtk::Box& box, Gtk::Widget& trailing, WorkspaceController& controller)
      : box_(box), trailing_(trailing) {
    WorkspaceController* target = &controller;
    box_.add_controller(
        TabDropTarget::makePlaced([this, target](const std::string& dropped, double x, double y) {
          if (!find(dropped)) return false;
          const std::optional<std::string> before = firstItemAfter(x, y);
          if (before == dropped) return true;
          target->moveTab(dropped, before.value_or(std::string()));
          return true;
        }));
  }
  ~TabItemStrip() { clear(); }
  TabItemStrip(const TabItemStrip&) = delete;
  TabItemStrip& operator=(const TabItemStrip&) = delete;

  // Shows the workspace's tabs in order; a repeated id shows once, as its first tab.
  void show(const Workspace& workspace, const MakeItem& make) {
    std::vector<std::string> order;
    for (const Tab& tab : workspace.tabs) {
      if (std::find(order.begin(), order.end(), tab.id) == order.end()) order.push_back(tab.id);
    }
    for (auto it = items_.begin(); it != items_.end();) {
      if (std::find(order.begin(), order.end(), it->first) == order.end()) {
        box_.remove(*it->second);
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
    Gtk::Widget* previous = nullptr;
    for (const std::string& id : order) {
      const Tab& tab = *std::find_if(workspace.tabs.begin(), workspace.tabs.end(),
                                     [&id](const Tab& t) { return t.id == id; });
      Item* item = find(id);
      if (!item) {
        auto made = make(tab);
        item = made.get();
        items_.emplace(id, std::move(made));
        box_.append(*item);
      }
      item->update(tab, TabBarModel::isActive(workspace, id), hoveredTabId_ == id);
      place(*item, previous);
      previous = item;
    }
    place(trailing_, previous);
  }

  // Redraws the active and hovered marks without touching the order.
  void restyle(const Workspace& workspace) {
    for (auto& [id, item] : items_) {
      item->update(item->tab(), TabBarModel::isActive(workspace, id), hoveredTabId_ == id);
    }
  }

  const std::optional<std::string>& hoveredTabId() const { return hoveredTabId_; }

  // The pointer entering or leaving the item of a tab; the marks follow it at once.
  void pointerEntered(const std::string& tabId, const Workspace& workspace) {
    hoveredTabId_ = tabId;
    restyle(workspace);
  }
  void pointerLeft(const std::string& tabId, const Workspace& workspace) {
    hoveredTabId_ = TabBarModel::hoveredAfterLeaving(hoveredTabId_, tabId);
    restyle(workspace);
  }

  // Gives the keyboard focus to the active tab's item, or to the first tab's when none is
  // active; false when the bar shows no tab.
  bool focusActive(const Workspace& workspace) {
    Item* item = workspace.activeTabId ? find(*workspace.activeTabId) : nullptr;
    if (!item && !workspace.tabs.empty()) item = find(workspace.tabs.front().id);
    return item && item->grab_focus();
  }

  Item* find(const std::string& tabId) const {
    auto found = items_.find(tabId);
    return found == items_.end() ? nullptr : found->second.get();
  }

  // The tab ids in the order the box shows them.
  std::vector<std::string> order() const {
    std::vector<std::string> ids;
    for (const Gtk::Widget* child = box_.get_first_child(); child;
         child = child->get_next_sibling()) {
      if (auto* item = dynamic_cast<const Item*>(child)) ids.push_back(item->tab().id);
    }
    return ids;
  }

  // The first item whose middle lies after the point (x, y) of the box, along the box; none
  // when the point is past the middle of the last one.
  std::optional<std::string> firstItemAfter(double x, double y) const {
    const bool column = box_.get_orientation() == Gtk::Orientation::VERTICAL;
    const bool rightToLeft = !column && box_.get_direction() == Gtk::TextDirection::RTL;
    for (const Gtk::Widget* child = box_.get_first_child(); child;
         child = child->get_next_sibling()) {
      auto* item = dynamic_cast<const Item*>(child);
      if (!item || !item->get_visible()) continue;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(GTK_WIDGET(const_cast<Item*>(item)->gobj()),
                                     GTK_WIDGET(box_.gobj()), &bounds)) {
        continue;
      }
      if (column) {
        if (y < bounds.origin.y + bounds.size.height / 2) return item->tab().id;
      } else if (rightToLeft ? x > bounds.origin.x + bounds.size.width / 2
                             : x < bounds.origin.x + bounds.size.width / 2) {
        return item->tab().id;
      }
    }
    return std::nullopt;
  }

  void clear() {
    for (auto& [id, item] : items_) box_.remove(*item);
    items_.clear();
  }

 private:
  void place(Gtk::Widget& widget, Gtk::Widget* previous) {
    if (previous) {
      box_.reorder_child_after(widget, *previous);
    } else {
      box_.reorder_child_at_start(widget);
    }
  }

  Gtk::Box& box_;
  Gtk::Widget& trailing_;
  std::map<std::string, std::unique_ptr<Item>> items_;
  std::optional<std::string> hoveredTabId_;
};

}  // namespace nb::views
