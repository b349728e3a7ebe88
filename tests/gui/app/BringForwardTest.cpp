// What comes to the front when something opens a service page, as the window manager (xfwm4)
// sees it: the main window that shows the page, un-minimized, raised and focused, whichever
// window was in front (the settings window, another application); the activation token a
// request brings goes with it. The first launch's notification question is modal for the main
// window, and the notifications go with the application when it quits.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/service/AccountSettingsModel.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "gui/app/WindowManagerProperties.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/search/UserActivity.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/web/WebView.hpp"
#include "support/FakeNotificationDaemon.hpp"
#include "support/OtherClient.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

using test::GuiTest;

// Every test of this file runs in a process of its own (CTest runs each test alone); the
// application's shared models live for the whole process, like the application's own.
class BringForwardTest : public test::ServiceGuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    std::filesystem::create_directories(test::artifactsDir("app"));
  }

  static void allowNotifications() {
    DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                   std::string("authorized"));
  }

  // Runs Nimbaro in this process; `whileRunning` is called once its main window shows its
  // dashboard, and the application quits after it.
  static int runApplication(const std::string& id,
                            const std::function<void(Application&, SceneWindow&)>& whileRunning) {
    NimbaroApp nimbaro;
    Application application(Application::Configuration{id, "Nimbaro", nimbaro.appDelegate,
                                                       [&nimbaro] { return nimbaro.body(); }});
    Glib::signal_idle().connect_once([&] {
      SceneWindow* main = nullptr;
      const bool ready = runMainLoopUntil(
          [&] {
            const auto view = WebState::shared().webView();
            const auto windows = application.mainWindows();
            main = windows.empty() ? nullptr : dynamic_cast<SceneWindow*>(windows.front().get());
            return main && main->get_mapped() && view && !view->isLoading();
          },
          std::chrono::seconds(60));
      EXPECT_TRUE(ready) << "the main window shows its dashboard";
      if (ready) whileRunning(application, *main);
      application.quit();
    });
    char name[] = "nimbaro-test";
    char* argv[] = {name, nullptr};
    return application.run(1, argv);
  }

  static test::XWindowId xid(Gtk::Window& window) {
    const auto id = test::xWindowOf(window);
    return id.value_or(0);
  }
  static bool minimized(test::XWindowId window) {
    const auto states = test::windowStates(window);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN") != states.end();
  }
  // Waits until the window manager has this window as its active one.
  static bool waitUntilActive(test::XWindowId window) {
    return runMainLoopUntil(test::wm::throttled([&] { return test::activeWindow() == window; }),
                            std::chrono::seconds(10));
  }
  // Waits until the window manager shows the window as minimized.
  static bool waitUntilMinimized(test::XWindowId window) {
    return runMainLoopUntil(test::wm::throttled([&] { return minimized(window); }),
                            std::chrono::seconds(10));
  }
  // Waits until the window manager shows the window, not minimized, as its active one.
  static bool waitUntilInFront(test::XWindowId window) {
    return runMainLoopUntil(
        test::wm::throttled([&] { return test::activeWindow() == window && !minimized(window); }),
        std::chrono::seconds(10));
  }
  static std::string pageOf(const std::shared_ptr<WebView>& view) {
    return view && view->url() ? view->url()->absoluteString() : std::string("(none)");
  }
};

