#pragma once

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <string_view>

namespace nb::views {

// Adds a style sheet of the shell's views to the default display, once per sheet: `css` must be
// a text that lives as long as the program (a literal).
void installStyles(const char* css);

// Adds or removes a style class.
void setClass(Gtk::Widget& widget, const char* name, bool on);

// Shows a symbol, by its symbol name mapped to the icon theme, at a pixel size.
void setSymbol(Gtk::Image& image, std::string_view symbol, int size);

// Keeps `hovered` and the widget's "nb-hover" style class on while the pointer is over it.
// `hovered` must live as long as the widget.
void trackHover(Gtk::Widget& widget, bool& hovered);

// True when the point (x, y) of `area` lies on `widget` or inside it.
bool pointIsOn(Gtk::Widget& area, double x, double y, const Gtk::Widget& widget);

}  // namespace nb::views
