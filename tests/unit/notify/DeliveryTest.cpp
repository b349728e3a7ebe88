// Delivering notifications through the centre: permission, the "in front" rule, the category's
// buttons, and how the desktop's answers reach the delegate. Also what a pushed payload must
// look like.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/notify/RemoteNotificationPayload.hpp"
#include "platform/notify/UserNotificationCenter.hpp"

namespace nb {
namespace {

using Reason = NotificationPresenter::CloseReason;

// Each call opens a suite under a new numbered name, so every fixture starts with an authorization
// state of its own; a suite that cannot be opened throws and fails the test.
std::shared_ptr<DefaultsSuite> freshSuite() {
  static int counter = 0;
  auto suite = DefaultsSuite::open("nb.test.delivery." + std::to_string(++counter));
  if (!suite) throw std::runtime_error("cannot open a test suite");
  return suite;
}

// Shows nothing; keeps what it was asked to show and hands out ids.
class RecordingPresenter final : public NotificationPresenter {
 public:
  // Records the notification and parks its callback unanswered, so tests can check what happens
  // before the desktop answers.
  void show(Notification n, std::function<void(std::optional<std::uint32_t>)> shown) override {
    shownNotifications.push_back(n);
    pending.push_back(std::move(shown));
  }
  // The centre installs its listener here; tests call its actionInvoked and closed members to play
  // the desktop's side.
  void setListener(Listener l) override { listener = std::move(l); }
  void close(std::uint32_t id) override { closedIds.push_back(id); }

  // The desktop answers the oldest show with an id (or a failure).
  void acknowledge(std::optional<std::uint32_t> id) {
    // The callback is copied out before erasing, so the function being called is not destroyed
    // first; each acknowledge needs an earlier show that is still unanswered.
    auto shown = pending.front();
    pending.erase(pending.begin());
    shown(id);
  }

  std::vector<Notification> shownNotifications;
  std::vector<std::uint32_t> closedIds;
  std::vector<std::function<void(std::optional<std::uint32_t>)>> pending;
  Listener listener;
};

// Answers willPresent at once with the options field and records each identifier it was asked
// about; each response is recorded as "identifier:action".
class RecordingDelegate final : public UserNotificationCenterDelegate {
 public:
  void willPresent(UserNotificationCenter&, const UserNotification& n,
                   std::function<void(unsigned)> completion) override {
    asked.push_back(n.request.identifier);
    completion(options);
  }
  void didReceive(UserNotificationCenter&, const UserNotificationResponse& r,
                  std::function<void()> completion) override {
    answers.push_back(r.notification.request.identifier + ":" + r.actionIdentifier);
    completion();
  }
  // By default a notification in front is allowed as banner, sound and badge; tests overwrite this
  // per case.
  unsigned options = banner | sound | badge;
  std::vector<std::string> asked;
  std::vector<std::string> answers;
};

class DeliveryTest : public testing::Test {
 protected:
  void SetUp() override {
    center.setPresenter(presenter);
    center.setDelegate(delegate);
    // "signal_alert" has two buttons and customDismissAction, so its dismissals reach the delegate
    // (n3 below); "quiet" has none, so its dismissals do not (n4).
    center.setNotificationCategories(
        {NotificationCategory{"signal_alert",
                              {{"VIEW_CHART", "View Chart", NotificationAction::foreground},
                               {"MUTE", "Mute Ticker", NotificationAction::destructive}},
                              NotificationCategory::customDismissAction},
         NotificationCategory{"quiet", {{"VIEW", "View", 0}}, NotificationCategory::none}});
    // The lambda reads the fixture's inFront field on each call, so a test changes it by plain
    // assignment.
    center.setInFront([this] { return inFront; });
    allow(true);
  }

  // The installed prompt never calls back, so permission comes only from the value stored under
  // the centre's authorization key.
  void allow(bool granted) {
    center.setAuthorizationPrompt([](unsigned, std::function<void(bool)>) {});
    suite->set(std::string(UserNotificationCenter::authorizationKey),
               std::string(granted ? "authorized" : "denied"));
  }

  void deliver(const std::string& id, const std::string& category) {
    // Every request has the same title and body; only the identifier and category vary.
    center.deliver(UserNotificationRequest{id, {"NVDA signal", "Now BUY", category, {}}});
  }

