#pragma once

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <vector>

#include "Nimbaro/web/TabBarModel.hpp"

namespace nb {

// Turns the menu items of the tab bars into a menu model and the actions behind it. Dividers
// start a new section; a checked item carries a checkmark. A destructive item is drawn as
// one (red): the menu shows a widget of ours in its place ("custom" items of GTK's menus),
// which activates the same action.
class TabBarMenuView {
 public:
  // The prefix under which the actions are found ("tabmenu.item3").
  static constexpr const char* actionPrefix = "tabmenu";

  struct Built {
    Glib::RefPtr<Gio::Menu> model;
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
  };

  TabBarMenuView() = delete;

  static Built build(const std::vector<TabBarModel::MenuItem>& items);
  // Builds the items and installs their actions on `owner`, where the menu's items find them.
  static Glib::RefPtr<Gio::Menu> install(Gtk::Widget& owner,
                                         const std::vector<TabBarModel::MenuItem>& items);
  // Installs the items on `button` and makes them its menu.
  static void installOn(Gtk::MenuButton& button, const std::vector<TabBarModel::MenuItem>& items);
  // Puts the widgets of the destructive items into a menu made from build()'s model.
  static void attachCustomItems(Gtk::PopoverMenu& menu,
                                const std::vector<TabBarModel::MenuItem>& items);
  // The style class of a destructive item's widget.
  static constexpr const char* destructiveClass = "nb-menu-destructive";
  // Installs the items on `owner` and pops `menu` up at the point (x, y) of `owner`.
  static void popUp(Gtk::PopoverMenu& menu, Gtk::Widget& owner,
                    const std::vector<TabBarModel::MenuItem>& items, double x, double y);
};

}  // namespace nb
