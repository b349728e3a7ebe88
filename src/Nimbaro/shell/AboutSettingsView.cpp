#include "Nimbaro/shell/AboutSettingsView.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shell/AboutSettingsModel.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/ProgramIcons.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

constexpr int kIconSize = 96;
constexpr int kTaglineMaxWidth = 360;

// Each channel, taken as 0 to 1, is scaled to 0–255 and rounded: 0.5 gives 127.5 + 0.5 = 128,
// written "80".
std::string hexColor(const Color& c) {
  char buf[8];
  auto channel = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5) & 0xFF; };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

// Sizes are in the toolkit's logical pixels, the same unit as points on a standard display.
void installStyle() {
  // The flag keeps later panes from adding a second provider; it is set only after a display
  // existed, so a call made without a display tries again next time.
  static bool installed = false;
  const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  if (installed || !display) return;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".nb-about-icon { border-radius: 20px; box-shadow: 0 4px 12px rgba(0, 0, 0, 0.4); }\n"
      ".nb-about-name { font-size: 16.5pt; font-weight: bold; }\n"
      ".nb-about-tagline { font-size: 9pt; }\n"
      ".nb-about-version { font-family: monospace; font-size: 8.25pt; }\n"
      ".nb-about-copyright { font-size: 8.25pt; }\n"
      "button.nb-about-link { padding: 0 4px; min-height: 0; }\n"
      ".nb-about-link label { font-size: 8.25pt; font-weight: 500; color: " +
      hexColor(Palette::accent()) + "; }\n");
  Gtk::StyleContext::add_provider_for_display(display, css,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

// The application icon ("AppIcon"): the icon the desktop has installed under the bundle
// identifier (or the copy next to the program), drawn at 96 × 96 with rounded corners and a soft
// shadow. None without one.
Gtk::Widget* appIcon() {
  const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  if (!display) return nullptr;
  const std::string name = Bundle::main().bundleIdentifier();
  ProgramIcons::install();  // also when run from the build tree
  // An empty identifier or a theme without the icon gives nullptr, and the column then simply has
  // no icon.
  if (name.empty() || !Gtk::IconTheme::get_for_display(display)->has_icon(name)) return nullptr;
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name);
  // The program's name is written beside it.
  AccessibleText::decorative(*image);
  image->set_pixel_size(kIconSize);
  image->set_size_request(kIconSize, kIconSize);
  image->set_halign(Gtk::Align::CENTER);
  image->set_overflow(Gtk::Overflow::HIDDEN);  // clips to the rounded corners
  image->add_css_class("nb-about-icon");
  return image;
}

Gtk::Label* secondaryLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class(cssClass);
  // dim-label is the toolkit's stock class for secondary text, layered under the pane's own class.
  label->add_css_class("dim-label");
  return label;
}

}  // namespace

struct AboutSettingsView::Impl {
  // The column scrolls rather than holding the window above its minimum height.
  Gtk::ScrolledWindow scroller;
  Gtk::Box column{Gtk::Orientation::VERTICAL, 16};
};

AboutSettingsView::AboutSettingsView() : impl_(std::make_unique<Impl>()) {
  installStyle();
  // No horizontal scrolling; natural height lets the pane grow to fit its column, and a vertical
  // scrollbar appears only when it cannot.
  impl_->scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  impl_->scroller.set_propagate_natural_height(true);
  impl_->scroller.set_child(impl_->column);
  Gtk::Box& column = impl_->column;
  const BundleInfo info = BundleInfo::main();
  column.set_margin(20);
  column.set_halign(Gtk::Align::CENTER);

  // An 8-pixel empty box, added to the column's 16-pixel spacing for extra gaps at the top and
  // below the footer.
  auto spacer = [] {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_size_request(-1, 8);
    return s;
  };
  column.append(*spacer());
  if (Gtk::Widget* icon = appIcon()) column.append(*icon);

  auto* name = Gtk::make_managed<Gtk::Label>(AboutSettingsModel::productName);
  name->add_css_class("nb-about-name");
  column.append(*name);

  Gtk::Label* tagline = secondaryLabel(AboutSettingsModel::tagline, "nb-about-tagline");
  tagline->set_wrap(true);
  tagline->set_justify(Gtk::Justification::CENTER);
  // Lines of at most 360 pixels: a label's widest line is given in characters of its font, and
  // the label is kept from being laid out narrower than that (or than its text).
  tagline->signal_realize().connect([tagline] {
    const Glib::RefPtr<Pango::Context> context = tagline->get_pango_context();
    const Pango::FontMetrics metrics = context->get_metrics(context->get_font_description());
    const double charPixels =
        std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()) /
        static_cast<double>(PANGO_SCALE);
    // Without usable metrics the label keeps its default wrapping.
    if (charPixels <= 0) return;
    // With a 7.2-pixel character, 360 / 7.2 gives 50 characters a line.
    const int chars = static_cast<int>(kTaglineMaxWidth / charPixels);
    tagline->set_max_width_chars(chars);
    int textWidth = 0;
    int textHeight = 0;
    tagline->create_pango_layout(tagline->get_text())->get_pixel_size(textWidth, textHeight);
    // The minimum width is the smaller of the text's one-line width and the capped width: a
    // 200-pixel text asks for 200, a 900-pixel one for 50 × 7.2 = 360.
    tagline->set_size_request(std::min(textWidth, static_cast<int>(chars * charPixels)), -1);
  });
  column.append(*tagline);

  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  footer->append(*secondaryLabel(AboutSettingsModel::versionLine(info), "nb-about-version"));
  footer->append(*secondaryLabel(AboutSettingsModel::copyrightText(info), "nb-about-copyright"));
  column.append(*footer);
  column.append(*spacer());

  auto* links = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  for (const AboutSettingsModel::Link& link : AboutSettingsModel::links()) {
    auto* button = Gtk::make_managed<Gtk::Button>(std::string(link.title));
    button->add_css_class("flat");
    button->add_css_class("nb-about-link");
    button->set_halign(Gtk::Align::CENTER);
    // A copy of the link is captured; its string views point into the static list from links(), so
    // they stay valid after the loop.
    const AboutSettingsModel::Link target = link;
    button->signal_clicked().connect([target] {
      // The base URL is read again on every click, and a link that gives no URL does nothing.
      if (auto url = AboutSettingsModel::linkURL(target, Bundle::main().serviceBaseURLString())) {
        Workspace::shared().openURL(*url);
      }
    });
    links->append(*button);
  }
  column.append(*links);
  // An expanding empty box takes the leftover height so the content stays at the top.
  auto* rest = Gtk::make_managed<Gtk::Box>();
  rest->set_vexpand(true);
  column.append(*rest);
}

AboutSettingsView::~AboutSettingsView() = default;

Gtk::Widget& AboutSettingsView::widget() {
  // The scroller, not the column, is the pane's root widget; both are owned by Impl and live as
  // long as the view.
  return impl_->scroller;
}

// These static helpers read the main bundle on each call, with no view needed.
std::string AboutSettingsView::shortVersion() {
  return AboutSettingsModel::shortVersion(BundleInfo::main());
}

std::string AboutSettingsView::buildNumber() {
  return AboutSettingsModel::buildNumber(BundleInfo::main());
}

std::string AboutSettingsView::copyrightText() {
  return AboutSettingsModel::copyrightText(BundleInfo::main());
}

}  // namespace nb
