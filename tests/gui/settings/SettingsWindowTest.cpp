// The settings window with its General, Updates and About panes, the application-wide theme
// (also when it follows the desktop portal's colour scheme) and the application menu's
// "Check for Updates…" against the local service's feed.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/GeneralSettingsView.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/shell/SettingsScene.hpp"
#include "Nimbaro/shell/SettingsSceneView.hpp"
#include "Nimbaro/shell/UpdaterSettingsModel.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ProgramIcons.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/ui/Theme.hpp"
#include "platform/updater/StandardUpdaterController.hpp"
#include "platform/updater/Updater.hpp"
#include "platform/updater/UpdaterWindow.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/TempDir.hpp"
#include "support/UpdateSigningKey.hpp"
#include "support/WidgetTree.hpp"

namespace nb {
namespace {

using test::GuiTest;

using test::findAll;

// Unlike a visible-only list, this collects every label, including hidden and empty ones.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (Gtk::Label* l : findAll<Gtk::Label>(root)) out.push_back(l->get_text());
  return out;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The segments of the theme choice are toggle buttons; matched on their label property exactly.
Gtk::ToggleButton* segmentLabelled(Gtk::Widget& root, const std::string& label) {
  for (Gtk::ToggleButton* b : findAll<Gtk::ToggleButton>(root)) {
    if (b->get_label().raw() == label) return b;
  }
  return nullptr;
}

// Reads the GTK setting through GObject; the value comes back as a gboolean.
bool prefersDarkTheme() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark == TRUE;
}

// A stand-in for the desktop portal's settings interface on the test's private session bus.
class FakeSettingsPortal {
 public:
  // Gets the session bus, registers the settings object at the portal path and asks for the
  // portal's name. owned_ is set only when the name is acquired from the main loop, which is why
  // tests wait on owned().
  explicit FakeSettingsPortal(std::uint32_t colorScheme) : colorScheme_(colorScheme) {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Only ReadOne and the SettingChanged signal are declared.
    static const char* xml =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    // Only method calls are handled; static, so the table outlives the registration.
    static const GDBusInterfaceVTable vtable{&FakeSettingsPortal::onCall, nullptr, nullptr, {}};
    // this is the user data for calls, so the object must stay alive until the destructor
    // unregisters it.
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeSettingsPortal*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
  }
  // Releases the name first, then the object, then the parsed XML and the connection.
  ~FakeSettingsPortal() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_node_info_unref(info_);
    g_object_unref(connection_);
  }

  bool owned() const { return owned_; }
  int reads() const { return reads_; }

  // The stored value is updated before the signal, so a ReadOne after the change returns the same
  // value the signal carried.
  void change(std::uint32_t colorScheme) {
    colorScheme_ = colorScheme;
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(colorScheme)),
                                  nullptr);
  }

 private:
  // Answers only a ReadOne for the appearance namespace's color-scheme key; every other call gets
  // a NotFound error.
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeSettingsPortal*>(data);
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    // With &s the strings point into parameters and are valid only during this call.
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    if (g_strcmp0(method, "ReadOne") != 0 || g_strcmp0(ns, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
      return;
    }
    // Counts only successful reads, so a test can tell a fresh read from a signal that was heard.
    ++self->reads_;
    // ReadOne's out signature is a single variant, so the uint32 is wrapped as (v).
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_uint32(self->colorScheme_)));
  }

  std::uint32_t colorScheme_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  int reads_ = 0;
};

class SettingsWindowTest : public GuiTest {
 protected:
  // The bundle's settings are saved before any test overrides them, and the service address points
  // at this fixture's service.
  void SetUp() override {
    GuiTest::SetUp();
    saved_ = Bundle::main().settings();
    Bundle::main().overrideServiceBaseURL(service.baseURL());
  }
  // Window and updater go before the base teardown; the saved settings are put back last, after
  // everything that might read them.
  void TearDown() override {
    if (window) window->hide();
    window.reset();
    updater.reset();
    GuiTest::TearDown();
    Bundle::main().overrideSettings(saved_);
  }

  // The query describes the release the service's feed lists; version=2.0&build=5, for instance,
  // is offered as newer than the 1.0 (1) below.
  std::string feed(const std::string& query) const {
    return service.url("/updates/feed.xml?" + query);
  }

  // The current version is fixed at 1.0 build 1. Downloads go under the temporary folder, and an
  // empty public key makes a build without a key. A new call replaces and destroys any earlier
  // updater.
  void makeUpdater(const std::string& feedURL, const std::string& publicKey = {}) {
    Updater::Configuration c;
    c.defaults = defaults;
    c.feedURL = URL::parse(feedURL);
    c.currentVersion = SoftwareVersion::parse("1.0", "1");
    c.session = &session;
    c.downloadFolder = folder.path() / "Updates";
    c.userDriver = updaterWindow;
    c.publicEDKey = publicKey;
    updater = std::make_unique<Updater>(std::move(c));
  }

