/*
 * Builds a GTK application window whose title strip is an overlay on top of the content, so the
 * content's top margin decides whether it sits below the strip or under it. Sizing comes from
 * WindowSizing, first from the defaults alone and again from saved values once rememberPlacement
 * is called. Saving runs on a maximize change, after a resize has rested for 500 ms, and at
 * unrealize. Chrome is applied only when it differs from the stored chrome. Becoming active posts
 * the window's key notification when a shared_ptr owns the window.
 */
#include "platform/ui/SceneWindow.hpp"

#include <algorithm>
#include <utility>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/WindowChromeCss.hpp"
#include "platform/ui/WindowPlacement.hpp"

namespace nb {

SceneWindow::SceneWindow(const std::string& title, Size defaultSize, Size minimumSize,
                         std::unique_ptr<View> content,
                         const Glib::RefPtr<Gio::MenuModel>& applicationMenu)
    : content_(std::move(content)), defaultSize_(defaultSize), minimumSize_(minimumSize) {
  WindowChromeCss::installSharedRules();
  set_title(title);
  set_show_menubar(false);

  // A hidden title bar: GTK still draws the window's frame, and the title area is ours.
  auto* noTitlebar = Gtk::make_managed<Gtk::Box>();
  noTitlebar->set_visible(false);
  set_titlebar(*noTitlebar);

  titleLabel_.set_text(title);
  titleLabel_.add_css_class("nb-title");
  titleLabel_.set_ellipsize(Pango::EllipsizeMode::END);
  menuButton_.set_icon_name("open-menu-symbolic");
  menuButton_.set_has_frame(false);
  menuButton_.set_tooltip_text("Menu");
  AccessibleText::name(menuButton_, "Menu");
  AccessibleText::describe(menuButton_, "Menu", "Menu");
  if (applicationMenu) menuButton_.set_menu_model(applicationMenu);
  endBox_.append(menuButton_);
  endBox_.append(windowControls_);
  titleBox_.set_center_widget(titleLabel_);
  titleBox_.set_end_widget(endBox_);
  titleArea_.set_child(titleBox_);
  titleArea_.add_css_class("nb-title-area");
  // START keeps the strip at its own height at the top of the overlay instead of stretching over
  // the whole content.
  titleArea_.set_valign(Gtk::Align::START);

  if (content_) {
    Gtk::Widget& widget = content_->widget();
    widget.set_hexpand(true);
    widget.set_vexpand(true);
    // applyChrome later sets this margin to zero when the content may reach under the strip.
    widget.set_margin_top(titleAreaHeight);
    overlay_.set_child(widget);
  }
  overlay_.add_overlay(titleArea_);
  set_child(overlay_);
  // This opening uses defaults only; rememberPlacement may call open again with saved values
  // before the window is first shown.
  open(WindowSizing::opening(defaultSize_, minimumSize_, usableSize()));

  property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &SceneWindow::becameActiveChanged));
}

SceneWindow::~SceneWindow() {
  // Stops a pending timed save so its callback cannot run on a destroyed window.
  placementSave_.disconnect();
  // The content widget and the menu bar belong to unique_ptr members, so they are unparented from
  // their containers before those members are destroyed.
  if (content_) overlay_.unset_child();
  if (menuBar_) titleBox_.unset_start_widget();
}

std::optional<Size> SceneWindow::usableSize() {
  const auto usable = WindowPlacement::usableSizeForNewWindow();
  if (!usable) return std::nullopt;
  // Without a compositor GTK draws a resize border of its own around the window (the
  // theme's 4-pixel padding and 1-pixel border of a "solid-csd" window), outside the sizes
  // set here: the window gets that much less.
  constexpr int frame = 2 * 5;
  // Example: a usable 1920 by 1080 gives 1910 by 1070; the max with 1 keeps each side at least one
  // pixel.
  return Size{std::max(usable->width - frame, 1), std::max(usable->height - frame, 1)};
}

void SceneWindow::open(const WindowSizing::Opening& opening) {
  // A zero or negative size leaves GTK's default size unchanged; the minimum and the maximized
  // state still apply.
  if (opening.size.width > 0 && opening.size.height > 0) {
    set_default_size(opening.size.width, opening.size.height);
  }
  // GTK windows have no minimum size of their own; the content's request is one.
  overlay_.set_size_request(opening.minimum.width, opening.minimum.height);
  if (opening.maximized) maximize();
}

void SceneWindow::rememberPlacement(std::shared_ptr<DefaultsSuite> suite,
                                    const std::string& keyPrefix) {
  // Only the first call with a non-null suite takes effect, so the signal handlers below are
  // connected once.
  if (!suite || placementSuite_) return;
  placementSuite_ = std::move(suite);
  placementKey_ = keyPrefix;
  std::optional<WindowSizing::Saved> saved;
  const auto width = placementSuite_->integer(placementKey_ + "Width");
  const auto height = placementSuite_->integer(placementKey_ + "Height");
  // The saved size is used only when both stored values are positive; without it the stored
  // maximized flag is not read either.
  if (width > 0 && height > 0) {
    saved = WindowSizing::Saved{
        {int(width), int(height)},
        placementSuite_->boolValue(placementKey_ + "Maximized").value_or(false)};
  }
  open(WindowSizing::opening(defaultSize_, minimumSize_, usableSize(), saved));
  // Maximizing is kept at once; a resize once it has come to rest; everything when the
  // window goes.
  property_maximized().signal_changed().connect([this] { savePlacement(); });
  // Each default-size change cancels the pending timer and starts a new 500 ms one, so a drag
  // saves once, half a second after its last change.
  const auto resized = [this] {
    placementSave_.disconnect();
    placementSave_ = Glib::signal_timeout().connect(
        [this] {
          savePlacement();
          return false;
        },
        500);
  };
  property_default_width().signal_changed().connect(resized);
  property_default_height().signal_changed().connect(resized);
  // The false argument connects this ahead of GTK's default unrealize handler.
  signal_unrealize().connect([this] { savePlacement(); }, false);
}

