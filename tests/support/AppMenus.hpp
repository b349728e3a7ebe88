#pragma once

// The running application's menu bar as GTK holds it: what the GUI tests of the menus and of
// the keys they carry read.
#include <giomm/menumodel.h>
#include <gtkmm/application.h>

#include <string>

namespace nb::test {

// The running application (Gio's default one) as a GTK application.
Glib::RefPtr<Gtk::Application> gtkApplication();
// A string attribute of item `i` of `menu`; "" when the item has none.
std::string stringAttribute(const Glib::RefPtr<Gio::MenuModel>& menu, int i,
                            Gio::MenuModel::Attribute attribute);
// The top-level menu of that title in the application's menu bar; none without such a menu.
Glib::RefPtr<Gio::MenuModel> topMenu(const std::string& title);

}  // namespace nb::test
