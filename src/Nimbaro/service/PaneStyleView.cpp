/*
 * Turns the palette's bullish and bearish colours into CSS rules for the nb-bullish and nb-bearish
 * classes, added to the default display at application priority. setRowVisible hides or shows a
 * widget's parent row, or the widget itself when it has no parent.
 */
#include <gtkmm.h>

#include <string>

#include "Nimbaro/service/PaneStyle.hpp"
#include "Nimbaro/shared/Palette.hpp"

namespace nb {

namespace {

std::string cssColor(const Color& c) {
  // Each channel, taken as 0 to 1, is scaled to 0 to 255 and rounded to nearest: 0.5 gives 0.5 *
  // 255 + 0.5 = 128.
  auto channel = [](double v) { return std::to_string(static_cast<int>(v * 255.0 + 0.5)); };
  return "rgb(" + channel(c.r) + "," + channel(c.g) + "," + channel(c.b) + ")";
}

}  // namespace

void installPaneColors() {
  // Set only after the provider is added, so a call made before a display exists tries again next
  // time.
  static bool installed = false;
  if (installed) return;
  const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  if (!display) return;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".nb-bullish { color: " + cssColor(Palette::bullish()) +
                      "; } .nb-bearish { color: " + cssColor(Palette::bearish()) + "; }");
  Gtk::StyleContext::add_provider_for_display(display, css,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

void setRowVisible(Gtk::Widget& content, bool visible) {
  Gtk::Widget* row = content.get_parent();
  (row ? *row : content).set_visible(visible);
}

}  // namespace nb
