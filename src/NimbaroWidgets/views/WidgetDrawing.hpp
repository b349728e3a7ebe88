#pragma once

#include <optional>
#include <string>

#include <gtkmm.h>

#include "platform/foundation/Color.hpp"

namespace nb::widget_drawing {

// Small builders for the widgets' views. Sizes are in pixels of the widget's window (the
// layouts were drawn in points of a 170-pixel small widget). Main thread only.

struct Font {
  double size = 11;
  Pango::Weight weight = Pango::Weight::NORMAL;
  bool monospaced = false;
};

// A text in `font`, in `color` (none: the window's default text colour). maxLines 0: as many
// lines as it needs, wrapped; otherwise cut with an ellipsis after that many lines.
Gtk::Label* text(const std::string& content, Font font, std::optional<Color> color,
                 int maxLines = 0);
// A box along `orientation`; `align` places the children across it (a vertical stack aligned
// to the leading edge, a row centred vertically).
Gtk::Box* stack(Gtk::Orientation orientation, int spacing, Gtk::Align align);
// A row of columns (vertical stacks) lined up on the first line of text of each: every column
// moves down until the baseline of its top child is level with the lowest of them. Done once
// the row is on the screen, where its fonts are known.
Gtk::Box* firstBaselineRow(int spacing);
// Takes the free length along its box; at least `minLength` long.
Gtk::Widget* flexibleSpacer(Gtk::Orientation orientation, int minLength = 0);
// Paints `background` behind the widget with corners of `radius`.
void setBackground(Gtk::Widget& widget, Color background, int radius);
// A coloured label: the text in `color` on the colour at opacity 0.18, inset and rounded.
Gtk::Widget* badge(const std::string& content, Color color, double fontSize, int hInset, int vInset,
                   int radius);
// A symbol from the icon theme, drawn in `color` at `pixelSize` (0: the theme's size).
Gtk::Image* symbol(const std::string& symbolName, int pixelSize, Color color);
// A thin horizontal line on white at opacity 0.04.
Gtk::Widget* divider();

}  // namespace nb::widget_drawing
