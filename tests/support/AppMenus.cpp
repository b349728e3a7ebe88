/*
 * Reads the running GTK application's menu bar model: topMenu scans the bar's items for a label
 * equal to the title and returns that item's submenu link. stringAttribute gives "" when an item
 * lacks the string attribute.
 */
#include "support/AppMenus.hpp"

namespace nb::test {

Glib::RefPtr<Gtk::Application> gtkApplication() {
  return std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
}

std::string stringAttribute(const Glib::RefPtr<Gio::MenuModel>& menu, int i,
                            Gio::MenuModel::Attribute attribute) {
  Glib::VariantBase v = menu->get_item_attribute(i, attribute, Glib::VARIANT_TYPE_STRING);
  if (!v) return {};
  return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get();
}

Glib::RefPtr<Gio::MenuModel> topMenu(const std::string& title) {
  auto bar = gtkApplication()->get_menubar();
  // Without a menu bar the loop does not run and none is returned.
  for (int i = 0; bar && i < bar->get_n_items(); ++i) {
    if (stringAttribute(bar, i, Gio::MenuModel::Attribute::LABEL) == title) {
      return bar->get_item_link(i, Gio::MenuModel::Link::SUBMENU);
    }
  }
  return {};
}

}  // namespace nb::test
