/*
 * Builds the gtkmm widgets the views are made of: labels styled with Pango attributes, boxes,
 * spacers, badges, symbols and dividers. Every colour and corner radius goes through one shared
 * CSS provider, where each distinct rule gets a class named after a hash of its text. A new rule
 * is added to a set, and the whole sheet is reloaded from that set. firstBaselineRow defers its
 * alignment to realize, when children can be measured.
 */
#include "NimbaroWidgets/views/WidgetDrawing.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "platform/foundation/CssColor.hpp"
#include "platform/ui/SymbolImage.hpp"

namespace nb::widget_drawing {

namespace {

// One style sheet for every widget of the extension, grown by a rule per colour and radius
// the views ask for.
class StyleSheet {
 public:
  // Created on the first call. If no default display exists then, the provider is never attached
  // to a display and its rules have no effect.
  static StyleSheet& shared() {
    static StyleSheet sheet;
    return sheet;
  }

  // The class that paints `rule` ("background-color: …; border-radius: …").
  std::string classFor(const std::string& rule) {
    // Equal rule text gives the same class name within a run. The set's insert reports whether the
    // rule is new, so the sheet reloads only for a rule not seen before.
    const std::string name = "nbw-" + std::to_string(std::hash<std::string>{}(rule));
    if (rules_.insert("." + name + " { " + rule + " }").second) reload();
    return name;
  }

 private:
  StyleSheet() : provider_(Gtk::CssProvider::create()) {
    if (auto display = Gdk::Display::get_default()) {
      Gtk::StyleContext::add_provider_for_display(display, provider_,
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }
  // Rebuilds the complete CSS from every stored rule, in the set's sorted order, and replaces the
  // provider's previous data.
  void reload() {
    std::string css;
    for (const std::string& r : rules_) css += r + "\n";
    provider_->load_from_data(css);
  }

  Glib::RefPtr<Gtk::CssProvider> provider_;
  std::set<std::string> rules_;
};

}  // namespace

Gtk::Label* text(const std::string& content, Font font, std::optional<Color> color, int maxLines) {
  auto* label = Gtk::make_managed<Gtk::Label>(content);
  Pango::AttrList attrs;
  auto size =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(font.size * PANGO_SCALE));
  attrs.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(font.weight);
  attrs.insert(weight);
  if (font.monospaced) {
    auto family = Pango::Attribute::create_attr_family("monospace");
    attrs.insert(family);
  }
  if (color) {
    // Components in 0…1 are scaled to 16 bits, so 0.5 becomes 32767. The colour's alpha is not
    // applied to the text.
    auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(color->r * 65535),
                                                       static_cast<guint16>(color->g * 65535),
                                                       static_cast<guint16>(color->b * 65535));
    attrs.insert(fg);
  }
  label->set_attributes(attrs);
  label->set_xalign(0);
  // 1 gives one ellipsized line. 0, or any value below 1, wraps with no line limit. A value above
  // 1 wraps and ellipsizes after that many lines.
  if (maxLines == 1) {
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
  } else {
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    if (maxLines > 1) {
      label->set_lines(maxLines);
      label->set_ellipsize(Pango::EllipsizeMode::END);
    }
  }
  return label;
}

Gtk::Box* stack(Gtk::Orientation orientation, int spacing, Gtk::Align align) {
  auto* box = Gtk::make_managed<Gtk::Box>(orientation, spacing);
  // A vertical stack fills both axes and ignores `align`. Only a row applies it, vertically.
  if (orientation == Gtk::Orientation::VERTICAL) {
    box->set_halign(Gtk::Align::FILL);
    box->set_valign(Gtk::Align::FILL);
  } else {
    box->set_valign(align);
  }
  return box;
}

Gtk::Box* firstBaselineRow(int spacing) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
  row->set_valign(Gtk::Align::START);
  // A box lines its children up on baselines only for children that have one themselves, and
  // a vertical box has none here: each column is moved down by its own top margin instead.
  row->signal_realize().connect([row] {
    // Each column's top child is measured at its natural height. Baselines 10 and 14 give top
    // margins of 4 and 0, so both baselines land at 14.
    std::vector<std::pair<Gtk::Widget*, int>> columns;
    int lowest = 0;
    for (Gtk::Widget* column = row->get_first_child(); column != nullptr;
         column = column->get_next_sibling()) {
      Gtk::Widget* first = column->get_first_child();
      if (first == nullptr) continue;  // a spacer
      int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
      first->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimumBaseline,
                     naturalBaseline);
      // A negative natural baseline means the child has none, so its column keeps its margin.
      if (naturalBaseline < 0) continue;
      columns.emplace_back(column, naturalBaseline);
      lowest = std::max(lowest, naturalBaseline);
    }
    for (auto [column, baseline] : columns) column->set_margin_top(lowest - baseline);
  });
  return row;
}

Gtk::Widget* flexibleSpacer(Gtk::Orientation orientation, int minLength) {
  auto* spacer = Gtk::make_managed<Gtk::Box>(orientation);
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    spacer->set_hexpand(true);
    // The minimum applies only along the spacer's own axis. -1 leaves the other axis
    // unconstrained.
    spacer->set_size_request(minLength, -1);
  } else {
    spacer->set_vexpand(true);
    spacer->set_size_request(-1, minLength);
  }
  return spacer;
}

void setBackground(Gtk::Widget& widget, Color background, int radius) {
  widget.add_css_class(StyleSheet::shared().classFor("background-color: " + cssColor(background) +
                                                     "; border-radius: " + std::to_string(radius) +
                                                     "px;"));
}

Gtk::Widget* badge(const std::string& content, Color color, double fontSize, int hInset, int vInset,
                   int radius) {
  // One label, its inset the label's own padding: it then has a baseline, the one of its text,
  // which a row can line it up on.
  auto* label = text(content, {fontSize, Pango::Weight::SEMIBOLD, false}, color, 1);
  label->set_halign(Gtk::Align::END);
  label->set_valign(Gtk::Align::CENTER);
  Color tint = color;
  // Only the background tint takes opacity 0.18; the text keeps the colour as given.
  tint.a = 0.18;
  label->add_css_class(StyleSheet::shared().classFor(
      "background-color: " + cssColor(tint) + "; border-radius: " + std::to_string(radius) +
      "px; padding: " + std::to_string(vInset) + "px " + std::to_string(hInset) + "px;"));
  // An empty signal still shows its tinted label background.
  if (content.empty()) label->set_size_request(2 * hInset, static_cast<int>(fontSize) + 2 * vInset);
  return label;
}

Gtk::Image* symbol(const std::string& symbolName, int pixelSize, Color color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(SymbolImage::iconNameOrFallback(symbolName));
  if (pixelSize > 0) image->set_pixel_size(pixelSize);
  // The colour is set through the CSS `color` property, which GTK uses to draw symbolic icons.
  image->add_css_class(StyleSheet::shared().classFor("color: " + cssColor(color) + ";"));
  return image;
}

Gtk::Widget* divider() {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
  // The shared stylesheet paints the line with a 0-pixel radius.
  setBackground(*line, Color::white(0.04), 0);
  return line;
}

}  // namespace nb::widget_drawing
