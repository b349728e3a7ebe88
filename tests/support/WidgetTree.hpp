#pragma once

#include <gtkmm/messagedialog.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <vector>

namespace nb::test {

// Every widget under `root` (itself included) of type T, in tree order.
template <class T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> out;
  std::vector<Gtk::Widget*> pending{&root};
  while (!pending.empty()) {
    Gtk::Widget* w = pending.back();
    pending.pop_back();
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    // Children pushed last-first, so that the first child is taken next.
    std::vector<Gtk::Widget*> children;
    for (Gtk::Widget* c = w->get_first_child(); c; c = c->get_next_sibling()) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

// The message dialog shown among the top-level windows, if any.
inline Gtk::MessageDialog* openDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

}  // namespace nb::test