  // The settings window as the application opens it, shown and laid out.
  SettingsSceneView& openSettings() {
    // Only when the test has not built an updater: the default feed lists 1.0 build 1, the current
    // version, so no update is offered.
    if (!updater) makeUpdater(feed("version=1.0&build=1&sha256=" + std::string(64, '0')));
    SettingsWindowScene scene = SettingsScene(*updater).body();
    window = std::make_shared<SceneWindow>(scene.title, scene.minimumSize, scene.minimumSize,
                                           scene.makeContent(), nullptr);
    window->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return window->get_width() > 0; }));
    // The scene's content is the settings view.
    return *dynamic_cast<SettingsSceneView*>(window->content());
  }

  // The position of the pane titled `title` among the shown ones (-1 when it is not shown).
  int paneIndex(SettingsSceneView& view, const std::string& title) {
    auto& tabs = dynamic_cast<Gtk::Notebook&>(view.widget());
    for (int i = 0; i < tabs.get_n_pages(); ++i) {
      if (Gtk::Widget* label = tabs.get_tab_label(*tabs.get_nth_page(i));
          label && contains(labelTexts(*label), title)) {
        return i;
      }
    }
    return -1;
  }

  // The index must be a valid page, for example one that paneIndex returned other than -1.
  Gtk::Widget& pane(SettingsSceneView& view, int index) {
    auto& tabs = dynamic_cast<Gtk::Notebook&>(view.widget());
    return *tabs.get_nth_page(index);
  }

  test::LocalService service;
  test::TempDir folder{"nb-settings"};
  std::shared_ptr<DefaultsSuite> defaults =
      DefaultsSuite::open("settings-gui-" + UUID::random().uuidString());
  // Shared by every updater that makeUpdater builds during one test.
  std::shared_ptr<UpdaterWindow> updaterWindow = std::make_shared<UpdaterWindow>();
  URLSession session;
  std::unique_ptr<Updater> updater;
  std::shared_ptr<SceneWindow> window;

 private:
  // Holds the bundle settings from before the test, put back in TearDown.
  BuildSettings saved_;
};

// First in this file: the theme follows the desktop from the first time it is applied.
TEST_F(SettingsWindowTest, AutoFollowsTheDesktopPortalAndAnOwnChoiceWins) {
  FakeSettingsPortal portal(1);  // the desktop prefers dark
  // The theme's first read must reach this object, so the test waits until the name is held.
  ASSERT_TRUE(runMainLoopUntil([&] { return portal.owned(); }));

  GeneralSettingsView::applyAppearance(SettingsStore::AppearanceMode::auto_);
  ASSERT_TRUE(runMainLoopUntil([] { return prefersDarkTheme(); }));
  // A single read: the later change arrives as a signal and is not read again.
  EXPECT_EQ(portal.reads(), 1);

  portal.change(2);  // the desktop turns light
  ASSERT_TRUE(runMainLoopUntil([] { return !prefersDarkTheme(); }));
  // The last scheme the signal reported is kept as the system scheme.
  EXPECT_EQ(Theme::systemColorScheme(), Theme::SystemColorScheme::preferLight);

  // An explicit choice applies at once, without running the main loop.
  GeneralSettingsView::applyAppearance(SettingsStore::AppearanceMode::dark);
  EXPECT_TRUE(prefersDarkTheme());
  portal.change(2);  // while the user chose dark, the desktop does not decide
  // Lets the signal be delivered, to show that it is heard but ignored while dark is chosen.
  drainMainLoop();
  EXPECT_TRUE(prefersDarkTheme());

  GeneralSettingsView::applyAppearance(SettingsStore::AppearanceMode::auto_);
  // Going back to auto uses the last scheme heard, light, immediately; no new signal is needed.
  EXPECT_FALSE(prefersDarkTheme());
  portal.change(1);
  ASSERT_TRUE(runMainLoopUntil([] { return prefersDarkTheme(); }));
}

TEST_F(SettingsWindowTest, ShowsTheBuiltPanesInOrderAtLeastAtTheMinimumSize) {
  SettingsSceneView& view = openSettings();
  auto& tabs = dynamic_cast<Gtk::Notebook&>(view.widget());
  // Seven panes, in the order of the titles and icons below.
  ASSERT_EQ(view.paneCount(), 7);

  const std::vector<std::string> titles{"General", "Tray",    "Notifications", "Ask NB",
                                        "Updates", "Account", "About"};
  const std::vector<std::string> icons{"emblem-system-symbolic",
                                       "view-more-horizontal-symbolic",
                                       "preferences-system-notifications-symbolic",
                                       "starred-symbolic",
                                       "view-refresh-symbolic",
                                       "avatar-default-symbolic",
                                       "dialog-information-symbolic"};
  // Each tab label must hold exactly one text, its title, and one image with the matching icon;
  // each pane is photographed after being selected.
  for (int i = 0; i < view.paneCount(); ++i) {
    SCOPED_TRACE(titles[i]);
    Gtk::Widget* label = tabs.get_tab_label(*tabs.get_nth_page(i));
    ASSERT_TRUE(label);
    EXPECT_EQ(labelTexts(*label), std::vector<std::string>{titles[i]});
    const auto images = findAll<Gtk::Image>(*label);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->get_icon_name().raw(), icons[i]);

    view.selectPane(i);
    EXPECT_TRUE(
        test::saveScreenshot(*window, test::artifactsDir("settings") / (titles[i] + ".png")));
  }

  // The window cannot be made smaller than 520 × 360.
  window->set_default_size(200, 100);
  drainMainLoop();
  int minWidth = 0;
  int minHeight = 0;
  int natural = 0;
  int baseline = 0;
  // Measures the minimum width first, then the minimum height at that width. The requested 200 ×
  // 100 must not reduce either.
  window->measure(Gtk::Orientation::HORIZONTAL, -1, minWidth, natural, baseline, baseline);
  window->measure(Gtk::Orientation::VERTICAL, minWidth, minHeight, natural, baseline, baseline);
  EXPECT_GE(minWidth, 520);
  EXPECT_GE(minHeight, 360);
}

