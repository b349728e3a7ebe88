// The real application under GNOME Shell (headless, tests/support/gui-session NB_GUI_GNOME=1)
// with Debian's AppIndicator extension as the tray, as most users meet it: the tray item
// shows in the top bar, closing the last window keeps Nimbaro running only while that item
// is registered, a click on a notification's banner brings the main window forward and its
// "View Chart" opens the ticker.
// Screenshots of the Shell are left in <build>/gui-artifacts/gnome.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "support/ApplicationGuiTest.hpp"
#include "support/ChildProcess.hpp"
#include "support/GnomeShell.hpp"
#include "support/Screenshot.hpp"
#include "support/WaitFor.hpp"

namespace nb {
namespace {

using test::ApplicationGuiTest;
using test::ChildProcess;
using test::GnomeShell;
using test::GuiTest;
using test::waitFor;

const std::string kFixtures = std::string(NB_SOURCE_DIR) + "/tests/fixtures/notifications/";

// X keysyms of the keys the cases type.
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kF4 = 0xffc1;

// Like waitFor, while this thread's main loop runs (this process shows a window of its own),
// asking the Shell a few times a second rather than at every turn of the loop.
bool runMainLoopUntilShell(const std::function<bool()>& condition, std::chrono::seconds limit) {
  std::chrono::steady_clock::time_point asked;
  bool held = false;
  return GuiTest::runMainLoopUntil(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - asked >= std::chrono::milliseconds(200)) {
          asked = now;
          held = condition();
        }
        return held;
      },
      limit);
}

// The pixels of a PNG file, or none when it cannot be read.
struct Picture {
  std::shared_ptr<GdkPixbuf> pixbuf;

  static std::optional<Picture> load(const std::filesystem::path& file) {
    GError* error = nullptr;
    GdkPixbuf* p = gdk_pixbuf_new_from_file(file.c_str(), &error);
    g_clear_error(&error);
    if (!p) return std::nullopt;
    return Picture{std::shared_ptr<GdkPixbuf>(p, g_object_unref)};
  }
  int width() const { return gdk_pixbuf_get_width(pixbuf.get()); }
  int height() const { return gdk_pixbuf_get_height(pixbuf.get()); }
  // The pixels of the area that differ from the other picture's.
  int differingPixels(const Picture& other, int x0, int y0, int x1, int y1) const {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const int otherChannels = gdk_pixbuf_get_n_channels(other.pixbuf.get());
    const int otherStride = gdk_pixbuf_get_rowstride(other.pixbuf.get());
    const guchar* a = gdk_pixbuf_read_pixels(pixbuf.get());
    const guchar* b = gdk_pixbuf_read_pixels(other.pixbuf.get());
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const guchar* p = a + y * stride + x * channels;
        const guchar* q = b + y * otherStride + x * otherChannels;
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
      }
    }
    return n;
  }
};

class GnomeShellTest : public ApplicationGuiTest {
 protected:
  void SetUp() override {
    if (const auto why = GnomeShell::unavailable()) GTEST_SKIP() << *why;
    ApplicationGuiTest::SetUp();
    started = true;
    std::filesystem::create_directories(test::artifactsDir("gnome"));
    // First: the Shell reads a new desktop entry a moment after it appears, and a window that
    // opens before that stays unmatched.
    installDesktopEntry();
    shell = std::make_unique<GnomeShell>();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The user allowed notifications at an earlier launch: no question stands over the window.
    DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                   std::string("authorized"));
  }

  void TearDown() override {
    if (app && app->running()) app->terminate();
    app.reset();
    shell.reset();
    if (started) ApplicationGuiTest::TearDown();
  }

  // The desktop entry, where the Shell looks for applications: it matches Nimbaro's windows
  // and notifications to it, as it does for an installed Nimbaro. Its command names the
  // program of this build (the Shell ignores an entry whose program it cannot find).
  static void installDesktopEntry() {
    const std::filesystem::path folder = GnomeShell::applicationsFolder();
    ASSERT_FALSE(folder.empty());
    const std::string name = Bundle::main().bundleIdentifier() + ".desktop";
    std::ifstream in(std::filesystem::path(NB_BINARY_DIR) / "data" / name);
    ASSERT_TRUE(in) << name;
    std::ofstream out(folder / name);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Exec=", 0) == 0) line = "Exec=" + program() + " %u";
      out << line << "\n";
    }
  }

  static std::string desktopId() { return Bundle::main().bundleIdentifier() + ".desktop"; }

  // Whether a window the Shell matched to Nimbaro's desktop entry has the focus.
  bool nimbaroFocused() const {
    for (const auto& w : shell->windows()) {
      if (w.appId == desktopId() && w.focused) return true;
    }
    return false;
  }

  std::string describeWindows() const {
    std::string out;
    for (const auto& w : shell->windows()) {
      out += w.appId + " \"" + w.title + "\"" + (w.focused ? " (focused)" : "") + "\n";
    }
    return out;
  }

  void screenshot(const std::string& name) const {
    EXPECT_TRUE(shell->screenshot(test::artifactsDir("gnome") / (name + ".png"))) << name;
  }

  std::unique_ptr<GnomeShell> shell;
  bool started = false;
};