  // Members are built in order, so the executor is installed as main before the centre exists and
  // uninstalled only after the centre is destroyed.
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  UserNotificationCenter center{suite};
  std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  bool inFront = false;
};

// Shown actions start with ("default", "Open") for the body click, then the category's buttons in
// declared order; an unknown category yields only the default one.
TEST_F(DeliveryTest, ACategorysButtonsFollowTheBodyClick) {
  deliver("n1", "signal_alert");
  deliver("n2", "no_such_category");
  ASSERT_EQ(presenter->shownNotifications.size(), 2u);
  const auto& n = presenter->shownNotifications[0];
  EXPECT_EQ(n.summary, "NVDA signal");
  EXPECT_EQ(n.body, "Now BUY");
  using Actions = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(n.actions,
            (Actions{{"default", "Open"}, {"VIEW_CHART", "View Chart"}, {"MUTE", "Mute Ticker"}}));
  EXPECT_EQ(presenter->shownNotifications[1].actions, (Actions{{"default", "Open"}}));
}

// Out of front the delegate is never asked and the notification always shows; in front it shows
// only when the options include banner or list, so sound and badge alone suppress it.
TEST_F(DeliveryTest, InFrontTheDelegateDecidesOtherwiseItAlwaysShows) {
  struct Case {
    bool inFront;
    unsigned options;
    bool shown;
    bool asked;
  };
  using D = UserNotificationCenterDelegate;
  const std::vector<Case> cases = {
      {false, D::none, true, false},
      {true, D::none, false, true},
      {true, D::banner | D::sound | D::badge, true, true},
      {true, D::list, true, true},
      {true, D::sound | D::badge, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inFront) + "/" + std::to_string(c.options));
    // The fixture is shared across the loop, so each case clears the records first; callbacks from
    // earlier cases stay pending and are never answered.
    presenter->shownNotifications.clear();
    delegate->asked.clear();
    inFront = c.inFront;
    delegate->options = c.options;
    deliver("n", "signal_alert");
    EXPECT_EQ(presenter->shownNotifications.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(delegate->asked.size(), c.asked ? 1u : 0u);
  }
}

// Both a stored "denied" and no stored answer at all keep anything from being shown.
TEST_F(DeliveryTest, NothingShowsWithoutPermission) {
  allow(false);
  deliver("n1", "signal_alert");
  suite->remove(std::string(UserNotificationCenter::authorizationKey));
  deliver("n2", "signal_alert");
  EXPECT_TRUE(presenter->shownNotifications.empty());
}

// The five shows are acknowledged in order: n1–n4 get ids 11–14 and n5 fails, leaving four
// pending. n1's action answers it, so its later close is ignored; n3's dismissal arrives as
// "dismiss"; n4's is dropped but still clears it; id 99 and a repeat on 11 are ignored. Only 11
// and 12 are closed by the centre, and nothing stays pending.
TEST_F(DeliveryTest, TheDesktopsAnswersReachTheDelegateOnce) {
  deliver("n1", "signal_alert");
  deliver("n2", "signal_alert");
  deliver("n3", "signal_alert");
  deliver("n4", "quiet");
  deliver("n5", "signal_alert");
  presenter->acknowledge(11);
  presenter->acknowledge(12);
  presenter->acknowledge(13);
  presenter->acknowledge(14);
  presenter->acknowledge(std::nullopt);  // the desktop could not show it
  EXPECT_EQ(center.pendingCount(), 4u);
  const auto& l = presenter->listener;

  l.actionInvoked(11, "VIEW_CHART");
  l.closed(11, Reason::dismissed);  // the close after an action is no dismissal
  l.actionInvoked(12, "default");
  l.closed(13, Reason::dismissed);
  l.closed(14, Reason::dismissed);  // its category does not ask for dismissals
  l.actionInvoked(99, "MUTE");      // another application's notification
  l.actionInvoked(11, "MUTE");      // already answered
  EXPECT_EQ(delegate->answers,
            (std::vector<std::string>{"n1:VIEW_CHART", "n2:default", "n3:dismiss"}));
  EXPECT_EQ(presenter->closedIds, (std::vector<std::uint32_t>{11, 12}))
      << "an answered notification leaves the desktop; closed ones are gone already";
  EXPECT_EQ(center.pendingCount(), 0u);
}

// Expired, closed and undefined closes clear the notification without telling the delegate; id 7
// can be reused each round because the earlier one is already gone.
TEST_F(DeliveryTest, ClosesThatAreNotTheUsersAreNoAnswer) {
  for (Reason r : {Reason::expired, Reason::closed, Reason::undefined}) {
    deliver("n", "signal_alert");
    presenter->acknowledge(7);
    presenter->listener.closed(7, r);
  }
  EXPECT_TRUE(delegate->answers.empty());
  EXPECT_EQ(center.pendingCount(), 0u);
}

// A separate centre is destroyed before its show is acknowledged; afterwards the listener must
// have no actionInvoked and the delegate must have heard nothing.
TEST_F(DeliveryTest, AnswersAfterTheCentreIsGoneGoNowhere) {
  auto own = std::make_unique<UserNotificationCenter>(suite);
  own->setPresenter(presenter);
  own->setDelegate(delegate);
  own->deliver(UserNotificationRequest{"x", {"t", "b", "", {}}});
  own.reset();
  presenter->acknowledge(3);
  EXPECT_FALSE(presenter->listener.actionInvoked);
  EXPECT_TRUE(delegate->answers.empty());
}

// Each deliver calls its completion once with the outcome. Shown and notShownByDesktop wait for
// the desktop's answer; silenced, notAllowed and notYetAllowed come without asking it. In desktop,
// an empty outer optional means the desktop was never asked and an empty inner one means it
// failed.
TEST_F(DeliveryTest, TellsWhatBecameOfEachNotification) {
  using D = UserNotificationCenter::Delivery;
  using Options = UserNotificationCenterDelegate::PresentationOption;
  struct Case {
    const char* name;
    const char* stored;  // the stored answer; null: never answered
    bool inFront;
    unsigned options;                                     // the delegate's, in front
    std::optional<std::optional<std::uint32_t>> desktop;  // the desktop's answer, if asked
    D told;
  };
  const std::vector<Case> cases = {
      {"shown", "authorized", false, Options::none, std::optional<std::uint32_t>(7), D::shown},
      {"shown in front", "authorized", true, Options::banner, std::optional<std::uint32_t>(8),
       D::shown},
      {"desktop failed", "authorized", false, Options::none, std::optional<std::uint32_t>(),
       D::notShownByDesktop},
      {"silenced in front", "authorized", true, Options::sound | Options::badge, std::nullopt,
       D::silenced},
      {"refused", "denied", false, Options::none, std::nullopt, D::notAllowed},
      {"never answered", nullptr, false, Options::none, std::nullopt, D::notYetAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      suite->set(std::string(UserNotificationCenter::authorizationKey), std::string(c.stored));
    } else {
      suite->remove(std::string(UserNotificationCenter::authorizationKey));
    }
    inFront = c.inFront;
    delegate->options = c.options;
    std::vector<D> told;
    center.deliver(UserNotificationRequest{"n", {"NVDA", "Now BUY", "signal_alert", {}}},
                   [&](D d) { told.push_back(d); });
    // The number of pending callbacks shows whether the desktop was asked at all.
    ASSERT_EQ(presenter->pending.size(), c.desktop ? 1u : 0u);
    if (c.desktop) {
      EXPECT_TRUE(told.empty()) << "told before the desktop answered";
      presenter->acknowledge(*c.desktop);
    }
    EXPECT_EQ(told, std::vector<D>{c.told});
    // Every outcome has a non-empty reason, and the notAllowed one names the "Don't Allow" choice.
    EXPECT_FALSE(UserNotificationCenter::reason(c.told).empty());
  }
  EXPECT_NE(UserNotificationCenter::reason(D::notAllowed).find("Don't Allow"), std::string::npos);
}

// A payload whose extra key "a" holds `levels` objects, one inside the other.
std::string nestedPayload(std::size_t levels) {
  // For levels 2 the result is {"aps":{"alert":"x"},"a":{"a":{}}}: the first level adds the comma,
  // and all braces are closed at the end.
  std::string out = "{\"aps\":{\"alert\":\"x\"}";
  for (std::size_t i = 0; i < levels; ++i) out += i == 0 ? ",\"a\":{" : "\"a\":{";
  out += std::string(levels, '}');
  return out + "}";
}

// An alert object gives title and body, while a plain string alert gives only the body, with empty
// title and category. Keys outside "aps" stay in userInfo with their JSON types, so "url" remains
// the number 5.
TEST(RemoteNotificationPayloadTest, ReadsTheAlertCategoryAndKeepsTheExtraKeys) {
  const auto content = RemoteNotificationPayload::parse(R"({
    "aps": {"alert": {"title": "NVDA: BUY → STRONG BUY", "body": "Score 9.2"},
            "category": "signal_alert", "sound": "default"},
    "ticker": "nvda", "alert_id": "alert_fomc", "url": 5})");
  EXPECT_EQ(content.title, "NVDA: BUY → STRONG BUY");
  EXPECT_EQ(content.body, "Score 9.2");
  EXPECT_EQ(content.categoryIdentifier, "signal_alert");
  EXPECT_EQ(content.userInfo["ticker"], "nvda");
  EXPECT_EQ(content.userInfo["url"], 5);