// The window opens at the size it keeps: its first frame is drawn tall enough for the
// tallest pane, instead of at the minimum size and again once it has grown (a second layout
// and paint the user sees as a late or flickering window).
TEST_F(SettingsWindowTest, TheFirstFrameIsDrawnAtTheSizeThatShowsTheTallestPane) {
  // Builds the window as openSettings does but does not present it yet, so the tick callback is in
  // place before the first frame.
  if (!updater) makeUpdater(feed("version=1.0&build=1&sha256=" + std::string(64, '0')));
  SettingsWindowScene scene = SettingsScene(*updater).body();
  window = std::make_shared<SceneWindow>(scene.title, scene.minimumSize, scene.minimumSize,
                                         scene.makeContent(), nullptr);
  std::vector<std::pair<int, int>> frameSizes;
  // Records each new non-zero size on each frame; it returns true to stay installed for the whole
  // test.
  window->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    const std::pair<int, int> size{window->get_width(), window->get_height()};
    if (size.first > 0 && (frameSizes.empty() || frameSizes.back() != size)) {
      frameSizes.push_back(size);
    }
    return true;
  });
  window->present();
  // Waits for the first frame that has a size.
  ASSERT_TRUE(runMainLoopUntil([&] { return !frameSizes.empty(); }));
  // Frames keep coming while the window is shown; a late growth would show within these.
  const std::size_t frames = 20;
  std::size_t seen = 0;
  // Forces a redraw on each tick so that frames keep coming; it removes itself after 20 by
  // returning false.
  window->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    ++seen;
    window->queue_draw();
    return seen < frames;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return seen >= frames; }));
  // A single size means no frame was drawn before the window reached its final size.
  EXPECT_EQ(frameSizes.size(), 1u)
      << "the window was drawn at " << frameSizes.size() << " sizes; last "
      << frameSizes.back().first << "x" << frameSizes.back().second;
  // The first frame is taller than the minimum, so the window opened already grown.
  EXPECT_GT(frameSizes.front().second, scene.minimumSize.height);

  auto& view = *dynamic_cast<SettingsSceneView*>(window->content());
  auto& tabs = dynamic_cast<Gtk::Notebook&>(view.widget());
  // Each pane wrapped in a scrolled window must fit without scrolling; the 1-pixel margin allows
  // for rounding. Panes without a scroller are skipped.
  for (int i = 0; i < view.paneCount(); ++i) {
    view.selectPane(i);
    drainMainLoop();
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(tabs.get_nth_page(i));
    if (!scroller) continue;
    auto adjustment = scroller->get_vadjustment();
    EXPECT_LE(adjustment->get_upper(), adjustment->get_page_size() + 1.0)
        << "pane " << i << " scrolls";
  }
}

// With the application's chrome (content reaching under the title strip) the pane tabs stay
// clear of the strip's drag area: a click on a tab reaches the tab, not the strip, which
// would start a window move or, clicked twice, maximise the window.
TEST_F(SettingsWindowTest, ThePaneTabsTakeMouseClicksUnderTheApplicationsChrome) {
  SettingsSceneView& view = openSettings();
  // Makes the content reach under the title strip, the case in which a drag area could cover the
  // tabs.
  AppDelegate::styleWindow(*window);
  ASSERT_TRUE(window->chrome().fullSizeContent);
  auto& tabs = dynamic_cast<Gtk::Notebook&>(view.widget());
  drainMainLoop();
  const std::vector<std::string> titles{"General", "Tray",    "Notifications", "Ask NB",
                                        "Updates", "Account", "About"};
  ASSERT_EQ(view.paneCount(), static_cast<int>(titles.size()));
  for (int i = view.paneCount() - 1; i >= 0; --i) {
    SCOPED_TRACE(titles[i]);
    Gtk::Widget* label = tabs.get_tab_label(*tabs.get_nth_page(i));
    ASSERT_TRUE(label);
    double x = 0;
    double y = 0;
    // The centre of the tab label, converted to window coordinates; pick returns the deepest
    // widget at that point.
    ASSERT_TRUE(label->translate_coordinates(*window, label->get_width() / 2.0,
                                             label->get_height() / 2.0, x, y));
    Gtk::Widget* hit = window->pick(x, y);
    ASSERT_TRUE(hit);
    // The hit must be the label itself or a widget inside it.
    EXPECT_TRUE(hit == label || hit->is_ancestor(*label))
        << "the click lands on " << G_OBJECT_TYPE_NAME(hit->gobj());
    // No widget from the hit up to the window may be a drag area, or the click would move the
    // window instead.
    for (Gtk::Widget* w = hit; w; w = w->get_parent()) {
      EXPECT_FALSE(dynamic_cast<Gtk::WindowHandle*>(w)) << "the click lands in the drag area";
    }
    // What the tab's click does: its pane comes to the front.
    tabs.set_current_page(i);
    drainMainLoop();
    EXPECT_EQ(tabs.get_current_page(), i);
    EXPECT_TRUE(test::saveScreenshot(
        *window, test::artifactsDir("settings") / ("clicked-" + titles[i] + ".png")));
  }
}

