/*
 * Sets what assistive technologies read for GTK widgets by writing accessible properties, states,
 * roles and relations through the toolkit's accessible interface. The functions that look inside a
 * widget walk its descendants with an explicit stack of pending widgets rather than recursion;
 * textOf and symbolAndText push children last to first, so the first child is taken first.
 */
#include "platform/ui/AccessibleText.hpp"

#include <gtkmm.h>

#include <vector>

namespace nb {

namespace {

// Wraps a plain value in a Glib::Value initialised to its type, the form update_property and
// update_state take.
template <typename T>
Glib::Value<T> valueOf(const T& v) {
  Glib::Value<T> value;
  value.init(Glib::Value<T>::value_type());
  value.set(v);
  return value;
}

}  // namespace

void AccessibleText::name(Gtk::Widget& control, const std::string& text) {
  control.update_property(Gtk::Accessible::Property::LABEL, valueOf(Glib::ustring(text)));
}

void AccessibleText::labelledBy(Gtk::Widget& control, Gtk::Widget& label) {
  // gtkmm has no value type for a list of references; the C call takes them as they are.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(control.gobj()),
                                 GTK_ACCESSIBLE_RELATION_LABELLED_BY, label.gobj(), nullptr, -1);
}

// A hidden widget is skipped before its children are pushed, so nothing under it is read; a box
// showing labels "Inbox" and "3" yields "Inbox, 3", and labels with empty text add no separator.
std::string AccessibleText::textOf(Gtk::Widget& widget) {
  std::string text;
  std::vector<Gtk::Widget*> pending{&widget};
  while (!pending.empty()) {
    Gtk::Widget* here = pending.back();
    pending.pop_back();
    if (!here->get_visible()) continue;
    if (auto* label = dynamic_cast<Gtk::Label*>(here); label && !label->get_text().empty()) {
      text += (text.empty() ? "" : ", ") + label->get_text().raw();
    }
    for (Gtk::Widget* child = here->get_last_child(); child; child = child->get_prev_sibling()) {
      pending.push_back(child);
    }
  }
  return text;
}

// With no child on the button nothing is named; images anywhere inside are hidden from the reader,
// and the button keeps whatever name it had when no label text is found.
void AccessibleText::symbolAndText(Gtk::Button& button) {
  std::string text;
  std::vector<Gtk::Widget*> pending{button.get_child()};
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    if (!widget) continue;
    if (auto* label = dynamic_cast<Gtk::Label*>(widget)) {
      text = text.empty() ? label->get_text().raw() : label->get_text().raw() + " " + text;
    } else if (dynamic_cast<Gtk::Image*>(widget)) {
      decorative(*widget);
    }
    for (Gtk::Widget* child = widget->get_last_child(); child; child = child->get_prev_sibling()) {
      pending.push_back(child);
    }
  }
  if (!text.empty()) name(button, text);
}

void AccessibleText::describe(Gtk::Widget& control, const std::string& name,
                              const std::string& help) {
  // An empty help, or one equal to the name, removes any earlier description instead of setting
  // one.
  if (help.empty() || help == name) {
    control.reset_property(Gtk::Accessible::Property::DESCRIPTION);
    return;
  }
  control.update_property(Gtk::Accessible::Property::DESCRIPTION, valueOf(Glib::ustring(help)));
}

void AccessibleText::expanded(Gtk::Widget& control, bool shown) {
  // States that may also be undefined take an integer, not a boolean.
  control.update_state(Gtk::Accessible::State::EXPANDED, valueOf(shown ? 1 : 0));
}

void AccessibleText::role(Gtk::Widget& control, Gtk::Accessible::Role role) {
  control.property_accessible_role() = role;
}

void AccessibleText::selected(Gtk::Widget& control, bool isSelected) {
  control.update_state(Gtk::Accessible::State::SELECTED, valueOf(isSelected ? 1 : 0));
}

// A message dialog is named by its text only while it has no title of its own and the text is not
// empty.
void AccessibleText::dialog(Gtk::Dialog& dialog) {
  if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog)) {
    const Glib::ustring text = message->property_text().get_value();
    if (dialog.get_title().empty() && !text.empty()) name(dialog, text);
  }
  // The buttons of the dialog's row, each holding one label.
  std::vector<Gtk::Widget*> pending{&dialog};
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    // The walk stops at each button without looking inside it; only a button whose direct child is
    // a Label has its labelled-by relation removed and is named by that text, so its label is not
    // read twice.
    if (auto* button = dynamic_cast<Gtk::Button*>(widget)) {
      if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
        button->reset_relation(Gtk::Accessible::Relation::LABELLED_BY);
        name(*button, label->get_text());
      }
      continue;
    }
    for (Gtk::Widget* child = widget->get_first_child(); child; child = child->get_next_sibling()) {
      pending.push_back(child);
    }
  }
}

void AccessibleText::decorative(Gtk::Widget& picture) {
  // Setting the hidden state takes the widget and everything inside it out of the accessible tree.
  picture.update_state(Gtk::Accessible::State::HIDDEN, valueOf(true));
}

}  // namespace nb
