#include "platform/ui/WindowChromeCss.hpp"
#include "platform/foundation/CssColor.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nb {

void WindowChromeCss::installSharedRules() {
  static bool installed = false;
  auto display = Gdk::Display::get_default();
  if (installed || !display) return;
  installed = true;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".nb-title-area { min-height: 30px; padding: 0 6px; "
      "  background-color: @headerbar_bg_color; border-bottom: 1px solid @headerbar_shade_color; }"
      ".nb-title-area.nb-transparent { background-color: transparent; }"
      ".nb-title-area.nb-no-separator { border-bottom: none; }"
      ".nb-title-area .nb-title { font-weight: bold; }"
      ".nb-title-area .nb-menu-bar { min-height: 0; padding: 0; background: none; }"
      ".nb-title-area .nb-menu-bar > item { min-height: 0; padding: 2px 8px; }"
      ".nb-title-area button { min-height: 22px; min-width: 22px; padding: 2px; }"
      // Over a page the buttons keep a backdrop of their own, so light pages do not hide them.
      ".nb-title-area.nb-transparent windowcontrols button,"
      ".nb-title-area.nb-transparent menubutton > button {"
      "  background-color: rgba(0,0,0,0.45); border-radius: 9999px; }"
      ".nb-title-area.nb-transparent .nb-menu-bar {"
      "  background-color: rgba(0,0,0,0.45); border-radius: 6px; }"
      // A dark window keeps its look under a light application theme: its text, its menus
      // and their pop-ups, its buttons and fields are drawn light on dark here, not by the
      // theme's dark variant (GTK has one such preference per process).
      "window.nb-dark { color: #ffffff; }"
      "window.nb-dark .nb-title-area { color: #ffffff; }"
      "window.nb-dark .nb-menu-bar > item { color: #ffffff; }"
      "window.nb-dark .nb-menu-bar > item:hover, window.nb-dark .nb-menu-bar > item:selected {"
      "  background-color: rgba(255,255,255,0.14); }"
      "window.nb-dark windowcontrols button { color: #ffffff; }"
      "window.nb-dark popover > contents, window.nb-dark popover > arrow {"
      "  background-color: #2a2a2a; color: #ffffff; border-color: rgba(255,255,255,0.12); }"
      "window.nb-dark popover modelbutton { color: #ffffff; }"
      "window.nb-dark popover modelbutton:hover, window.nb-dark popover modelbutton:selected {"
      "  background-color: rgba(255,255,255,0.12); }"
      "window.nb-dark popover modelbutton:disabled { color: rgba(255,255,255,0.45); }"
      "window.nb-dark popover modelbutton accelerator { color: rgba(255,255,255,0.55); }"
      "window.nb-dark popover separator { background-color: rgba(255,255,255,0.12); }"
      "window.nb-dark button { color: #ffffff; }"
      "window.nb-dark entry, window.nb-dark text {"
      "  background-color: #1e1e1e; color: #ffffff; caret-color: #ffffff; }"
      "window.nb-dark scrollbar slider { background-color: rgba(255,255,255,0.35); }"
      "window.nb-dark tooltip > contents { background-color: #2a2a2a; color: #ffffff; }"
      // The light theme's suggested buttons (the default answer of a window) put white text
      // on a blue of 3.8:1, less in a window in the background; the dark theme's blue keeps
      // 5.3:1 and is used under both.
      "button.suggested-action:not(:disabled) { background-image: none; "
      "  background-color: #1b6acb; color: #ffffff; }"
      "button.suggested-action:not(:disabled):hover { background-color: #1c71d8; }"
      "button.suggested-action:not(:disabled):active { background-color: #1a5fb4; }"
      "button.suggested-action:not(:disabled) label { color: inherit; }"
      // A short label ("OK") in the regular weight is drawn with strokes so thin that hardly
      // a pixel of them is the text's own white: the default answer is set in bold, as
      // GNOME's dialogs set it.
      "button.suggested-action label { font-weight: bold; }");
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string WindowChromeCss::cssColor(const Color& color) {
  return nb::cssColor(color);
}

void WindowChromeCss::preferDarkTheme() {
  if (auto settings = Gtk::Settings::get_default()) {
    settings->property_gtk_application_prefer_dark_theme() = true;
  }
}

}  // namespace nb
