#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "platform/ui/Window.hpp"

namespace nb {

// A window of the application that no scene made (a pop-out, a dialog), seen through the
// Window interface. It does not own the GTK window. Of the chrome it can apply the background
// colour, except to dialogs, which follow the application's theme; its title bar belongs to
// whoever made the window.
class ForeignWindow final : public Window, public std::enable_shared_from_this<ForeignWindow> {
 public:
  explicit ForeignWindow(Gtk::Window& window);
  ~ForeignWindow() override;

  Gtk::Window& gtkWindow() const { return window_; }

  std::string title() const override;
  void setTitle(const std::string& title) override;
  bool isVisible() const override;
  void present() override;
  WindowChrome chrome() const override { return chrome_; }
  void applyChrome(const WindowChrome& chrome) override;

  // Starts posting Window::didBecomeKeyNotification; call once the adapter is held by a
  // std::shared_ptr.
  void observeActivation();

 private:
  // Dialogs draw the theme's colours, text and background together.
  bool followsTheme() const;

  Gtk::Window& window_;
  Glib::RefPtr<Gtk::CssProvider> backgroundCss_;
  sigc::connection activeConnection_;
  WindowChrome chrome_;
};

}  // namespace nb
