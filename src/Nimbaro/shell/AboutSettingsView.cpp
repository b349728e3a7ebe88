#include "Nimbaro/shell/AboutSettingsView.hpp"

#include <gtkmm.h>

#include "Nimbaro/shell/AboutSettingsModel.hpp"
#include "Nimbaro/shell/Palette.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

std::string hexColor(const Color& c) {
  char buf[8];
  auto channel = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5) & 0xFF; };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

// The application icon from the icon theme, when the desktop has one installed under the
// bundle identifier.
Gtk::Widget* appIcon() {
  const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  if (!display) return nullptr;
  const std::string name = Bundle::main().bundleIdentifier();
  if (name.empty() || !Gtk::IconTheme::get_for_display(display)->has_icon(name)) return nullptr;
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name);
  image->set_pixel_size(96);
  return image;
}

}  // namespace

struct AboutSettingsView::Impl {
  Gtk::Box column{Gtk::Orientation::VERTICAL, 16};
};

AboutSettingsView::AboutSettingsView() : impl_(std::make_unique<Impl>()) {
  Gtk::Box& column = impl_->column;
  const BundleInfo info = BundleInfo::main();
  column.set_margin(20);
  column.set_halign(Gtk::Align::CENTER);

  auto spacer = [] {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_size_request(-1, 8);
    return s;
  };
  column.append(*spacer());
  if (Gtk::Widget* icon = appIcon()) column.append(*icon);

  auto* name = Gtk::make_managed<Gtk::Label>();
  name->set_markup(std::string("<span size=\"22pt\" weight=\"bold\">") +
                   AboutSettingsModel::productName + "</span>");
  column.append(*name);

  auto* tagline = Gtk::make_managed<Gtk::Label>(AboutSettingsModel::tagline);
  tagline->set_wrap(true);
  tagline->set_justify(Gtk::Justification::CENTER);
  tagline->set_max_width_chars(48);
  tagline->add_css_class("dim-label");
  column.append(*tagline);

  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  auto* version = Gtk::make_managed<Gtk::Label>();
  version->set_markup("<span font_family=\"monospace\" size=\"11pt\">" +
                      Glib::Markup::escape_text(AboutSettingsModel::versionLine(info)) + "</span>");
  version->add_css_class("dim-label");
  auto* copyright = Gtk::make_managed<Gtk::Label>();
  copyright->set_markup("<span size=\"11pt\">" +
                        Glib::Markup::escape_text(AboutSettingsModel::copyrightText(info)) +
                        "</span>");
  copyright->add_css_class("dim-label");
  footer->append(*version);
  footer->append(*copyright);
  column.append(*footer);
  column.append(*spacer());

  auto* links = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  const std::string accent = hexColor(Palette::accent());
  for (const AboutSettingsModel::Link& link : AboutSettingsModel::links()) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup("<span size=\"11pt\" weight=\"medium\" foreground=\"" + accent + "\">" +
                      Glib::Markup::escape_text(std::string(link.title)) + "</span>");
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*label);
    button->add_css_class("flat");
    const AboutSettingsModel::Link target = link;
    button->signal_clicked().connect([target] {
      if (auto url = AboutSettingsModel::linkURL(target, Bundle::main().serviceBaseURLString())) {
        Workspace::shared().openURL(*url);
      }
    });
    links->append(*button);
  }
  column.append(*links);
  auto* rest = Gtk::make_managed<Gtk::Box>();
  rest->set_vexpand(true);
  column.append(*rest);
}

AboutSettingsView::~AboutSettingsView() = default;

Gtk::Widget& AboutSettingsView::widget() {
  return impl_->column;
}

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