// The AppIndicator extension lists the item with its watcher and draws it in the top bar's
// status area, which was empty before.
TEST_F(GnomeShellTest, TheTrayItemShowsInTheTopBarUnderGnomeShell) {
  const auto before = test::artifactsDir("gnome") / "top-bar-before.png";
  ASSERT_TRUE(shell->screenshot(before));
  ASSERT_TRUE(shell->registeredItems().empty());
  const std::size_t logBefore = shell->log().size();
  startApplication();
  ASSERT_TRUE(waitFor([&] { return !shell->registeredItems().empty(); }, std::chrono::seconds(30)))
      << app->standardError() << shell->log();
  const auto listed = std::chrono::steady_clock::now();
  EXPECT_EQ(shell->registeredItems().size(), 1u);
  const auto a = Picture::load(before);
  ASSERT_TRUE(a);
  // The status area: right of the clock, left of the remote-desktop indicator of the tests'
  // virtual keyboard (about 70 pixels wide) and the system menu. The bar is about 32 pixels
  // high.
  const int x0 = a->width() * 2 / 3;
  const int x1 = a->width() - 125;
  // The extension reads the item's properties once it is listed and draws it only then: on
  // a loaded machine seconds later. The top bar is taken again until the item shows there.
  const auto after = test::artifactsDir("gnome") / "top-bar-with-item.png";
  int differing = -1;
  EXPECT_TRUE(waitFor(
      [&] {
        if (!shell->screenshot(after)) return false;
        const auto b = Picture::load(after);
        if (!b || b->width() != a->width() || b->height() != a->height()) return false;
        differing = b->differingPixels(*a, x0, 0, x1, 30);
        return differing > 50;
      },
      std::chrono::seconds(30)))
      << "no item drawn in the top bar: " << differing << " pixels differ (-1: no screenshot)";
  // The extension found everything it reads on the item: it logs nothing about it (what it
  // logs names its own files), also in the seconds after it has listed the item, while it
  // reads the rest.
  std::this_thread::sleep_until(listed + std::chrono::seconds(3));
  const std::string log = shell->log().substr(logBefore);
  EXPECT_EQ(log.find("No such property"), std::string::npos) << log;
  EXPECT_EQ(log.find(GnomeShell::trayExtension), std::string::npos) << log;
  EXPECT_TRUE(app->running());
}

// Closing the last window (Alt+F4, the Shell's own key) leaves Nimbaro running while its item
// is in the tray; with the tray extension off there is no item to come back through, and
// Nimbaro quits.
TEST_F(GnomeShellTest, ClosingTheLastWindowQuitsOnlyWithoutATrayItemUnderGnomeShell) {
  struct Case {
    bool trayOn;
    bool keepsRunning;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.trayOn ? "with the tray extension" : "without it");
    if (!c.trayOn) {
      ASSERT_TRUE(shell->disableExtension(GnomeShell::trayExtension));
      ASSERT_TRUE(waitFor([&] { return !shell->watcherPresent(); }, std::chrono::seconds(10)));
    }
    service.reset();
    startApplication();
    if (c.trayOn) {
      ASSERT_TRUE(
          waitFor([&] { return !shell->registeredItems().empty(); }, std::chrono::seconds(30)))
          << app->standardError();
    }
    ASSERT_TRUE(waitFor([&] { return nimbaroFocused(); }, std::chrono::seconds(30)))
        << describeWindows();
    shell->pressKeys({kAlt, kF4});
    ASSERT_TRUE(waitFor(
        [&] {
          for (const auto& w : shell->windows()) {
            if (w.appId == desktopId()) return false;
          }
          return true;
        },
        std::chrono::seconds(20)))
        << describeWindows();
    if (c.keepsRunning) {
      EXPECT_EQ(app->waitForExit(std::chrono::seconds(5)), std::nullopt) << app->standardError();
      EXPECT_TRUE(app->running()) << app->standardError();
      EXPECT_EQ(shell->registeredItems().size(), 1u);
      app->terminate();
    } else {
      const auto status = app->waitForExit(std::chrono::seconds(30));
      EXPECT_EQ(status, std::optional<int>(0)) << app->standardError();
    }
    app.reset();
  }
}

// Where the Shell draws a notification's banner: at the top, in the middle of the screen.
// Its body (clear of the close button at its right end), and its first button, which shows
// below the body while the pointer rests on the banner.
constexpr int kBannerBodyX = 860;
constexpr int kBannerBodyY = 70;
constexpr int kBannerButtonX = 790;
constexpr int kBannerButtonY = 150;

class GnomeShellNotificationTest : public GnomeShellTest {
 protected:
  void TearDown() override {
    other.reset();
    GnomeShellTest::TearDown();
  }

