/*
 * Turns TabBarModel menu items into a Gio menu model and a matching action group, which get
 * installed on a widget under actionPrefix. Destructive items also get a styled button put into a
 * PopoverMenu. build() and attachCustomItems() both name actions "itemN", counting non-divider
 * items only. Both must walk the items the same way for a button to find its action and its slot.
 * installOn() serves menu buttons and popUp() serves a popover shown at a point.
 */
#include "Nimbaro/web/TabBarMenuView.hpp"

#include <giomm/simpleaction.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "Nimbaro/web/views/ShellStyling.hpp"

#include <string>

namespace nb {

using MenuItem = TabBarModel::MenuItem;

TabBarMenuView::Built TabBarMenuView::build(const std::vector<MenuItem>& items) {
  Built built{Gio::Menu::create(), Gio::SimpleActionGroup::create()};
  auto section = Gio::Menu::create();
  // Appends the section only if it has items, so leading, trailing or repeated dividers never add
  // empty sections.
  auto closeSection = [&] {
    if (section->get_n_items() > 0) built.model->append_section(section);
    section = Gio::Menu::create();
  };

  int index = 0;
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::divider) {
      closeSection();
      continue;
    }
    // The counter skips dividers: items [A, divider, B] give "item0" and "item1".
    const std::string name = "item" + std::to_string(index++);
    // A boolean-state action set to true is what draws the checkmark; unchecked items get a
    // stateless action.
    Glib::RefPtr<Gio::SimpleAction> action =
        item.checked ? Gio::SimpleAction::create_bool(name, true) : Gio::SimpleAction::create(name);
    // A handler of our own keeps a checked item from toggling its state when chosen.
    action->signal_activate().connect([run = item.action](const Glib::VariantBase&) {
      // An item with no action is still shown and can be chosen; choosing it does nothing.
      if (run) run();
    });
    action->set_enabled(item.enabled);
    built.actions->add_action(action);

    // The detailed name "tabmenu.itemN" resolves against the group that install() inserts on the
    // owner under actionPrefix.
    auto entry = Gio::MenuItem::create(item.title, std::string(actionPrefix) + "." + name);
    if (item.destructive) {
      // Drawn by attachCustomItems(): GTK's own menu items have no destructive look.
      entry->set_attribute_value("custom", Glib::Variant<Glib::ustring>::create(name));
    }
    section->append_item(entry);
  }
  closeSection();
  return built;
}

Glib::RefPtr<Gio::Menu> TabBarMenuView::install(Gtk::Widget& owner,
                                                const std::vector<MenuItem>& items) {
  Built built = build(items);
  owner.insert_action_group(actionPrefix, built.actions);
  return built.model;
}

void TabBarMenuView::installOn(Gtk::MenuButton& button, const std::vector<MenuItem>& items) {
  button.set_menu_model(install(button, items));
  // Only a PopoverMenu can hold custom children. With any other popover, destructive items stay as
  // plain entries.
  if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(button.get_popover())) {
    attachCustomItems(*menu, items);
  }
}

void TabBarMenuView::attachCustomItems(Gtk::PopoverMenu& menu, const std::vector<MenuItem>& items) {
  views::installStyles(
      ".nb-menu-destructive { padding: 4px 12px; min-height: 22px; border-radius: 6px; }"
      ".nb-menu-destructive label { color: #e01b24; }"
      ".nb-menu-destructive:hover { background-color: alpha(#e01b24, 0.12); }");
  int index = 0;
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::divider) continue;
    // Numbered before the destructive check, so the indices stay the same as build()'s.
    const std::string name = "item" + std::to_string(index++);
    if (!item.destructive) continue;
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Label>(item.title);
    label->set_halign(Gtk::Align::START);
    button->set_child(*label);
    button->set_has_frame(false);
    button->add_css_class(destructiveClass);
    button->set_action_name(std::string(actionPrefix) + "." + name);
    button->set_sensitive(item.enabled);
    // The button activates its action by name; this handler only closes the menu after the click.
    button->signal_clicked().connect([&menu] { menu.popdown(); });
    menu.add_child(*button, name);
  }
}

void TabBarMenuView::popUp(Gtk::PopoverMenu& menu, Gtk::Widget& owner,
                           const std::vector<TabBarModel::MenuItem>& items, double x, double y) {
  menu.set_menu_model(install(owner, items));
  attachCustomItems(menu, items);
  // A 1×1 rectangle at the point, in the owner's coordinates, truncated: (12.7, 40.2) gives (12,
  // 40).
  Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
  menu.set_pointing_to(at);
  menu.popup();
}

}  // namespace nb