TEST_F(SettingsWindowTest, GeneralPaneEditsTheSharedStoreAndAppliesTheTheme) {
  // The store and the application's theme belong to the process: start from the defaults and
  // from a desktop that states no preference, whatever an earlier test left.
  SettingsStore& store = SettingsStore::shared();
  // The shared store keeps values between tests, so these three are reset to the defaults the
  // checks expect.
  store.appearance = SettingsStore::AppearanceMode::auto_;
  store.restoreLastSession = true;
  store.defaultTab = SettingsStore::DefaultTab::market;
  // The portal reports no preference.
  FakeSettingsPortal portal(0);
  ASSERT_TRUE(runMainLoopUntil([&] { return portal.owned(); }));
  GeneralSettingsView::applyAppearance(SettingsStore::AppearanceMode::auto_);
  // The signal reaches a theme that already listens, and the read reaches a theme that starts
  // listening now, so either way the system scheme ends at no preference.
  portal.change(0);  // heard by a theme that already listens; read by one that starts now
  ASSERT_TRUE(runMainLoopUntil(
      [] { return Theme::systemColorScheme() == Theme::SystemColorScheme::noPreference; }));
  SettingsSceneView& view = openSettings();
  // General is the first pane.
  Gtk::Widget& general = pane(view, 0);
  const std::vector<std::string> texts = labelTexts(general);
  for (const char* text :
       {"Appearance", "Theme", "Startup", "Default tab", "Restore previously open ticker windows",
        "Nimbaro opens one dashboard window on launch; with workspaces on, it reopens the tabs "
        "of your saved workspaces."}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }

  Gtk::ToggleButton* dark = segmentLabelled(general, "Dark");
  Gtk::ToggleButton* automatic = segmentLabelled(general, "Auto (System)");
  ASSERT_TRUE(dark && automatic && segmentLabelled(general, "Light"));
  EXPECT_TRUE(automatic->get_active());  // the store's default

  // The segment writes the store, the store writes the defaults key as the string "dark", and the
  // theme changes, all without the main loop.
  dark->set_active(true);
  EXPECT_EQ(store.appearance.get(), SettingsStore::AppearanceMode::dark);
  EXPECT_EQ(store.defaults->string("nb.settings.appearance"), "dark");
  EXPECT_TRUE(prefersDarkTheme());
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("settings") / "General-dark.png"));

  automatic->set_active(true);
  EXPECT_EQ(store.defaults->string("nb.settings.appearance"), "auto");
  EXPECT_FALSE(prefersDarkTheme());  // the desktop states no preference: GTK's own default

  // The only switch is for restoring the last session.
  const auto switches = findAll<Gtk::Switch>(general);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_TRUE(switches[0]->get_active());
  switches[0]->set_active(false);
  EXPECT_FALSE(store.restoreLastSession.get());
  EXPECT_EQ(store.defaults->boolValue("nb.settings.restoreLastSession"), false);

  const auto dropDowns = findAll<Gtk::DropDown>(general);
  ASSERT_EQ(dropDowns.size(), 1u);
  EXPECT_EQ(dropDowns[0]->get_selected(), 0u);  // Market
  // Row 4 maps to the watchlist tab and is stored as "watchlist"; row 0 is the market tab.
  dropDowns[0]->set_selected(4);
  EXPECT_EQ(store.defaultTab.get(), SettingsStore::DefaultTab::watchlist);
  EXPECT_EQ(store.defaults->string("nb.settings.defaultTab"), "watchlist");

  // Showing the pane again applies the stored theme, also when nothing changed.
  store.appearance = SettingsStore::AppearanceMode::dark;
  ASSERT_TRUE(prefersDarkTheme());
  // The theme is forced light behind the store's back, so the stored value and the applied theme
  // now differ.
  Theme::setApplicationAppearance(Theme::Appearance::light);
  // Leaving General and coming back must apply the stored dark again, although the stored value
  // did not change.
  view.selectPane(1);
  drainMainLoop();
  view.selectPane(0);
  ASSERT_TRUE(runMainLoopUntil([] { return prefersDarkTheme(); }));
  // Puts the shared store back to auto for the tests that follow.
  store.appearance = SettingsStore::AppearanceMode::auto_;
}

