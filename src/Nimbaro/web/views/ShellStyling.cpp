/*
 * Small GTK helpers shared by the shell's views: installing a style sheet on the default display
 * once, switching a style class, showing a themed symbol at a size, tracking hover, and
 * hit-testing a point against a widget. Only installStyles keeps state, a set of the sheets it has
 * already added.
 */
#include "Nimbaro/web/views/ShellStyling.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/stylecontext.h>

#include <set>

#include "platform/ui/SymbolImage.hpp"

namespace nb::views {

void installStyles(const char* css) {
  // Keyed by pointer, not by text: the same literal is added once, but two equal texts at
  // different addresses are both added.
  static std::set<const char*> installed;
  auto display = Gdk::Display::get_default();
  // Without a display nothing is recorded, so a later call made once a display exists still adds
  // the sheet.
  if (!display || installed.count(css) > 0) return;
  installed.insert(css);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
  if (on) {
    widget.add_css_class(name);
  } else {
    widget.remove_css_class(name);
  }
}

void setSymbol(Gtk::Image& image, std::string_view symbol, int size) {
  image.set_from_icon_name(SymbolImage::iconNameOrFallback(symbol));
  image.set_pixel_size(size);
}

void trackHover(Gtk::Widget& widget, bool& hovered) {
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([&widget, &hovered](double, double) {
    hovered = true;
    widget.add_css_class("nb-hover");
  });
  motion->signal_leave().connect([&widget, &hovered] {
    hovered = false;
    widget.remove_css_class("nb-hover");
  });
  widget.add_controller(motion);
}

bool pointIsOn(Gtk::Widget& area, double x, double y, const Gtk::Widget& widget) {
  // Walks from the deepest widget at the point up through its parents. If pick returns the close
  // button's image, its parent, the button, matches and the answer is true. Reaching `area` first
  // means the point is elsewhere in it.
  for (Gtk::Widget* hit = area.pick(x, y); hit; hit = hit->get_parent()) {
    if (hit == &widget) return true;
    if (hit == &area) return false;
  }
  return false;
}

}  // namespace nb::views
