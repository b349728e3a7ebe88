#pragma once

#include <string>

#include <gtkmm/accessible.h>

namespace Gtk {
class Button;
class Dialog;
class Widget;
}  // namespace Gtk

namespace nb {

// What a screen reader says of a control, set through the toolkit's accessible interface (on
// this desktop read over AT-SPI). A control with a visible label is named by that label; an
// icon is named by what it does; a picture that only decorates is left out of the tree.
class AccessibleText {
 public:
  AccessibleText() = delete;

  // Names the control, for one that shows no text of its own ("Send", "Close tab NVDA").
  static void name(Gtk::Widget& control, const std::string& text);
  // Names the control by a visible label, which the reader then reads as its name.
  static void labelledBy(Gtk::Widget& control, Gtk::Widget& label);
  // The texts the labels inside a widget show, in reading order, joined by ", ".
  static std::string textOf(Gtk::Widget& widget);
  // Names a button that shows a symbol beside its text by that text alone, and leaves the
  // symbol out of the tree.
  static void symbolAndText(Gtk::Button& button);
  // What the control does beyond its name (a tool tip's help); none when it would only
  // repeat the name, which a reader would read twice.
  static void describe(Gtk::Widget& control, const std::string& name, const std::string& help);
  // Whether a control that shows and hides a part (a disclosure) has it shown now.
  static void expanded(Gtk::Widget& control, bool shown);
  // What the control is to a reader (a tab, a tab list, a button); only while the control has
  // not been shown yet, as the toolkit fixes the role then.
  static void role(Gtk::Widget& control, Gtk::Accessible::Role role);
  // Whether the control is the selected one of its list (the current tab).
  static void selected(Gtk::Widget& control, bool isSelected);
  // Names a dialog by its message, as a reader announces a dialog by its title, and its
  // buttons by their labels alone (the toolkit's dialog buttons would read theirs twice).
  static void dialog(Gtk::Dialog& dialog);
  // Leaves a picture that only decorates, and whatever is in it, out of the tree.
  static void decorative(Gtk::Widget& picture);
};

}  // namespace nb