// The second tab: the menu-bar item's switch, the popover's sections and the poller's
// interval, each bound to the shared store and following it.
TEST_F(SettingsWindowTest, MenuBarPaneEditsTheItemThePopoverAndTheRefreshInterval) {
  SettingsStore& store = SettingsStore::shared();
  // The shared store is reset, with an override of 0 meaning the Auto row.
  store.menuBarEnabled = true;
  store.menuBarShowSignals = true;
  store.menuBarShowWatchlist = true;
  store.menuBarPollSecondsOverride = 0;
  SettingsSceneView& view = openSettings();
  ASSERT_EQ(paneIndex(view, "Tray"), 1);
  view.selectPane(1);
  Gtk::Widget& menuBar = pane(view, 1);
  const std::vector<std::string> texts = labelTexts(menuBar);
  for (const char* text :
       {"Tray Item", "Show Nimbaro in the tray",
        "Click the tray item (on GNOME, the top bar's indicator) for a live portfolio glance, "
        "top signals, and watchlist tickers \u2014 no need to keep the dashboard window open.",
        "Glance Contents", "Show top signals", "Show watchlist", "Refresh Cadence", "Refresh every",
        "Auto switches between 30 seconds (regular session) and 5 minutes (after-hours) so the "
        "tray item isn't pulling data when the market is closed."}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  const auto switches = findAll<Gtk::Switch>(menuBar);
  // In order: the tray item, top signals, then the watchlist.
  ASSERT_EQ(switches.size(), 3u);
  Gtk::Switch& item = *switches[0];
  Gtk::Switch& signals = *switches[1];
  Gtk::Switch& watchlist = *switches[2];
  const auto dropDowns = findAll<Gtk::DropDown>(menuBar);
  ASSERT_EQ(dropDowns.size(), 1u);
  Gtk::DropDown& interval = *dropDowns[0];
  std::vector<std::string> options;
  // The drop-down's model is a string list, so its rows can be read as texts.
  auto strings = std::dynamic_pointer_cast<Gtk::StringList>(interval.get_model());
  ASSERT_TRUE(strings);
  for (guint i = 0; i < strings->get_n_items(); ++i) options.push_back(strings->get_string(i));
  EXPECT_EQ(options,
            (std::vector<std::string>{"Auto (30s during market hours)", "Every 30 seconds",
                                      "Every 1 minute", "Every 2 minutes", "Every 5 minutes"}));
  EXPECT_EQ(interval.get_selected(), 0u);
  EXPECT_TRUE(item.get_active() && signals.get_active() && watchlist.get_active());
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("settings") / "Menu Bar-pane.png"));

  // Without the item only the watchlist switch is held; both keep their values.
  item.set_active(false);
  EXPECT_FALSE(store.menuBarEnabled.get());
  EXPECT_EQ(store.defaults->boolValue("nb.settings.menuBarEnabled"), false);
  EXPECT_FALSE(watchlist.get_sensitive());
  EXPECT_TRUE(watchlist.get_active());
  EXPECT_TRUE(signals.get_sensitive());
  EXPECT_TRUE(signals.get_active());
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("settings") / "Menu Bar-item-off.png"));
  signals.set_active(false);
  EXPECT_FALSE(store.menuBarShowSignals.get());
  EXPECT_EQ(store.defaults->boolValue("nb.settings.menuBarShowSignals"), false);
  EXPECT_TRUE(store.menuBarShowWatchlist.get());

  struct Choice {
    guint row;
    std::int64_t seconds;
  };
  // Row 1 stores 30 seconds and row 4 stores 300; row 0 stores 0, which is Auto. Each is written
  // to the defaults key menuBarPollSeconds.
  for (const Choice c : {Choice{1, 30}, Choice{4, 300}, Choice{0, 0}}) {
    interval.set_selected(c.row);
    EXPECT_EQ(store.menuBarPollSecondsOverride.get(), c.seconds) << c.row;
    EXPECT_EQ(store.defaults->integer("nb.settings.menuBarPollSeconds"), c.seconds) << c.row;
  }

  // Written elsewhere: the pane follows; a value no row offers selects none and stays stored.
  store.menuBarPollSecondsOverride = 120;
  EXPECT_EQ(interval.get_selected(), 3u);
  // No row offers 45, so none is selected, and the pane does not overwrite the stored 45.
  store.menuBarPollSecondsOverride = 45;
  EXPECT_EQ(interval.get_selected(), GTK_INVALID_LIST_POSITION);
  EXPECT_EQ(store.menuBarPollSecondsOverride.get(), 45);
  // Turning the item back on in the store makes the watchlist switch usable again.
  store.menuBarEnabled = true;
  store.menuBarShowSignals = true;
  EXPECT_TRUE(item.get_active());
  EXPECT_TRUE(signals.get_active());
  EXPECT_TRUE(watchlist.get_sensitive());
  // Resets the shared value for later tests.
  store.menuBarPollSecondsOverride = 0;
}

// Holds a label and an entry, as a main window's content would.
class PlainContent final : public View {
 public:
  // Appends the label and the entry to a vertical box spaced 8 pixels apart; label_ and entry_ are
  // public so tests can read their colours.
  PlainContent() {
    box_.append(label_);
    box_.append(entry_);
  }
  Gtk::Widget& widget() override { return box_; }
  Gtk::Label label_{"Dashboard"};
  Gtk::Entry entry_;

 private:
  // Declared last, so the box is built after label_ and entry_ and destroyed before them.
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
};

// Light means each channel is above 0.8, for example (0.9, 0.9, 0.9).
bool isLight(const Gdk::RGBA& c) {
  return c.get_red() > 0.8 && c.get_green() > 0.8 && c.get_blue() > 0.8;
}

// A main window keeps its dark look when the General pane makes the application light; the
// settings window follows the pane.
TEST_F(SettingsWindowTest, AMainWindowStaysDarkWhenTheGeneralPaneChoosesLight) {
  auto menus = Gio::Menu::create();
  auto file = Gio::Menu::create();
  file->append("New Tab", "app.none");
  menus->append_submenu("File", file);
  // A main window with a one-item menu bar that holds its own appearance, so the application-wide
  // choice should not reach it.
  auto main = std::make_shared<SceneWindow>("Nimbaro", Size{900, 600}, Size{600, 400},
                                            std::make_unique<PlainContent>(), nullptr);
  main->showMenuBar(menus);
  main->setHoldsOwnAppearance(true);
  AppDelegate::styleWindow(*main);
  main->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return main->get_width() > 0; }));

  SettingsSceneView& view = openSettings();
  AppDelegate::styleWindow(*window);
  Gtk::ToggleButton* light = segmentLabelled(pane(view, 0), "Light");
  ASSERT_TRUE(light);
  // Choosing Light turns the application's dark preference off at once.
  light->set_active(true);
  EXPECT_FALSE(prefersDarkTheme());
  drainMainLoop();

  auto* content = dynamic_cast<PlainContent*>(main->content());
  ASSERT_TRUE(content);
  // The main window keeps its dark class, and its text and menu labels are still drawn light.
  EXPECT_TRUE(main->has_css_class("nb-dark"));
  EXPECT_TRUE(isLight(content->label_.get_style_context()->get_color()))
      << "text is drawn light on the dark window";
  // menuBar() returns a const pointer; findAll needs a non-const widget.
  const auto menuLabels = findAll<Gtk::Label>(*const_cast<Gtk::PopoverMenuBar*>(main->menuBar()));
  ASSERT_FALSE(menuLabels.empty());
  EXPECT_TRUE(isLight(menuLabels[0]->get_style_context()->get_color()));
  EXPECT_TRUE(test::saveScreenshot(
      *main, test::artifactsDir("settings") / "main-window-dark-under-light.png"));

  // The settings window is not a main window: it follows the pane.
  EXPECT_FALSE(window->has_css_class("nb-dark"));
  const auto paneLabels = findAll<Gtk::Label>(pane(view, 0));
  ASSERT_FALSE(paneLabels.empty());
  EXPECT_FALSE(isLight(paneLabels[0]->get_style_context()->get_color()));
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("settings") / "settings-light.png"));
  main->hide();
  // Restores the shared store that this test changed through the pane.
  SettingsStore::shared().appearance = SettingsStore::AppearanceMode::auto_;
}