  const auto plain = RemoteNotificationPayload::parse(R"({"aps": {"alert": "Just a body"}})");
  EXPECT_EQ(plain.title, "");
  EXPECT_EQ(plain.body, "Just a body");
  EXPECT_EQ(plain.categoryIdentifier, "");
}

// Each case must throw InvalidPayload whose message begins with the reason. Only that prefix is
// compared, so details may follow, and every message must be valid UTF-8.
TEST(RemoteNotificationPayloadTest, RefusesWhatCannotBeShownAndSaysWhy) {
  struct Case {
    std::string payload;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "the payload is not JSON"},
      {"{\"aps\": {\"alert\": \"x\"}", "the payload is not JSON"},
      {"{\"aps\": {\"alert\": \"\xff\"}}", "the payload is not JSON"},
      {"[1, 2]", "the payload is not a JSON object"},
      {"{\"ticker\": \"NVDA\"}", "the payload has no \"aps\" object"},
      {"{\"aps\": \"hello\"}", "the payload has no \"aps\" object"},
      {"{\"aps\": {}}", "the payload has no alert to show (\"aps\".\"alert\")"},
      {"{\"aps\": {\"alert\": 3}}", "\"aps\".\"alert\" must be a string or an object"},
      {"{\"aps\": {\"alert\": {\"title\": 1}}}", "\"aps\".\"alert\".\"title\" must be a string"},
      {"{\"aps\": {\"alert\": {\"body\": []}}}", "\"aps\".\"alert\".\"body\" must be a string"},
      {"{\"aps\": {\"alert\": {}}}", "the alert has neither a title nor a body"},
      {"{\"aps\": {\"alert\": \"x\", \"category\": 1}}", "\"aps\".\"category\" must be a string"},
      {"{\"aps\": {\"alert\": \"" + std::string(70000, 'x') + "\"}}",
       "the payload is larger than 65536 bytes"},
      // Read with its length: nothing may follow the document, not even after a NUL byte.
      {std::string("{\"aps\":{\"alert\":\"x\"}}\0\xff", 23), "the payload is not JSON"},
      {std::string("{\"aps\":{\"alert\":\"x\"}}\0", 22), "the payload is not JSON"},
      {"{\"aps\":{\"alert\":\"x\"}} {}", "the payload is not JSON"},
      // Its extra values are copied with the notification: the stack must hold them.
      {nestedPayload(9'000), "the payload is nested deeper than 64 levels"},
      {"{\"aps\":{\"alert\":\"x\"},\"a\":" + std::string(32'700, '[') + std::string(32'700, ']') +
           "}",
       "the payload is nested deeper than 64 levels"},
      {nestedPayload(64), "the payload is nested deeper than 64 levels"},
      // The library stops inside "é"; the reason must still be UTF-8.
      {"\xc3\xa9", "the payload is not JSON"},
      {"{\"aps\": {\"alert\": tr\xc3\xa9}}", "the payload is not JSON"},
  };
  // A parse that returns counts as a failure; any other exception type escapes and fails the test
  // as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 60));
    try {
      (void)RemoteNotificationPayload::parse(c.payload);
      ADD_FAILURE() << "accepted";
    } catch (const RemoteNotificationPayload::InvalidPayload& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.reason.size()), c.reason);
      EXPECT_TRUE(text::isValidUTF8(e.what())) << testing::PrintToString(std::string(e.what()));
    }
  }
}

// Trailing whitespace, an escaped NUL inside a string, exactly 64 levels and a two-byte UTF-8
// character are all accepted; a copied content must keep an equal userInfo.
TEST(RemoteNotificationPayloadTest, AcceptsTheNeighboursOfWhatItRefuses) {
  const std::string accepted[] = {
      "{\"aps\":{\"alert\":\"x\"}} \r\n\t",
      "{\"aps\":{\"alert\":\"x\\u0000y\"}}",
      nestedPayload(63),  // 64 levels with the payload's own object
      "{\"aps\":{\"alert\":\"\xc3\xa9\"}}",
  };
  for (const std::string& payload : accepted) {
    SCOPED_TRACE(payload.substr(0, 60));
    EXPECT_NO_THROW({
      UserNotificationContent content = RemoteNotificationPayload::parse(payload);
      UserNotificationContent copy = content;
      EXPECT_EQ(copy.userInfo, content.userInfo);
    });
  }
  // The escape becomes a real NUL byte, so the expected body is built with its length: three
  // bytes.
  EXPECT_EQ(RemoteNotificationPayload::parse("{\"aps\":{\"alert\":\"x\\u0000y\"}}").body,
            std::string("x\0y", 3));
}

}  // namespace
}  // namespace nb
