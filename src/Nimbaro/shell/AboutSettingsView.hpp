#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.hpp"

namespace nb {

// The About pane: icon, name and tagline, version and copyright, and links to the service's
// support, privacy and terms pages.
class AboutSettingsView final : public View {
 public:
  AboutSettingsView();
  ~AboutSettingsView() override;

  Gtk::Widget& widget() override;

  static std::string shortVersion();
  static std::string buildNumber();
  static std::string copyrightText();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