TEST_F(SettingsWindowTest, UpdatesPaneStartsFromTheFlagsAndChecksAgainstTheFeed) {
  // The caption names the host of the bundle's feed address.
  BuildSettings settings = Bundle::main().settings();
  settings.updateFeedURL = feed("version=2.0&build=5&sha256=" + std::string(64, 'a'));
  Bundle::main().overrideSettings(settings);
  makeUpdater(settings.updateFeedURL);
  // Both flags are set before the window opens, so the pane must start from them.
  updater->setAutomaticallyChecksForUpdates(false);
  updater->setAutomaticallyDownloadsUpdates(true);
  SettingsSceneView& view = openSettings();
  const int updatesIndex = paneIndex(view, "Updates");
  view.selectPane(updatesIndex);
  Gtk::Widget& updates = pane(view, updatesIndex);

  const std::vector<std::string> texts = labelTexts(updates);
  for (const char* text :
       {"Automatic Updates", "Automatically check for updates", "Automatically download updates",
        "Nimbaro Updater checks 127.0.0.1 roughly every hour while the app is running and "
        "prompts you when a new build is available.",
        "Manual Check", "Check for Updates Now",
        "Bypasses the once-per-hour schedule. Same path as Nimbaro → Check for Updates… in the "
        "menu bar.",
        "Status", "Current version", "Last checked", "Never (will check shortly after launch)"}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  // Built from the bundle's info values, with "?" where one is missing.
  const std::string version = Bundle::main().infoValue("CFBundleShortVersionString").value_or("?") +
                              " (build " +
                              Bundle::main().infoValue("CFBundleVersion").value_or("?") + ")";
  EXPECT_TRUE(contains(texts, version)) << version;

  const auto switches = findAll<Gtk::Switch>(updates);
  ASSERT_EQ(switches.size(), 2u);
  // Checks off, so the download switch is disabled but keeps its stored value.
  EXPECT_FALSE(switches[0]->get_active());
  EXPECT_TRUE(switches[1]->get_active());  // keeps its value while disabled
  EXPECT_FALSE(switches[1]->get_sensitive());
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("settings") / "Updates-checks-off.png"));

  switches[0]->set_active(true);
  EXPECT_TRUE(updater->automaticallyChecksForUpdates());
  EXPECT_TRUE(switches[1]->get_sensitive());
  EXPECT_TRUE(switches[1]->get_active());
  EXPECT_TRUE(updater->automaticallyDownloadsUpdates());

  // "Check for Updates Now" runs the updater's own check, whose window shows the outcome.
  Gtk::Button* check = nullptr;
  for (Gtk::Button* b : findAll<Gtk::Button>(updates)) {
    if (contains(labelTexts(*b), "Check for Updates Now")) check = b;
  }
  ASSERT_TRUE(check);
  check->activate();
  Gtk::Window* result = nullptr;
  // Waits for the updater's window with the offer, proving the button ran a full check.
  ASSERT_TRUE(runMainLoopUntil([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_title() == "Software Update" && w->get_visible() &&
          contains(labelTexts(*w), "A new version of Nimbaro is available!")) {
        result = w;
      }
    }
    return result != nullptr;
  }));
  EXPECT_TRUE(test::saveScreenshot(*result, test::artifactsDir("settings") / "update-found.png"));
  EXPECT_TRUE(updater->lastUpdateCheckDate());

  // The status shows the check once the pane is shown again.
  view.selectPane(0);
  drainMainLoop();
  view.selectPane(updatesIndex);
  drainMainLoop();
  EXPECT_FALSE(contains(labelTexts(updates), "Never (will check shortly after launch)"));
  // Closes the update window so it is not left open for the next test.
  result->close();
}

// A package's build (no in-app updater): the pane says the package manager brings the updates,
// and its switches and its check button cannot be used.
TEST_F(SettingsWindowTest, WithoutTheInAppUpdaterTheUpdatesPaneSaysWhoUpdates) {
  BuildSettings settings = Bundle::main().settings();
  // Turns off the in-app updater for this build.
  settings.inAppUpdater = false;
  Bundle::main().overrideSettings(settings);
  makeUpdater(settings.updateFeedURL);
  SettingsSceneView& view = openSettings();
  const int updatesIndex = paneIndex(view, "Updates");
  view.selectPane(updatesIndex);
  Gtk::Widget& updates = pane(view, updatesIndex);
  drainMainLoop();
  EXPECT_TRUE(contains(labelTexts(updates), UpdaterSettingsModel::packageManagedCaption));
  // Each switch and the check button must be disabled.
  for (Gtk::Switch* s : findAll<Gtk::Switch>(updates)) EXPECT_FALSE(s->get_sensitive());
  for (Gtk::Button* b : findAll<Gtk::Button>(updates)) {
    if (contains(labelTexts(*b), "Check for Updates Now")) EXPECT_FALSE(b->get_sensitive());
  }
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("settings") / "Updates-packaged.png"));
}