// With the settings window in front and the main window minimized, every way that opens a
// page brings the main window back: a deep link, a link another process hands over (with
// its activation token), the Account pane's "Open Profile in Dashboard", a search result and
// a notification's "View Chart" (with the token its service sent).
TEST_F(BringForwardTest, EveryPathThatOpensAPageBringsTheMainWindowOverTheSettingsWindow) {
  allowNotifications();
  test::FakeNotificationDaemon daemon;
  struct Path {
    const char* name;
    std::function<void(Application&)> open;
    std::string page;                  // the path and query the main window then shows
    std::optional<std::string> token;  // the activation token the request brought
    std::function<void()> prepare = {};
  };
  std::optional<std::uint32_t> shownNotification;
  // What the service pushed, shown while Nimbaro is in front.
  const auto pushNotification = [&] {
    UserNotificationContent content{"MSFT", "A new signal", "signal_alert", {}};
    content.userInfo["ticker"] = "MSFT";
    const std::size_t before = daemon.notifications().size();
    UserNotificationCenter::current().deliver(UserNotificationRequest{"msft", content});
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon.notifications().size() > before; }));
    shownNotification = daemon.notifications().back().id;
  };
  const std::vector<Path> paths = {
      {"a deep link",
       [](Application&) {
         NimbaroApp::handleOpenURL(*URL::parse("nimbaro://stock-detail?ticker=NVDA"));
       },
       "/stock-detail?ticker=NVDA", std::nullopt},
      {"a link handed over by another process",
       [](Application&) {
         auto bus = Gio::Application::get_default()->get_dbus_connection();
         std::map<Glib::ustring, Glib::VariantBase> platformData;
         platformData["activation-token"] =
             Glib::Variant<Glib::ustring>::create("nimbaro-test-handed-over");
         bus->call(
             Bundle::applicationObjectPath(Gio::Application::get_default()->get_id()),
             "org.freedesktop.Application", "Open",
             Glib::VariantContainerBase::create_tuple(
                 {Glib::Variant<std::vector<Glib::ustring>>::create(
                      {"nimbaro://stock-detail?ticker=AMD"}),
                  Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(platformData)}),
             [bus](Glib::RefPtr<Gio::AsyncResult>& result) { bus->call_finish(result); },
             Gio::Application::get_default()->get_id());
       },
       "/stock-detail?ticker=AMD", "nimbaro-test-handed-over"},
      {"the Account pane's button", [](Application&) { AccountSettingsModel::openProfile(); },
       "/profile", std::nullopt},
      {"a search result",
       [](Application& app) {
         UserActivity activity;
         activity.activityType = std::string(UserActivity::searchableItemActionType);
         activity.userInfo[std::string(UserActivity::searchableItemIdentifierKey)] =
             std::string(SpotlightIndexer::tickerIdentifierPrefix) + "TSLA";
         EXPECT_TRUE(app.continueUserActivity(activity));
       },
       "/stock-detail?ticker=TSLA", std::nullopt},
      {"a notification's View Chart",
       [&](Application&) {
         ASSERT_TRUE(shownNotification);
         daemon.invokeAction(*shownNotification, "VIEW_CHART", "nimbaro-test-notification");
       },
       "/stock-detail?ticker=MSFT", "nimbaro-test-notification", pushNotification},
  };

  const int status =
      runApplication("app.nimbaro.test.forward", [&](Application& app, SceneWindow& main) {
        const std::shared_ptr<WebView> view = WebState::shared().webView();
        const test::XWindowId mainId = xid(main);
        ASSERT_NE(mainId, 0u);
        ASSERT_TRUE(runMainLoopUntil([&] { return daemon.ready(); }));
        for (const Path& path : paths) {
          SCOPED_TRACE(path.name);
          app.openSettings();
          std::shared_ptr<Window> settings;
          for (const auto& w : app.windows()) {
            if (w->title() == "Settings") settings = w;
          }
          ASSERT_TRUE(settings);
          auto* settingsWindow = dynamic_cast<Gtk::Window*>(settings.get());
          ASSERT_TRUE(settingsWindow);
          ASSERT_TRUE(runMainLoopUntil([&] { return settingsWindow->get_mapped(); }));
          test::focusWindow(*settingsWindow);
          main.minimize();
          ASSERT_TRUE(waitUntilMinimized(mainId));
          ASSERT_TRUE(waitUntilActive(xid(*settingsWindow)));
          if (path.prepare) path.prepare();
          if (HasFatalFailure()) return;

          const std::size_t activationsBefore = app.activationCount();
          path.open(app);
          EXPECT_TRUE(waitUntilInFront(mainId))
              << "active: " << test::activeWindow().value_or(0) << ", main: " << mainId
              << ", settings: " << xid(*settingsWindow)
              << (minimized(mainId) ? ", the main window is still minimized" : "");
          EXPECT_TRUE(runMainLoopUntil([&] { return pageOf(view) == service_->url(path.page); },
                                       std::chrono::seconds(30)))
              << pageOf(view);
          drainMainLoop();
          // One activation, after the page is opened: a second one before it would use the
          // request's token up (on Wayland the window then may not come forward).
          EXPECT_EQ(app.activationCount(), activationsBefore + 1);
          if (path.token) {
            EXPECT_EQ(test::wm::propertyValue(test::wm::idArgument(mainId), "_NET_STARTUP_ID"),
                      "\"" + *path.token + "\"")
                << "the token went with the window";
          }
        }
        test::saveScreenshot(main, test::artifactsDir("app") / "forward-over-settings.png");
      });
  EXPECT_EQ(status, 0);
}

