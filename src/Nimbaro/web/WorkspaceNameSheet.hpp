#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "Nimbaro/web/ContentViewModel.hpp"

namespace nb {

// The card of one of the workspace shell's sheets: a title, one text field, an optional hint
// and a row of buttons ("Reset" on the left for the rename-tab sheet, then "Cancel" and the
// primary button). Escape means "Cancel" and Return the primary button, which stays disabled
// while the field holds nothing but white space. The card reports what the user does; the
// content view decides what it means.
class WorkspaceNameSheet final : public Gtk::Box {
 public:
  static constexpr int width = 380;
  static constexpr int fieldWidth = 320;

  struct Actions {
    std::function<void(const std::string& text)> textChanged;
    std::function<void()> cancel;
    std::function<void()> primary;
    std::function<void()> reset;
  };

  WorkspaceNameSheet(const ContentViewModel::SheetSpec& spec, const std::string& text,
                     Actions actions);
  ~WorkspaceNameSheet() override;

  // Enables or disables the primary button (Return follows it).
  void setPrimaryEnabled(bool enabled);
  // Puts the keyboard focus into the field.
  void focusField();

  Gtk::Entry& field() { return field_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& primaryButton() { return primary_; }
  // Only the rename-tab sheet has one.
  Gtk::Button* resetButton() { return spec_.hasReset ? &reset_ : nullptr; }
  const Gtk::Label& titleLabel() const { return title_; }
  const ContentViewModel::SheetSpec& spec() const { return spec_; }

  // What the keyboard shortcuts do.
  void pressEscape();
  void pressReturn();

 private:
  ContentViewModel::SheetSpec spec_;
  Actions actions_;

  Gtk::Label title_;
  Gtk::Entry field_;
  std::unique_ptr<Gtk::Label> hint_;
  Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button reset_;
  Gtk::Box spacer_;
  Gtk::Button cancel_;
  Gtk::Button primary_;
};

}  // namespace nb