// The bytes the local service serves for a release's download.
std::string servedUpdatePackage(const std::string& version) {
  // 64 lines of 27 bytes each for "2.0", 1728 bytes in all; the test signs these bytes, so they
  // must match what the service sends.
  std::string out;
  for (int i = 0; i < 64; ++i) out += "Nimbaro " + version + " update package\n";
  return out;
}

// The window says the download was verified only for a file signed with the build's key; a
// file changed after signing is refused with the reason, in the window.
TEST_F(SettingsWindowTest, TheUpdateWindowSaysSignatureVerifiedOnlyForASignedFile) {
  // A signing key pair made for this test.
  const test::UpdateSigningKey key;
  const std::string bytes = servedUpdatePackage("2.0");
  // The query lists the file name, the SHA-256 of the bytes and the signature over them; the
  // second case adds tamper=1 to the same query.
  const std::string release = "version=2.0&build=5&file=Nimbaro-2.0.tar.gz&sha256=" +
                              UpdateDownloader::sha256(dataFromString(bytes)) +
                              "&edSignature=" + test::UpdateSigningKey::queryValue(key.sign(bytes));
  struct Case {
    const char* name;
    std::string query;
    const char* heading;
    const char* text;
    const char* screenshot;
  } cases[] = {
      {"signed", release, "Update downloaded", "was downloaded and its signature verified",
       "update-signature-verified.png"},
      {"changed after signing", release + "&tamper=1", "Update Error",
       "signature is not valid for this build's update key; the file was removed",
       "update-signature-refused.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh updater with this key for each case, so the first case's state does not carry over.
    makeUpdater(feed(c.query), key.publicKey());
    updater->checkForUpdates();
    // Waits for a visible update window that shows the heading; nullptr when the wait ends without
    // one.
    const auto shown = [&](const char* heading) -> Gtk::Window* {
      Gtk::Window* found = nullptr;
      const bool seen = runMainLoopUntil([&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          if (w->get_title() == "Software Update" && w->get_visible() &&
              contains(labelTexts(*w), heading)) {
            found = w;
          }
        }
        return found != nullptr;
      });
      return seen ? found : nullptr;
    };
    Gtk::Window* offer = shown("A new version of Nimbaro is available!");
    ASSERT_TRUE(offer);
    Gtk::Button* download = nullptr;
    for (Gtk::Button* b : findAll<Gtk::Button>(*offer)) {
      if (contains(labelTexts(*b), "Download")) download = b;
    }
    ASSERT_TRUE(download);
    download->activate();
    Gtk::Window* result = shown(c.heading);
    ASSERT_TRUE(result);
    std::string all;
    for (const std::string& t : labelTexts(*result)) all += t + "\n";
    EXPECT_NE(all.find(c.text), std::string::npos) << all;
    // Neither outcome may speak of a checksum; the window reports on the signature.
    EXPECT_EQ(all.find("checksum verified"), std::string::npos) << all;
    EXPECT_TRUE(test::saveScreenshot(*result, test::artifactsDir("settings") / c.screenshot));
    // Hides the result so that the next case's search for visible windows does not find it.
    result->set_visible(false);
    drainMainLoop();
  }
}

// A build without a key could never verify a download: the window says so beside the release
// it found and offers no "Download" that could only fail.
TEST_F(SettingsWindowTest, AKeylessBuildSaysAtOnceThatItCannotInstallTheRelease) {
  // No key is given, so this updater has none.
  makeUpdater(feed("version=2.0&build=5&file=Nimbaro-2.0.tar.gz&sha256=" + std::string(64, '0')));
  updater->checkForUpdates();
  Gtk::Window* offer = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_title() == "Software Update" && w->get_visible() &&
          contains(labelTexts(*w), "A new version of Nimbaro is available!")) {
        offer = w;
      }
    }
    return offer != nullptr;
  }));
  std::string all;
  for (const std::string& t : labelTexts(*offer)) all += t + "\n";
  EXPECT_NE(all.find("Nimbaro 2.0 (5) is available — you have 1.0 (1)."), std::string::npos) << all;
  EXPECT_NE(all.find("This build of Nimbaro cannot install updates: it has no key to verify "
                     "updates with. Get the new version where you got this one."),
            std::string::npos)
      << all;
  Gtk::Button* ok = nullptr;
  for (Gtk::Button* b : findAll<Gtk::Button>(*offer)) {
    // No button may be labelled Download, and the OK button is remembered.
    EXPECT_FALSE(contains(labelTexts(*b), "Download"));
    if (contains(labelTexts(*b), "OK")) ok = b;
  }
  ASSERT_TRUE(ok);
  EXPECT_TRUE(
      test::saveScreenshot(*offer, test::artifactsDir("settings") / "update-not-installable.png"));
  ok->activate();
  EXPECT_TRUE(runMainLoopUntil([&] { return !offer->get_visible(); }));
  // Nothing was downloaded into the updater's folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Updates" / "Nimbaro-2.0.tar.gz"));
}