// An answer's chart chip clicked in the assistant panel, opened over another application:
// the panel goes, the window manager gives the focus back to that application, and then the
// main window comes to the front with the ticker.
TEST_F(BringForwardTest, AChartChipClickedOverAnotherApplicationBringsTheMainWindowForward) {
  AskNBPanelController::setDefaultPanelMaker(AskNBPanelWindow::maker());
  const int status = runApplication("app.nimbaro.test.chip", [&](Application&, SceneWindow& main) {
    const std::shared_ptr<WebView> view = WebState::shared().webView();
    const test::XWindowId mainId = xid(main);
    test::OtherClient other("nb-another-application", {900, 300}, 600, 400);
    test::clickInto(other.window());
    ASSERT_TRUE(waitUntilActive(other.window()));

    AskNBPanelController& panel = AskNBPanelController::shared();
    (void)spawn(panel.show());
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.hasVisiblePanel(); }));
    auto* panelWindow = dynamic_cast<AskNBPanelWindow*>(panel.panel());
    ASSERT_TRUE(panelWindow);
    ASSERT_TRUE(waitUntilActive(xid(panelWindow->window())));
    panel.viewModel().answer = "NVDA leads the group. {{NBCHART:NVDA|1M}}";
    Gtk::Button* chip = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
      for (auto* b : test::findAll<Gtk::Button>(panelWindow->window())) {
        for (auto* l : test::findAll<Gtk::Label>(*b)) {
          if (l->get_text() == "Open NVDA chart \u2192" && b->is_drawable()) chip = b;
        }
      }
      return chip && chip->get_width() > 0;
    }));
    drainMainLoop();
    const auto at = test::screenMiddle(*chip);
    ASSERT_TRUE(at);
    test::clickAt(*at);

    EXPECT_TRUE(waitUntilInFront(mainId))
        << "active: " << test::activeWindow().value_or(0) << ", main: " << mainId
        << ", the other application: " << other.window();
    EXPECT_TRUE(
        runMainLoopUntil([&] { return pageOf(view) == service_->url("/stock-detail?ticker=NVDA"); },
                         std::chrono::seconds(30)))
        << pageOf(view);
    EXPECT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(main); }));
  });
  EXPECT_EQ(status, 0);
}

// On the first launch the notification question is modal for the main window: the window
// manager keeps it over the main window when the user clicks into that window.
TEST_F(BringForwardTest, TheFirstLaunchsNotificationQuestionStaysInFrontOfTheMainWindow) {
  UserNotificationCenter::current().setAuthorizationPrompt(
      AuthorizationPromptDialog::prompt("Nimbaro"));
  const int status =
      runApplication("app.nimbaro.test.question", [&](Application&, SceneWindow& main) {
        Gtk::MessageDialog* question = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (question = test::openDialog()) != nullptr; }));
        ASSERT_TRUE(runMainLoopUntil([&] { return question->get_mapped(); }));
        EXPECT_EQ(question->get_transient_for(), &main);
        EXPECT_TRUE(question->get_modal());
        const test::XWindowId questionId = xid(*question);
        const test::XWindowId mainId = xid(main);
        EXPECT_EQ(
            test::wm::propertyValue(test::wm::idArgument(questionId), "WM_TRANSIENT_FOR"),
            "window id # " + [&] {
              char hex[32];
              std::snprintf(hex, sizeof hex, "0x%lx", mainId);
              return std::string(hex);
            }());
        const auto states = test::windowStates(questionId);
        EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL"), states.end());

        // A click into the main window leaves the question over it, and with the keyboard.
        test::clickInto(main);
        drainMainLoop();
        const std::string stacking = test::wm::xprop("-root -notype _NET_CLIENT_LIST_STACKING");
        char mainHex[32], questionHex[32];
        std::snprintf(mainHex, sizeof mainHex, "0x%lx", mainId);
        std::snprintf(questionHex, sizeof questionHex, "0x%lx", questionId);
        ASSERT_NE(stacking.find(mainHex), std::string::npos) << stacking;
        ASSERT_NE(stacking.find(questionHex), std::string::npos) << stacking;
        EXPECT_GT(stacking.find(questionHex), stacking.find(mainHex))
            << "bottom to top: " << stacking;
        EXPECT_TRUE(waitUntilActive(questionId));
        test::saveScreenshot(main, test::artifactsDir("app") / "first-launch-question.png");
        question->response(Gtk::ResponseType::REJECT);
      });
  EXPECT_EQ(status, 0);
}

// Nothing answers a notification's buttons once Nimbaro has quit: its notifications leave the
// desktop with it.
TEST_F(BringForwardTest, QuittingTakesTheNotificationsOffTheDesktop) {
  allowNotifications();
  test::FakeNotificationDaemon daemon;
  std::vector<std::uint32_t> shown;
  const int status = runApplication("app.nimbaro.test.withdraw", [&](Application&, SceneWindow&) {
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon.ready(); }));
    for (const char* ticker : {"NVDA", "AMD"}) {
      UserNotificationContent content{ticker, "A new signal", "signal_alert", {}};
      content.userInfo["ticker"] = ticker;
      UserNotificationCenter::current().deliver(UserNotificationRequest{ticker, content});
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon.notifications().size() == 2; }));
    for (const auto& n : daemon.notifications()) shown.push_back(n.id);
    // One the user answered is closed already; it is not closed again.
    daemon.invokeAction(shown[1], "SNOOZE_1H");
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon.closeCalls().size() == 1; }));
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(runMainLoopUntil([&] { return daemon.closeCalls().size() == 2; }));
  EXPECT_EQ(daemon.closeCalls(), (std::vector<std::uint32_t>{shown[1], shown[0]}));
}

}  // namespace
}  // namespace nb