  // Whether the Shell gives the focus to a window of that title.
  bool focusedTitle(const std::string& title) const {
    for (const auto& w : shell->windows()) {
      if (w.title == title && w.focused) return true;
    }
    return false;
  }

  // Nimbaro runs, and another application's window has the focus.
  void startUnderAnotherApplication() {
    startApplication();
    ASSERT_TRUE(waitFor([&] { return nimbaroFocused(); }, std::chrono::seconds(30)))
        << describeWindows();
    other = std::make_unique<Gtk::Window>();
    other->set_title("Other application");
    other->set_default_size(900, 700);
    other->present();
    ASSERT_TRUE(runMainLoopUntilShell([&] { return focusedTitle("Other application"); },
                                      std::chrono::seconds(20)))
        << describeWindows();
  }

  // Nimbaro shows a signal alert's banner while another application has the focus.
  void showBannerOverAnotherApplication() {
    ASSERT_NO_FATAL_FAILURE(startUnderAnotherApplication());
    ChildProcess cli(program(),
                     options({"--deliver-notification", kFixtures + "signal-alert.json"}));
    // The command waits for the banner; this process's window goes on being drawn meanwhile.
    std::optional<int> status;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
          status = cli.waitForExit(std::chrono::milliseconds(0));
          return !cli.running();
        },
        std::chrono::seconds(60)))
        << cli.standardError();
    ASSERT_EQ(status, std::optional<int>(0)) << cli.standardError();
    // The banner is up when the command ends; the window in front has drawn since.
    ASSERT_TRUE(settle(*other)) << "the window in front is drawn";
    EXPECT_FALSE(nimbaroFocused());
  }

  bool tickerPageOpened() {
    return service
        .waitForRequests(
            [](const nlohmann::json& r) { return countPageLoads(r, "/stock-detail", "NVDA") > 0; },
            std::chrono::seconds(30))
        .has_value();
  }

  std::unique_ptr<Gtk::Window> other;
};

// Ask NB called up over another application with `nimbaro --toggle-ask-nb` (the command a
// GNOME keyboard shortcut runs) and closed with Esc: the focus goes back to that application,
// not to Nimbaro's main window the panel stood over.
TEST_F(GnomeShellNotificationTest,
       EscapeOnAskNBGivesTheFocusBackToTheOtherApplicationUnderGnomeShell) {
  ASSERT_NO_FATAL_FAILURE(startUnderAnotherApplication());

  ChildProcess toggle(program(), options({"--toggle-ask-nb"}));
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        (void)toggle.waitForExit(std::chrono::milliseconds(0));
        return !toggle.running();
      },
      std::chrono::seconds(30)))
      << toggle.standardError();
  ASSERT_TRUE(
      runMainLoopUntilShell([&] { return focusedTitle("Ask NB"); }, std::chrono::seconds(20)))
      << describeWindows();
  screenshot("ask-nb-over-another-application");

  shell->pressKeys({0xff1b});  // Escape
  EXPECT_TRUE(runMainLoopUntilShell([&] { return focusedTitle("Other application"); },
                                    std::chrono::seconds(20)))
      << describeWindows();
  EXPECT_FALSE(nimbaroFocused()) << describeWindows();
  screenshot("ask-nb-closed");
}

// A click on the banner's body: the Shell brings Nimbaro forward itself, through its desktop
// entry (the banner carries no "default" action, which the Shell would only report back), and
// the ticker's page shows in the main window.
TEST_F(GnomeShellNotificationTest, AClickOnTheBannerBringsTheMainWindowForwardUnderGnomeShell) {
  ASSERT_NO_FATAL_FAILURE(showBannerOverAnotherApplication());
  shell->movePointer(kBannerBodyX, kBannerBodyY);
  screenshot("banner");
  shell->click(kBannerBodyX, kBannerBodyY);
  EXPECT_TRUE(runMainLoopUntilShell([&] { return nimbaroFocused(); }, std::chrono::seconds(20)))
      << describeWindows();
  screenshot("after-banner-click");
  EXPECT_TRUE(tickerPageOpened()) << app->standardError();
}

// "View Chart" on the banner opens the ticker's page in the main window. GNOME Shell 43 gives
// a button's click no activation token and does not raise the application for it, so on its
// Wayland session the window stays behind the one in front (the screenshot shows what the
// user sees).
TEST_F(GnomeShellNotificationTest, ViewChartOnTheBannerOpensTheTickerUnderGnomeShell) {
  ASSERT_NO_FATAL_FAILURE(showBannerOverAnotherApplication());
  shell->movePointer(kBannerBodyX, kBannerBodyY);
  screenshot("banner-buttons");
  shell->click(kBannerButtonX, kBannerButtonY);
  EXPECT_TRUE(tickerPageOpened()) << app->standardError();
  ASSERT_TRUE(settle(*other)) << "the window in front is drawn";
  screenshot("after-view-chart");
  std::cout << "windows after View Chart:\n" << describeWindows();
  EXPECT_TRUE(app->running());
}

}  // namespace
}  // namespace nb
