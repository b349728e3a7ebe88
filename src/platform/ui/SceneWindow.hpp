#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Size.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowSizing.hpp"

namespace nb {

class DefaultsSuite;

// A window of one of the application's scenes. It draws its own title area — a strip with the
// title, the application menu and the window buttons — over or above its content, so that the
// chrome can let the content reach under it. The window owns its content view.
class SceneWindow final : public Gtk::ApplicationWindow,
                          public Window,
                          public std::enable_shared_from_this<SceneWindow> {
 public:
  // Height of the title strip; content that reaches under it keeps this much clear.
  static constexpr int titleAreaHeight = 30;

  SceneWindow(const std::string& title, Size defaultSize, Size minimumSize,
              std::unique_ptr<View> content, const Glib::RefPtr<Gio::MenuModel>& applicationMenu);
  ~SceneWindow() override;

  View* content() const { return content_.get(); }

  // A window that holds its own appearance (the main windows) draws a dark chrome with
  // styling of its own (the "nb-dark" class), which the application's theme cannot change;
  // the other windows follow the application's theme, which the General pane sets. Off by
  // default.
  void setHoldsOwnAppearance(bool on);
  bool holdsOwnAppearance() const { return holdsOwnAppearance_; }

  // A window that keeps its title (the settings window) draws it in its title strip even
  // when its chrome hides the title; off by default.
  void setKeepsTitleShown(bool on);
  // Escape and Ctrl+W close the window, as GNOME's preference windows close (the settings
  // window). Call before the window joins the application: its keys then come before the
  // application's accelerators, whose Ctrl+W closes a tab of a main window.
  void closeWithKeys();
  // Opens at the size (and maximized state) the last window of its kind left in `suite` under
  // keys beginning with `keyPrefix`, within the screen, and keeps what this window does there:
  // whether it is maximized, at once, and its unmaximized size. Call before it is first shown.
  void rememberPlacement(std::shared_ptr<DefaultsSuite> suite, const std::string& keyPrefix);

  // Shows the application's menus as a menu bar at the start of the title strip (main
  // windows); the strip's own menu button then goes, as the bar carries the application menu.
  void showMenuBar(const Glib::RefPtr<Gio::MenuModel>& menus);
  const Gtk::PopoverMenuBar* menuBar() const { return menuBar_.get(); }

  // MARK: Window
  std::string title() const override;
  void setTitle(const std::string& title) override;
  bool isVisible() const override;
  void present() override;
  WindowChrome chrome() const override { return chrome_; }
  void applyChrome(const WindowChrome& chrome) override;

 private:
  void becameActiveChanged();
  void applyAppearance();
  // The usable size of the screen a new window opens on, in application pixels.
  static std::optional<Size> usableSize();
  void open(const WindowSizing::Opening& opening);
  void savePlacement();

  std::unique_ptr<View> content_;
  Gtk::Overlay overlay_;
  Gtk::WindowHandle titleArea_;
  Gtk::CenterBox titleBox_;
  Gtk::Label titleLabel_;
  Gtk::Box endBox_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::MenuButton menuButton_;
  std::unique_ptr<Gtk::PopoverMenuBar> menuBar_;
  Gtk::WindowControls windowControls_{Gtk::PackType::END};
  Glib::RefPtr<Gtk::CssProvider> backgroundCss_;
  WindowChrome chrome_;
  bool holdsOwnAppearance_ = false;
  bool keepsTitleShown_ = false;
  Size defaultSize_;
  Size minimumSize_;
  std::shared_ptr<DefaultsSuite> placementSuite_;
  std::string placementKey_;
  sigc::connection placementSave_;
};

}  // namespace nb
