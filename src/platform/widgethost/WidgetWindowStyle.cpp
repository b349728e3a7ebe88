/*
 * Keeps one CSS provider shared by all widget windows. The constructor builds the sheet and adds
 * it to the default display. backgroundClass names a class after a colour's rounded RGBA bytes and
 * records the colour's CSS under that name. reload rebuilds the whole sheet from the fixed rules
 * plus one rule per recorded class, and runs only when a new class appears.
 */
#include "platform/widgethost/WidgetWindowStyle.hpp"
#include "platform/foundation/CssColor.hpp"

#include <cstdio>

namespace nb {

namespace {

// Scales a 0..1 channel to 0..255, rounding to nearest: 0.5 gives 127.5 + 0.5, which truncates to
// 128.
int channel(double v) {
  return static_cast<int>(v * 255.0 + 0.5);
}

std::string css(Color c) {
  return cssColor(c);
}

}  // namespace

WidgetWindowStyle& WidgetWindowStyle::shared() {
  static WidgetWindowStyle style;
  return style;
}

WidgetWindowStyle::WidgetWindowStyle() : provider_(Gtk::CssProvider::create()) {
  reload();
  // With no default display, the sheet is built but never added, so no window gets these rules.
  if (auto display = Gdk::Display::get_default()) {
    Gtk::StyleContext::add_provider_for_display(display, provider_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

std::string WidgetWindowStyle::backgroundClass(Color color) {
  const std::string colour = css(color);
  char name[64];
  std::snprintf(name, sizeof name, "nb-widget-background-%02x%02x%02x%02x", channel(color.r),
                channel(color.g), channel(color.b), channel(color.a));
  // emplace keeps the first entry for a name. Two colours that round to the same bytes share the
  // first one's CSS, and asking again for a known colour does not reload.
  if (backgrounds_.emplace(name, colour).second) reload();
  return name;
}

void WidgetWindowStyle::reload() {
  // The window itself is clear so that the frame's rounded corners show where a compositor
  // draws transparency; text is light by default on the dark widget background.
  std::string sheet = std::string("window.") + kWindowClass +
                      " { background: transparent; box-shadow: none; }\n." + kFrameClass +
                      " { border-radius: " + std::to_string(kCornerRadius) +
                      "px; color: #ffffff; }\n." + kFrameClass +
                      ":focus-visible { outline: 2px solid alpha(#ffffff, 0.7); "
                      "outline-offset: -3px; }\n";
  for (const auto& [name, colour] : backgrounds_) {
    sheet +=
        "." + std::string(kFrameClass) + "." + name + " { background-color: " + colour + "; }\n";
  }
  provider_->load_from_data(sheet);
}

}  // namespace nb