void SceneWindow::savePlacement() {
  placementSave_.disconnect();
  if (!placementSuite_) return;
  int width = 0, height = 0;
  // The unmaximized size: a maximized window comes back over it.
  get_default_size(width, height);
  if (width > 0 && height > 0) {
    placementSuite_->set(placementKey_ + "Width", std::int64_t{width});
    placementSuite_->set(placementKey_ + "Height", std::int64_t{height});
  }
  // Maximized is written every time, while the size is written only when GTK reports a positive
  // one.
  placementSuite_->set(placementKey_ + "Maximized", is_maximized());
}

void SceneWindow::showMenuBar(const Glib::RefPtr<Gio::MenuModel>& menus) {
  if (!menus) return;
  // A later call keeps the existing bar and only swaps its menu model.
  if (!menuBar_) {
    menuBar_ = std::make_unique<Gtk::PopoverMenuBar>(menus);
    AccessibleText::name(*menuBar_, "Menu Bar");
    menuBar_->add_css_class("nb-menu-bar");
    menuBar_->set_valign(Gtk::Align::CENTER);
    titleBox_.set_start_widget(*menuBar_);
  } else {
    menuBar_->set_menu_model(menus);
  }
  // Nothing here shows the menu button again once a bar has been shown.
  menuButton_.set_visible(false);
}

std::string SceneWindow::title() const {
  return get_title();
}

void SceneWindow::setTitle(const std::string& title) {
  set_title(title);
  titleLabel_.set_text(title);
}

bool SceneWindow::isVisible() const {
  return get_visible();
}

void SceneWindow::present() {
  Gtk::ApplicationWindow::present();
}

void SceneWindow::applyChrome(const WindowChrome& chrome) {
  // Returning early on equal chrome avoids rebuilding the background CSS provider on repeated
  // calls.
  if (chrome == chrome_) return;
  chrome_ = chrome;

  auto setClass = [this](const char* name, bool on) {
    if (on) {
      titleArea_.add_css_class(name);
    } else {
      titleArea_.remove_css_class(name);
    }
  };
  setClass("nb-transparent", chrome.titlebarTransparent);
  setClass("nb-no-separator", chrome.titlebarSeparatorHidden);
  titleLabel_.set_visible(keepsTitleShown_ || !chrome.titleHidden);
  if (content_) {
    // The margin is zero only when the chrome asks for full-size content and the view says it
    // reaches under the strip; otherwise it is the strip's height.
    const bool underStrip = chrome.fullSizeContent && content_->reachesUnderTitleArea();
    content_->widget().set_margin_top(underStrip ? 0 : titleAreaHeight);
  }

  // The old provider is removed first so that at most one background rule from here applies; no
  // background colour leaves the theme's background.
  if (backgroundCss_) {
    get_style_context()->remove_provider(backgroundCss_);
    backgroundCss_.reset();
  }
  if (chrome.backgroundColor) {
    backgroundCss_ = Gtk::CssProvider::create();
    backgroundCss_->load_from_data(
        "window { background-color: " + WindowChromeCss::cssColor(*chrome.backgroundColor) + "; }");
    get_style_context()->add_provider(backgroundCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  applyAppearance();
}

void SceneWindow::setKeepsTitleShown(bool on) {
  keepsTitleShown_ = on;
  // This uses the same rule as applyChrome, so the two calls give the same result in either order.
  titleLabel_.set_visible(keepsTitleShown_ || !chrome_.titleHidden);
}

void SceneWindow::closeWithKeys() {
  auto keys = Gtk::ShortcutController::create();
  // The capture phase lets these keys reach the controller on their way down, before the focused
  // widget handles them.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->set_scope(Gtk::ShortcutScope::LOCAL);
  auto closing = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
    close();
    return true;
  });
  // Escape in an open pop-up (a drop-down's list) closes only the pop-up.
  auto escaping = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
    for (Gtk::Widget* w = get_focus(); w; w = w->get_parent()) {
      // Returning false leaves Escape unhandled, so it goes on to the pop-up, which closes itself.
      if (dynamic_cast<Gtk::Popover*>(w)) return false;
    }
    close();
    return true;
  });
  keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape"), escaping));
  // Ctrl+W uses the plain action, so it closes the window even from inside a pop-up.
  keys->add_shortcut(
      Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Control>w"), closing));
  add_controller(keys);
}

void SceneWindow::setHoldsOwnAppearance(bool on) {
  holdsOwnAppearance_ = on;
  applyAppearance();
}

void SceneWindow::applyAppearance() {
  // Not GTK's prefer-dark flag: there is one per process, and the General pane owns it.
  const bool dark = holdsOwnAppearance_ && chrome_.appearance == WindowChrome::Appearance::dark;
  // The dark class is set only when the window holds its own appearance and its chrome asks for
  // dark; otherwise it is removed.
  if (dark) {
    add_css_class(WindowChromeCss::darkWindowClass);
  } else {
    remove_css_class(WindowChromeCss::darkWindowClass);
  }
}

void SceneWindow::becameActiveChanged() {
  if (!is_active()) return;
  // weak_from_this is empty when no shared_ptr owns the window, so no notification is posted for
  // it then.
  std::shared_ptr<SceneWindow> self = weak_from_this().lock();
  if (!self) return;  // not (or no longer) held by the application
  NotificationCenter::defaultCenter().post(std::string(nb::Window::didBecomeKeyNotification),
                                           std::shared_ptr<nb::Window>(std::move(self)));
}

}  // namespace nb
