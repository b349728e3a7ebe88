// A pushed notification's road through the real application: `nimbaro --deliver-notification`
// hands the payload to the running instance, which shows it on the desktop's notification
// service (a stand-in here); the user's answer opens the ticker in the main window or sets
// the alert inactive at the local service. Bad payloads are refused with a clear error.
#include <giomm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/notify/RemoteNotificationEntryPoint.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "support/ApplicationGuiTest.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeNotificationDaemon.hpp"

namespace nb {
namespace {

using test::ApplicationGuiTest;
using test::ChildProcess;
using test::FakeNotificationDaemon;

const std::string kFixtures = std::string(NB_SOURCE_DIR) + "/tests/fixtures/notifications/";

bool journalTakesTheLog() {
  return std::filesystem::exists("/run/systemd/journal/socket");
}

class DeliverNotificationTest : public ApplicationGuiTest {
 protected:
  void SetUp() override {
    ApplicationGuiTest::SetUp();
    // The user allowed notifications at an earlier launch.
    DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                   std::string("authorized"));
    daemon = std::make_unique<FakeNotificationDaemon>();
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon->ready(); }));
  }

  // Runs `nimbaro --deliver-notification file`; its exit status and standard error. The
  // command waits for the notification to show, so this process's main loop, where the
  // stand-in desktop lives, runs meanwhile.
  std::pair<std::optional<int>, std::string> deliver(const std::string& file) {
    ChildProcess cli(program(), options({"--deliver-notification", file}));
    std::optional<int> status;
    const bool ended = runMainLoopUntil(
        [&] {
          status = cli.waitForExit(std::chrono::milliseconds(0));
          return !cli.running();
        },
        std::chrono::seconds(60));
    return {status, ended ? cli.standardError() : "(still running) " + cli.standardError()};
  }

  // Waits (running this process's main loop, where the stand-in lives) for `count` shown.
  bool waitForShown(std::size_t count) {
    return runMainLoopUntil([&] { return daemon->notifications().size() >= count; },
                            std::chrono::seconds(30));
  }

  // The notification's road from delivery to the page its action opens.
  void viewChartOpensTheTickerInTheMainWindow();

  std::unique_ptr<FakeNotificationDaemon> daemon;
};

void DeliverNotificationTest::viewChartOpensTheTickerInTheMainWindow() {
  startApplication();
  const auto [status, err] = deliver(kFixtures + "signal-alert.json");
  ASSERT_EQ(status, 0) << err << app->standardError();
  ASSERT_TRUE(waitForShown(1)) << app->standardError();

  const auto& shown = daemon->notifications()[0];
  EXPECT_EQ(shown.summary, "NVDA: BUY → STRONG BUY");
  EXPECT_EQ(shown.body,
            "Signal score rose to 9.2 after earnings beat; volume 2.4× the 30-day average.");
  EXPECT_EQ(shown.actions,
            (std::vector<std::string>{"default", "Open", "VIEW_CHART", "View Chart", "SNOOZE_1H",
                                      "Snooze 1h", "MUTE", "Mute Ticker"}));
  EXPECT_EQ(shown.stringHints.at("desktop-entry"), Bundle::main().bundleIdentifier());

  daemon->invokeAction(shown.id, "VIEW_CHART");
  daemon->close(shown.id, 2);  // as services do after an action: no second answer
  auto opened = service.waitForRequests(
      [](const nlohmann::json& r) { return countPageLoads(r, "/stock-detail", "NVDA") > 0; },
      std::chrono::seconds(30));
  ASSERT_TRUE(opened) << app->standardError();
  EXPECT_EQ(countPageLoads(*opened, "/stock-detail"), 1u);
  EXPECT_TRUE(app->running());
}

TEST_F(DeliverNotificationTest, ViewChartOpensTheTickerInTheMainWindow) {
  viewChartOpensTheTickerInTheMainWindow();
}

// The same on a Wayland desktop.
TEST_F(DeliverNotificationTest, ViewChartOpensTheTickerInTheMainWindowOnWayland) {
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr);
  viewChartOpensTheTickerInTheMainWindow();
}