// Not installed, as under `make run`: the icon comes from the copy next to the program.
TEST_F(SettingsWindowTest, AboutPaneFindsTheIconNextToTheProgramWithoutAnInstall) {
  // The icon folder found next to the program.
  const auto folder = ProgramIcons::folder();
  ASSERT_TRUE(folder) << "the build folder carries share/icons";
  EXPECT_TRUE(std::filesystem::exists(*folder / "hicolor" / "scalable" / "apps" /
                                      (Bundle::main().bundleIdentifier() + ".svg")));
  SettingsSceneView& view = openSettings();
  const int aboutIndex = paneIndex(view, "About");
  view.selectPane(aboutIndex);
  const auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
  const auto paths = theme->get_search_path();
  // Opening the About pane adds that folder to the icon theme's search path.
  EXPECT_NE(std::find(paths.begin(), paths.end(), folder->string()), paths.end());
  // One image, the icon, whether or not it is installed.
  EXPECT_EQ(findAll<Gtk::Image>(pane(view, aboutIndex)).size(), 1u);
}

TEST_F(SettingsWindowTest, AboutPaneShowsIconProductVersionAndLinks) {
  // The icon as the desktop would have it installed.
  Gtk::IconTheme::get_for_display(Gdk::Display::get_default())
      ->add_search_path(std::string(NB_SOURCE_DIR) + "/data/icons");
  SettingsSceneView& view = openSettings();
  const int aboutIndex = paneIndex(view, "About");
  view.selectPane(aboutIndex);
  const auto images = findAll<Gtk::Image>(pane(view, aboutIndex));
  ASSERT_EQ(images.size(), 1u);
  // The icon is looked up by the bundle identifier.
  EXPECT_EQ(images[0]->get_icon_name().raw(), Bundle::main().bundleIdentifier());
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("settings") / "About-with-icon.png"));

  const std::vector<std::string> texts = labelTexts(pane(view, aboutIndex));
  const Bundle& bundle = Bundle::main();
  for (const std::string& text :
       {std::string("Nimbaro"),
        std::string("AI-powered quantitative signals for self-directed traders."),
        "Version " + bundle.infoValue("CFBundleShortVersionString").value_or("?") + " (Build " +
            bundle.infoValue("CFBundleVersion").value_or("?") + ")",
        bundle.infoValue("NSHumanReadableCopyright").value_or(""),
        std::string("Documentation & Support"), std::string("Privacy Policy"),
        std::string("Terms of Use")}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
}

// The application menu's item as the running application has it.
TEST_F(SettingsWindowTest, CheckForUpdatesInTheApplicationMenuShowsTheUpdatersResult) {
  // Version 1.0 (1) and a feed listing the same build, so the check must report up to date.
  BuildSettings settings = Bundle::main().settings();
  settings.shortVersion = "1.0";
  settings.buildVersion = "1";
  settings.updateFeedURL = feed("version=1.0&build=1&sha256=" + std::string(64, '0'));
  Bundle::main().overrideSettings(settings);

  NimbaroApp nimbaro;
  Application application(Application::Configuration{"app.nimbaro.test.updates", "Nimbaro",
                                                     nimbaro.appDelegate,
                                                     [&nimbaro] { return nimbaro.body(); }});
  std::string item;
  std::string action;
  std::vector<std::string> labels;  // every menu item's title, in menu order
  std::vector<std::string> resultTexts;
  // Runs once the application's loop is running, when its menu bar exists.
  Glib::signal_idle().connect_once([&] {
    auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    // Find the item by its title, wherever the menu puts it, and activate its action.
    std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk =
        [&](const Glib::RefPtr<Gio::MenuModel>& menu) {
          for (int i = 0; i < menu->get_n_items(); ++i) {
            for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU}) {
              if (auto child = menu->get_item_link(i, link)) walk(child);
            }
            auto label = menu->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL,
                                                  Glib::VARIANT_TYPE_STRING);
            auto name = menu->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION,
                                                 Glib::VARIANT_TYPE_STRING);
            if (!label || !name) continue;
            const std::string text =
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get();
            labels.push_back(text);
            if (text == NimbaroApp::checkForUpdatesTitle) {
              item = text;
              action = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(name).get();
            }
          }
        };
    walk(gtkApp->get_menubar());
    // Without an app action the run ends at once, and the checks after run() fail.
    if (action.rfind("app.", 0) != 0) {
      application.quit();
      return;
    }
    // activate_action takes the name without its "app." prefix.
    gtkApp->activate_action(action.substr(4));
    // Polls every 50 ms for the visible update window that says the build is up to date, then
    // records its texts, closes it and quits; returning false stops the polling.
    Glib::signal_timeout().connect(
        [&, gtkApp] {
          for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            if (w->get_title() != "Software Update" || !w->get_visible()) continue;
            std::vector<std::string> texts = labelTexts(*w);
            if (!contains(texts, "You’re up to date!")) continue;
            resultTexts = texts;
            EXPECT_TRUE(
                test::saveScreenshot(*w, test::artifactsDir("settings") / "up-to-date.png"));
            w->close();
            application.quit();
            return false;
          }
          return true;
        },
        50);
  });
  // A result that never comes ends the run rather than the test's time.
  Glib::signal_timeout().connect_seconds_once([&] { application.quit(); }, 60);
  // run() takes a mutable argv, so the name is a writable array.
  char name[] = "nimbaro-test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(application.run(1, argv), 0);
  EXPECT_EQ(item, "Check for Updates…");
  // The item comes right after the application's About item.
  const auto about = std::find(labels.begin(), labels.end(), "About Nimbaro");
  ASSERT_NE(about, labels.end());
  ASSERT_NE(about + 1, labels.end());
  EXPECT_EQ(*(about + 1), "Check for Updates…");
  EXPECT_TRUE(contains(resultTexts, "Nimbaro 1.0 (1) is the newest version available."));
  // The controller's updater records a check, so the menu item used the application's own updater.
  EXPECT_TRUE(nimbaro.updaterController->updater().lastUpdateCheckDate());
}

}  // namespace
}  // namespace nb
