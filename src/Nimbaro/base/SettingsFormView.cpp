#include "Nimbaro/base/SettingsFormView.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <vector>

#include "platform/ui/AccessibleText.hpp"

namespace nb {

namespace {

// The keyboard goes through a section's controls row by row, in both Tab directions and with
// Up and Down; the rows themselves are no stops. A list box would offer only its first row to
// Tab, so a section whose first row holds no control (a caption) would be skipped whole.
gboolean focusRowControls(GtkWidget* list, GtkDirectionType direction) {
  const bool backward = direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_UP;
  if (direction == GTK_DIR_LEFT || direction == GTK_DIR_RIGHT) {
    GtkWidget* current = gtk_widget_get_focus_child(list);
    return current && gtk_widget_child_focus(current, direction);
  }
  std::vector<GtkWidget*> rows;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row;
       row = gtk_widget_get_next_sibling(row)) {
    rows.push_back(row);
  }
  if (backward) std::reverse(rows.begin(), rows.end());
  GtkWidget* current = gtk_widget_get_focus_child(list);
  bool started = current == nullptr;
  for (GtkWidget* row : rows) {
    if (!started) {
      if (row != current) continue;
      started = true;
    }
    if (gtk_widget_get_visible(row) && gtk_widget_child_focus(row, direction)) return TRUE;
  }
  return FALSE;
}

// A section of the form: a list box in the boxed style whose rows are no Tab stops.
class FormSection final : public Gtk::ListBox {
 public:
  FormSection() : Glib::ObjectBase("NbSettingsFormSection") {
    GTK_WIDGET_GET_CLASS(gobj())->focus = focusRowControls;
    set_selection_mode(Gtk::SelectionMode::NONE);
    add_css_class("boxed-list");
    add_css_class("frame");
  }
};

// A row that does nothing by itself: it passes the keyboard to the controls in it.
gboolean focusChildOnly(GtkWidget* row, GtkDirectionType direction) {
  GtkWidget* child = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
  return child && gtk_widget_child_focus(child, direction);
}

class FormRow final : public Gtk::ListBoxRow {
 public:
  FormRow() : Glib::ObjectBase("NbSettingsFormRow") {
    GTK_WIDGET_GET_CLASS(gobj())->focus = focusChildOnly;
    set_activatable(false);
    set_focusable(false);
  }
};

}  // namespace

struct SettingsFormView::Impl {
  Gtk::ScrolledWindow scroller;
  Gtk::Box column{Gtk::Orientation::VERTICAL, 6};
  Gtk::ListBox* section = nullptr;
  Gtk::Label* header = nullptr;  // of the section being filled

  Gtk::ListBox& currentSection() {
    if (!section) {
      section = Gtk::make_managed<FormSection>();
      // A reader names the list by its section's header; one without is a plain group.
      if (header) {
        AccessibleText::labelledBy(*section, *header);
      } else {
        AccessibleText::role(*section, Gtk::Accessible::Role::GENERIC);
      }
      column.append(*section);
    }
    return *section;
  }

  void append(Gtk::Widget& content) {
    // A row does nothing by itself: the keyboard goes straight to the controls in it.
    auto* row = Gtk::make_managed<FormRow>();
    content.set_margin_start(12);
    content.set_margin_end(12);
    content.set_margin_top(8);
    content.set_margin_bottom(8);
    row->set_child(content);
    currentSection().append(*row);
  }
};

SettingsFormView::SettingsFormView() : impl_(std::make_unique<Impl>()) {
  impl_->column.set_margin(20);
  impl_->scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The window opens tall enough for the whole form; made smaller, the form scrolls.
  impl_->scroller.set_propagate_natural_height(true);
  impl_->scroller.set_child(impl_->column);
  impl_->scroller.set_hexpand(true);
  impl_->scroller.set_vexpand(true);
}

SettingsFormView::~SettingsFormView() = default;

Gtk::Widget& SettingsFormView::widget() {
  return impl_->scroller;
}

void SettingsFormView::addSection(const std::string& header) {
  auto* label = Gtk::make_managed<Gtk::Label>(header);
  label->set_xalign(0);
  label->add_css_class("heading");
  label->set_margin_top(impl_->section ? 14 : 0);
  impl_->column.append(*label);
  impl_->section = nullptr;
  impl_->header = label;
}

void SettingsFormView::addRow(const std::string& title, Gtk::Widget& control) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_hexpand(true);
  label->set_wrap(true);
  control.set_valign(Gtk::Align::CENTER);
  box->append(*label);
  box->append(control);
  // The row's title names its control (a drop-down's button too, which takes the focus).
  AccessibleText::labelledBy(control, *label);
  if (auto* dropDown = dynamic_cast<Gtk::DropDown*>(&control)) {
    for (Gtk::Widget* part = control.get_first_child(); part; part = part->get_next_sibling()) {
      if (!dynamic_cast<Gtk::ToggleButton*>(part)) continue;
      AccessibleText::labelledBy(*part, *label);
      // The button is read with the choice it shows.
      const auto describeChoice = [dropDown, part, title] {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(dropDown->get_selected_item());
        AccessibleText::describe(*part, title, item ? item->get_string().raw() : "");
      };
      describeChoice();
      dropDown->property_selected_item().signal_changed().connect(describeChoice);
    }
  }
  impl_->append(*box);
}

void SettingsFormView::addWideRow(Gtk::Widget& content) {
  content.set_hexpand(true);
  impl_->append(content);
}

Gtk::Switch& SettingsFormView::addToggle(const std::string& title, bool on,
                                         std::function<void(bool)> changed) {
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(on);
  toggle->property_active().signal_changed().connect([toggle, changed = std::move(changed)] {
    if (changed) changed(toggle->get_active());
  });
  addRow(title, *toggle);
  return *toggle;
}

Gtk::Label& SettingsFormView::addCaption(const std::string& text, bool markup) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  if (markup) {
    label->set_markup(text);
  } else {
    label->set_text(text);
  }
  label->set_xalign(0);
  label->set_wrap(true);
  label->add_css_class("caption");
  label->add_css_class("dim-label");
  addWideRow(*label);
  return *label;
}

Gtk::Label& SettingsFormView::addValue(const std::string& title, const std::string& value) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_selectable(true);
  label->add_css_class("dim-label");
  addRow(title, *label);
  return *label;
}

}  // namespace nb