TEST_F(DeliverNotificationTest, MuteSetsTheAlertInactiveForTheSignedInUser) {
  startApplication();
  ASSERT_EQ(deliver(kFixtures + "signal-alert.json").first, 0);
  ASSERT_TRUE(waitForShown(1)) << app->standardError();
  daemon->invokeAction(daemon->notifications()[0].id, "MUTE");

  auto patched = service.waitForRequests(
      [](const nlohmann::json& r) {
        for (const auto& q : r) {
          if (q.value("method", "") == "PATCH" && q.value("outcome", "") == "completed") {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(patched) << app->standardError();
  const nlohmann::json requests = service.requests("/api/push/event-alerts");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>()),
            (nlohmann::json{
                {"id", "alert_earnings_nvda"}, {"user_id", "user_fixture"}, {"is_active", false}}));
  const nlohmann::json state = service.state();
  EXPECT_EQ(state["alerts"]["alert_earnings_nvda"]["is_active"], false);
  ASSERT_EQ(state["alert_patches"].size(), 1u);
  if (!journalTakesTheLog()) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      return app->standardError().find("[push] info: muted alert alert_earnings_nvda") !=
             std::string::npos;
    })) << app->standardError();
  }
  // A mute opens nothing.
  EXPECT_EQ(countPageLoads(service.requests(), "/stock-detail"), 0u);
}

// A notification the running Nimbaro does not show is no success: the command says why and
// fails, and a bridge calling the entry point gets the NotShown error with the reason.
TEST_F(DeliverNotificationTest, ANotificationThatIsNotShownIsReportedWithTheReason) {
  DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                 std::string("denied"));
  startApplication();
  const auto [status, err] = deliver(kFixtures + "signal-alert.json");
  EXPECT_EQ(status, 3) << err;
  EXPECT_NE(err.find("Nimbaro did not show the notification: notifications are not allowed"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("delivered"), std::string::npos) << err;

  const std::string id = Bundle::main().bundleIdentifier();
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
  const std::string payload = R"({"aps": {"alert": "NVDA moved", "category": "signal_alert"}})";
  std::optional<std::string> errorName;
  std::string message;
  bus->call(
      RemoteNotificationEntryPoint::objectPath(id), RemoteNotificationEntryPoint::interfaceName(id),
      "Deliver",
      Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(payload)),
      [&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
          bus->call_finish(result);
          errorName = "";
        } catch (const Glib::Error& e) {
          char* name = g_dbus_error_get_remote_error(e.gobj());
          errorName = name ? name : "(not a remote error)";
          g_free(name);
          message = e.what();
        }
      },
      id, 30000);
  ASSERT_TRUE(runMainLoopUntil([&] { return errorName.has_value(); }, std::chrono::seconds(40)));
  EXPECT_EQ(*errorName, RemoteNotificationEntryPoint::notShownError(id));
  EXPECT_EQ(*errorName, id + ".Notifications.Error.NotShown");
  EXPECT_NE(message.find("not shown: notifications are not allowed"), std::string::npos) << message;
  EXPECT_TRUE(daemon->notifications().empty());

  // Allowed again, the same payload shows and the command succeeds.
  DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                 std::string("authorized"));
  const auto [shownStatus, shownErr] = deliver(kFixtures + "signal-alert.json");
  EXPECT_EQ(shownStatus, 0) << shownErr << app->standardError();
  EXPECT_EQ(daemon->notifications().size(), 1u);
}

TEST_F(DeliverNotificationTest, BadPayloadsAreRefusedWithAClearError) {
  // Without a running instance, even a good payload has nowhere to go.
  const auto [notRunning, notRunningErr] = deliver(kFixtures + "signal-alert.json");
  EXPECT_EQ(notRunning, 1);
  EXPECT_NE(notRunningErr.find("Nimbaro is not running"), std::string::npos) << notRunningErr;

  startApplication();
  const auto [status, err] = deliver(kFixtures + "malformed.json");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("refused the notification payload " + kFixtures +
                     "malformed.json: "
                     "\"aps\".\"alert\".\"title\" must be a string"),
            std::string::npos)
      << err;
  const auto [missing, missingErr] = deliver(kFixtures + "no-such-file.json");
  EXPECT_EQ(missing, 1);
  EXPECT_NE(missingErr.find("cannot read the notification payload"), std::string::npos);

  // A bridge calling the entry point itself gets the reason as an error; the app logs it.
  const std::string id = Bundle::main().bundleIdentifier();
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
  try {
    bus->call_sync(RemoteNotificationEntryPoint::objectPath(id),
                   RemoteNotificationEntryPoint::interfaceName(id), "Deliver",
                   Glib::VariantContainerBase::create_tuple(
                       Glib::Variant<Glib::ustring>::create("[\"not an object\"]")),
                   id, 10000);
    ADD_FAILURE() << "accepted";
  } catch (const Glib::Error& e) {
    EXPECT_NE(std::string(e.what()).find("the payload is not a JSON object"), std::string::npos)
        << e.what();
  }
  if (!journalTakesTheLog()) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      return app->standardError().find("refused a pushed notification") != std::string::npos;
    })) << app->standardError();
  }
  EXPECT_TRUE(daemon->notifications().empty());
  EXPECT_TRUE(app->running());
}

}  // namespace
}  // namespace nb
