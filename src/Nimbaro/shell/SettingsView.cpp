/*
 * Holds an empty notebook that grows with the window as the settings content; the pane count is
 * read straight from the notebook's pages.
 */
#include "Nimbaro/shell/SettingsView.hpp"

#include <gtkmm.h>

namespace nb {

struct SettingsView::Impl {
  Gtk::Notebook tabs;
};

SettingsView::SettingsView() : impl_(std::make_unique<Impl>()) {
  impl_->tabs.set_hexpand(true);
  impl_->tabs.set_vexpand(true);
}

SettingsView::~SettingsView() = default;

Gtk::Widget& SettingsView::widget() {
  return impl_->tabs;
}

int SettingsView::paneCount() const {
  return impl_->tabs.get_n_pages();
}

}  // namespace nb
