// Notifications on the desktop's notification service, against a stand-in service on the
// test's private session bus: what each notification carries, services without buttons or
// with markup, and the service's answers.
#include <giomm.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/notify/DesktopNotifications.hpp"
#include "support/FakeNotificationDaemon.hpp"
#include "support/GuiTest.hpp"

namespace nb {
namespace {

using test::FakeNotificationDaemon;
using test::GuiTest;
using Reason = NotificationPresenter::CloseReason;

class DesktopNotificationsTest : public GuiTest {
 protected:
  void start(std::vector<std::string> capabilities, std::string serverName = "stand-in") {
    daemon =
        std::make_unique<FakeNotificationDaemon>(std::move(capabilities), std::move(serverName));
    ASSERT_TRUE(runMainLoopUntil([&] { return daemon->ready(); }));
    presenter = std::make_unique<DesktopNotifications>(
        Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION),
        DesktopNotifications::Identity{"Nimbaro", "app.nimbaro.desktop", "app.nimbaro.desktop"});
    presenter->setActivationTokenSink(
        [this](const std::string& token) { events.push_back("token " + token); });
    presenter->setListener(NotificationPresenter::Listener{
        [this](std::uint32_t id, const std::string& action) {
          events.push_back(std::to_string(id) + " " + action);
        },
        [this](std::uint32_t id, Reason reason) {
          events.push_back(std::to_string(id) + " closed " +
                           std::to_string(static_cast<int>(reason)));
        }});
  }

  std::optional<std::uint32_t> show(NotificationPresenter::Notification n) {
    bool done = false;
    std::optional<std::uint32_t> id;
    presenter->show(std::move(n), [&](std::optional<std::uint32_t> shown) {
      id = shown;
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    return id;
  }

  NotificationPresenter::Notification alert() {
    return {"NVDA: BUY → STRONG BUY",
            "Score <b>9.2</b> & rising",
            {{"default", "Open"}, {"VIEW_CHART", "View Chart"}, {"MUTE", "Mute Ticker"}}};
  }

  std::unique_ptr<FakeNotificationDaemon> daemon;
  std::unique_ptr<DesktopNotifications> presenter;
  std::vector<std::string> events;
};

TEST_F(DesktopNotificationsTest, SendsTheButtonsAndNamesTheDesktopEntry) {
  start({"actions", "body"});
  const auto id = show(alert());
  ASSERT_TRUE(id);
  ASSERT_EQ(daemon->notifications().size(), 1u);
  const auto& n = daemon->notifications()[0];
  EXPECT_EQ(n.id, *id);
  EXPECT_EQ(n.appName, "Nimbaro");
  EXPECT_EQ(n.appIcon, "app.nimbaro.desktop");
  EXPECT_EQ(n.summary, "NVDA: BUY → STRONG BUY");
  EXPECT_EQ(n.body, "Score <b>9.2</b> & rising");  // no markup: the text as it is
  EXPECT_EQ(n.actions, (std::vector<std::string>{"default", "Open", "VIEW_CHART", "View Chart",
                                                 "MUTE", "Mute Ticker"}));
  EXPECT_EQ(n.stringHints.at("desktop-entry"), "app.nimbaro.desktop");
  // Not kept in the server's history, which would bring back buttons nobody answers.
  EXPECT_EQ(n.boolHints.count("transient"), 1u);
  EXPECT_TRUE(n.boolHints.at("transient"));
}

TEST_F(DesktopNotificationsTest, AServiceWithoutButtonsOrWithMarkupGetsWhatItCanShow) {
  start({"body", "body-markup"});
  ASSERT_TRUE(show(alert()));
  const auto& n = daemon->notifications().at(0);
  EXPECT_TRUE(n.actions.empty());
  EXPECT_EQ(n.body, "Score &lt;b&gt;9.2&lt;/b&gt; &amp; rising");
  EXPECT_EQ(daemon->capabilityQueries(), 1);
}

TEST_F(DesktopNotificationsTest, TheServicesAnswersReachTheListener) {
  start({"actions"});
  const auto first = show(alert());
  const auto second = show(alert());
  ASSERT_TRUE(first && second);
  daemon->invokeAction(*first, "VIEW_CHART");
  daemon->close(*first, 2);
  daemon->close(*second, 1);
  ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events, (std::vector<std::string>{std::to_string(*first) + " VIEW_CHART",
                                              std::to_string(*first) + " closed 2",
                                              std::to_string(*second) + " closed 1"}));
}

// A service that hands out activation tokens sends one before the button's action: it goes
// to the token sink, for our notifications only.
TEST_F(DesktopNotificationsTest, TheTokenOfAButtonReachesTheSinkBeforeItsAction) {
  start({"actions"});
  const auto id = show(alert());
  ASSERT_TRUE(id);
  daemon->invokeAction(*id, "VIEW_CHART", "token-of-the-click");
  daemon->invokeAction(*id + 100, "VIEW_CHART", "another-applications-token");
  ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 3; }));
  drainMainLoop();
  EXPECT_EQ(events, (std::vector<std::string>{"token token-of-the-click",
                                              std::to_string(*id) + " VIEW_CHART",
                                              std::to_string(*id + 100) + " VIEW_CHART"}));
}

// GNOME Shell raises the application of a notification whose body is clicked only when the
// notification has no default action (it reports the click as a dismissal); the buttons stay.
TEST_F(DesktopNotificationsTest, GnomeShellGetsTheButtonsWithoutTheDefaultAction) {
  start({"actions", "body"}, "gnome-shell");
  ASSERT_TRUE(show(alert()));
  EXPECT_EQ(daemon->notifications().at(0).actions,
            (std::vector<std::string>{"VIEW_CHART", "View Chart", "MUTE", "Mute Ticker"}));
  // The Shell drops withdrawn notifications itself, and keeps a missed one in its list.
  EXPECT_EQ(daemon->notifications().at(0).boolHints.count("transient"), 0u);
}

TEST_F(DesktopNotificationsTest, AClosedNotificationLeavesTheService) {
  start({"actions"});
  const auto id = show(alert());
  ASSERT_TRUE(id);
  presenter->close(*id);
  ASSERT_TRUE(runMainLoopUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events, (std::vector<std::string>{std::to_string(*id) + " closed 3"}));
}

TEST_F(DesktopNotificationsTest, WithoutAServiceTheNotificationIsNotShown) {
  presenter = std::make_unique<DesktopNotifications>(
      Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION),
      DesktopNotifications::Identity{"Nimbaro", "x", "x"});
  bool done = false;
  std::optional<std::uint32_t> id = 1;
  presenter->show(alert(), [&](std::optional<std::uint32_t> shown) {
    id = shown;
    done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
  EXPECT_FALSE(id);
}

}  // namespace
}  // namespace nb
