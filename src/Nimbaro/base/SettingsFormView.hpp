#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.hpp"

namespace Gtk {
class Box;
class ListBox;
class Switch;
class Label;
}  // namespace Gtk

namespace nb {

// A settings form in the grouped style: sections with a header text, each a rounded list of
// rows, inside the standard margin. Captions are rows in a small, dimmed font.
class SettingsFormView : public View {
 public:
  SettingsFormView();
  ~SettingsFormView() override;

  Gtk::Widget& widget() override;

  // Starts a new section; rows added next go into it.
  void addSection(const std::string& header);
  // A row of a title and a control at its end.
  void addRow(const std::string& title, Gtk::Widget& control);
  // A row holding only `content`, stretched.
  void addWideRow(Gtk::Widget& content);
  Gtk::Switch& addToggle(const std::string& title, bool on, std::function<void(bool)> changed);
  // `markup`: the text is Pango markup rather than plain text.
  Gtk::Label& addCaption(const std::string& text, bool markup = false);
  // A title with a selectable value at its end.
  Gtk::Label& addValue(const std::string& title, const std::string& value);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
