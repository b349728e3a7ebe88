#include "Nimbaro/web/TabBarMenuView.hpp"

#include <giomm/simpleaction.h>

#include <string>

namespace nb {

using MenuItem = TabBarModel::MenuItem;

TabBarMenuView::Built TabBarMenuView::build(const std::vector<MenuItem>& items) {
  Built built{Gio::Menu::create(), Gio::SimpleActionGroup::create()};
  auto section = Gio::Menu::create();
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
    const std::string name = "item" + std::to_string(index++);
    Glib::RefPtr<Gio::SimpleAction> action =
        item.checked ? Gio::SimpleAction::create_bool(name, true) : Gio::SimpleAction::create(name);
    // A handler of our own keeps a checked item from toggling its state when chosen.
    action->signal_activate().connect([run = item.action](const Glib::VariantBase&) {
      if (run) run();
    });
    action->set_enabled(item.enabled);
    built.actions->add_action(action);

    auto entry = Gio::MenuItem::create(item.title, std::string(actionPrefix) + "." + name);
    if (item.destructive) {
      entry->set_attribute_value("nb-destructive", Glib::Variant<bool>::create(true));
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

void TabBarMenuView::popUp(Gtk::PopoverMenu& menu, Gtk::Widget& owner,
                           const std::vector<TabBarModel::MenuItem>& items, double x, double y) {
  menu.set_menu_model(install(owner, items));
  Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
  menu.set_pointing_to(at);
  menu.popup();
}

}  // namespace nb
