// The notification manager: its categories, the permission request on a centre with a scripted
// prompt, the foreground rule by the alert settings and the answers to notifications.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/service/APIError.hpp"
#include "Nimbaro/service/NotificationManager.hpp"
#include "Nimbaro/web/UserIdScript.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb {
namespace {

// Opens a defaults suite under a name not used before in this process. It throws when the suite
// cannot be opened, so a test fails at setup instead of running on a null suite.
std::shared_ptr<DefaultsSuite> freshSuite() {
  static int counter = 0;
  auto suite = DefaultsSuite::open("nb.test.notify." + std::to_string(++counter));
  if (!suite) throw std::runtime_error("cannot open a test suite");
  return suite;
}

TEST(NotificationCategoriesTest, AreTheFiveAlertKindsWithTheirButtons) {
  using A = NotificationAction;
  struct Expected {
    const char* category;
    std::vector<NotificationAction> actions;
  };
  // The expected categories in the order makeCategories must return them, since the loop walks
  // both lists side by side. Each button has an identifier, a title and one option. Only signal
  // alerts have three buttons, and their mute button is titled Mute Ticker.
  const std::vector<Expected> expected = {
      {"filing_alert",
       {{"VIEW_FILING", "View Filing", A::foreground}, {"MUTE", "Mute", A::destructive}}},
      {"news_alert",
       {{"VIEW_ARTICLE", "View Article", A::foreground}, {"MUTE", "Mute", A::destructive}}},
      {"price_alert",
       {{"VIEW_ALERT", "View", A::foreground},
        {"SET_NEW_TARGET", "Set New Target", A::foreground}}},
      {"signal_alert",
       {{"VIEW_CHART", "View Chart", A::foreground},
        {"SNOOZE_1H", "Snooze 1h", A::none},
        {"MUTE", "Mute Ticker", A::destructive}}},
      {"volume_spike_alert",
       {{"VIEW_CHART", "View Chart", A::foreground}, {"MUTE", "Mute", A::destructive}}},
  };
  const auto categories = NotificationManager::makeCategories();
  ASSERT_EQ(categories.size(), expected.size());
  auto it = categories.begin();
  for (const Expected& e : expected) {
    EXPECT_EQ(it->identifier, e.category);
    EXPECT_EQ(it->actions, e.actions) << e.category;
    // Every category also asks for the custom dismiss action, so a dismissal reaches the delegate
    // like any other answer.
    EXPECT_EQ(it->options, NotificationCategory::customDismissAction) << e.category;
    ++it;
  }
}

// Fixture for the permission request. A manual executor drives the coroutines, and the callback
// given to the manager counts into registrations, which the tests show happening only once
// permission is granted.
class AuthorizationTest : public testing::Test {
 protected:
  // A prompt that records each question and lets the test answer it later.
  void installPrompt() {
    // The prompt does not answer at once. It stores the requested options and the answer callback,
    // so each test decides when and how the user replies, and whether they reply at all.
    center.setAuthorizationPrompt(
        [this](unsigned options, std::function<void(std::optional<bool>)> answer) {
          askedOptions.push_back(options);
          answers.push_back(std::move(answer));
        });
  }
  // Starts a request that puts its answer in `result`, and runs until it waits.
  void startRequest(std::optional<bool>& result) {
    // Run as a spawned task so the test can inspect result while the request is suspended waiting
    // for the prompt. runUntilIdle then stops at that wait.
    auto task = [](NotificationManager& m, std::optional<bool>& out) -> Task<void> {
      out = co_await m.requestAuthorization();
    };
    spawn(task(manager, result));
    executor.runUntilIdle();
  }
  bool request(NotificationManager& manager) {
    // Runs a request to completion on the executor. It is used only where no prompt answer is
    // needed: a stored answer, or no prompt installed.
    return executor.run(manager.requestAuthorization());
  }

  ManualExecutor executor;
  // Declared after executor, so it is destroyed before executor is.
  ScopedMainExecutor installed{executor};
  LogCapture log;
  // The order matters: suite, then the center built on it, then the manager referring to the
  // center. Each is constructed after, and destroyed before, what it uses.
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  UserNotificationCenter center{suite};
  int registrations = 0;
  NotificationManager manager{center, [this] { ++registrations; }};
  std::vector<unsigned> askedOptions;
  std::vector<std::function<void(std::optional<bool>)>> answers;
};

TEST_F(AuthorizationTest, AskingTheUserWaitsForTheAnswerAndKeepsIt) {
  installPrompt();
  std::optional<bool> result;
  startRequest(result);
  ASSERT_EQ(answers.size(), 1u);
  // The manager asks for alert, sound and badge together in one question.
  EXPECT_EQ(askedOptions[0], UserNotificationCenter::alert | UserNotificationCenter::sound |
                                 UserNotificationCenter::badge);
  // Until the answer arrives, the request stays suspended and nothing is registered.
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(registrations, 0);

  answers[0](true);
  executor.runUntilIdle();
  EXPECT_EQ(result, true);
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(center.authorizationStatus(), UserNotificationCenter::AuthorizationStatus::authorized);

  // The answer is kept: a later request (also by a new centre on the same suite) asks no one.
  UserNotificationCenter again(suite);
  NotificationManager later(again, [this] { ++registrations; });
  EXPECT_TRUE(request(later));
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(registrations, 2);
}

TEST_F(AuthorizationTest, ARefusalGivesFalseWithoutRegisteringOrLogging) {
  installPrompt();
  std::optional<bool> result;
  startRequest(result);
  answers.at(0)(false);
  executor.runUntilIdle();
  EXPECT_EQ(result, false);
  EXPECT_EQ(registrations, 0);
  // A refusal is an ordinary answer, not a failure, so nothing is logged.
  EXPECT_TRUE(log.records().empty());
  EXPECT_FALSE(request(manager));  // stored: not asked again
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(AuthorizationTest, AQuestionClosedUnansweredStaysOpen) {
  installPrompt();
  std::optional<bool> result;
  startRequest(result);
  // nullopt is the prompt closing without a choice. The request gives false but stores nothing,
  // leaving the status notDetermined, so the next request prompts again.
  answers.at(0)(std::nullopt);
  executor.runUntilIdle();
  EXPECT_EQ(result, false);
  EXPECT_EQ(registrations, 0);
  EXPECT_EQ(center.authorizationStatus(),
            UserNotificationCenter::AuthorizationStatus::notDetermined);
  // The next launch asks again.
  std::optional<bool> next;
  startRequest(next);
  ASSERT_EQ(answers.size(), 2u);
  answers[1](true);
  executor.runUntilIdle();
  EXPECT_EQ(next, true);
}

TEST_F(AuthorizationTest, ARefusalIsAskedAgainOnlyWhenTheUserAsksForIt) {
  installPrompt();
  // Seeds a stored refusal directly under the center's key. A plain request then returns false
  // without prompting.
  suite->set(std::string(UserNotificationCenter::authorizationKey), std::string("denied"));
  EXPECT_FALSE(request(manager));
  EXPECT_TRUE(answers.empty());

  std::optional<bool> result;
  auto askAgain = [](UserNotificationCenter& c, std::optional<bool>& out) -> Task<void> {
    // With StoredRefusal::askAgain the stored refusal does not end the request. The user is
    // prompted, and a true answer replaces the refusal with authorized.
    out = co_await c.requestAuthorization(UserNotificationCenter::alert,
                                          UserNotificationCenter::StoredRefusal::askAgain);
  };
  spawn(askAgain(center, result));
  executor.runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  answers[0](true);
  executor.runUntilIdle();
  EXPECT_EQ(result, true);
  EXPECT_EQ(center.authorizationStatus(), UserNotificationCenter::AuthorizationStatus::authorized);
}

TEST_F(AuthorizationTest, RequestsWhileTheQuestionIsOpenShareItsAnswer) {
  installPrompt();
  std::vector<bool> results;
  auto task = [](NotificationManager& m, std::vector<bool>& out) -> Task<void> {
    out.push_back(co_await m.requestAuthorization());
  };
  spawn(task(manager, results));
  // Two requests start before any answer. Both wait on the single open question, so the user is
  // asked only once.
  spawn(task(manager, results));
  executor.runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  answers[0](true);
  // Both waiting requests get the first answer, true.
  answers[0](false);  // a second answer from the same prompt is ignored
  executor.runUntilIdle();
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST_F(AuthorizationTest, ARequestThatCannotBeAskedIsLoggedAndGivesFalse) {
  // No prompt is installed, so the center cannot ask. The request returns false, logs exactly one
  // error line, registers nothing and leaves the status notDetermined.
  EXPECT_FALSE(request(manager));
  EXPECT_EQ(log.count("UN authorization request failed: no way to ask the user for notification "
                      "permission"),
            1u);
  EXPECT_EQ(registrations, 0);
  EXPECT_EQ(center.authorizationStatus(),
            UserNotificationCenter::AuthorizationStatus::notDetermined);
}

// The center keeps its categories as set, but holds the delegate weakly: once the last shared
// owner is reset, delegate() returns null. A null suite is rejected at construction with
// invalid_argument.
TEST(UserNotificationCenterTest, KeepsItsCategoriesAndAWeakDelegate) {
  UserNotificationCenter center(freshSuite());
  center.setNotificationCategories(NotificationManager::makeCategories());
  EXPECT_EQ(center.notificationCategories().size(), 5u);
  auto delegate = std::make_shared<UserNotificationCenterDelegate>();
  center.setDelegate(delegate);
  EXPECT_EQ(center.delegate(), delegate);
  delegate.reset();
  EXPECT_EQ(center.delegate(), nullptr);
  EXPECT_THROW(UserNotificationCenter(nullptr), std::invalid_argument);
}

// A manager whose desktop, page and service are recorders.
class ManagerTest : public testing::Test {
 protected:
  // Wires every outside effect of the manager to fixture state. Opened URLs and activations are
  // recorded, the user id comes from running the user-id script on the fake page, and patches go
  // to recordPatch. openURL reports success for every URL.
  NotificationManager::Environment environment() {
    NotificationManager::Environment e;
    e.settings = [this]() -> SettingsStore& { return settings; };
    e.openURL = [this](const URL& url) {
      opened.push_back(url.absoluteString());
      return true;
    };
    e.activateApplication = [this] { ++activations; };
    // Reads the page member when called, not when the environment is built, so a test that
    // replaces page later is seen by the manager.
    e.currentUserId = [this] { return UserIdScript::currentUserId(page); };
    e.patchEventAlert = [this](EventAlertsPatchRequest body) { return recordPatch(body); };
    return e;
  }

  // A named coroutine: lambda coroutines with captures are not safe with every compiler.
  Task<void> recordPatch(EventAlertsPatchRequest body) {
    // The request is recorded before any throw, so a failing patch still appears in patches.
    patches.push_back(body);
    if (patchFailure) throw *patchFailure;
    co_return;
  }

  // Wraps the category and payload in a notification with the fixed identifier n1, a title and a
  // body.
  UserNotification notification(const std::string& category, nlohmann::json userInfo) {
    return UserNotification{Date::now(),
                            {"n1", UserNotificationContent{"Title", "Body", category, userInfo}}};
  }

  // Asks the manager how to show a notification that arrives while the application is in front,
  // and returns the options it chose. ~0u marks a missing decision, so the caller's comparison
  // fails too.
  unsigned present(const std::string& category) {
    std::vector<unsigned> answers;
    manager.willPresent(center, notification(category, nlohmann::json::object()),
                        [&](unsigned options) { answers.push_back(options); });
    EXPECT_EQ(answers.size(), 1u) << "the decision is made before willPresent returns";
    return answers.empty() ? ~0u : answers[0];
  }

  // Answers with `action`; returns how often the completion handler ran before returning.
  int answer(const std::string& action, nlohmann::json userInfo,
             const std::string& category = "signal_alert") {
    int completions = 0;
    // The completion handler only counts. The returned count shows whether the manager called it
    // before didReceive returned.
    manager.didReceive(center, UserNotificationResponse{notification(category, userInfo), action},
                       [&] { ++completions; });
    return completions;
  }

  // The page answers the user-id script with `id` (a string, or null).
  void pageAnswersUserId(JSValue id) {
    // Every evaluation on the page gets the same result at once, so no user-id request stays
    // pending.
    page->setResponder([id](const FakeWebView::Evaluation&) {
      return std::optional<FakeWebView::Answer>(FakeWebView::Answer::result(id));
    });
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  LogCapture log;
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  SettingsStore settings{suite};
  UserNotificationCenter center{suite};
  std::shared_ptr<FakeWebView> page = FakeWebView::make();
  std::vector<std::string> opened;
  int activations = 0;
  std::vector<EventAlertsPatchRequest> patches;
  std::optional<APIError> patchFailure;
  // Declared last, so everything environment() refers to already exists. The empty second argument
  // is the registration callback that the authorization fixture counts with.
  NotificationManager manager{center, {}, environment()};
};

// The full foreground presentation: banner, sound and badge. An expected value of 0 means the
// notification is not shown.
constexpr unsigned kShown = UserNotificationCenterDelegate::banner |
                            UserNotificationCenterDelegate::sound |
                            UserNotificationCenterDelegate::badge;

TEST_F(ManagerTest, TheForegroundRuleFollowsTheMasterAndCategorySwitches) {
  using Switch = SettingsStore::Setting<bool> SettingsStore::*;
  struct Case {
    const char* name;
    bool master;
    Switch off;  // the one category switch turned off, or null
    const char* category;
    unsigned expected;
  };
  // With the master off, nothing is shown, not even unknown or empty categories. With the master
  // on, a category is hidden only by its own switch. Unknown and empty categories are shown, and
  // names are matched case-sensitively, so NEWS_ALERT escapes the news switch.
  const std::vector<Case> cases = {
      {"all on, signal", true, nullptr, "signal_alert", kShown},
      {"master off, signal", false, nullptr, "signal_alert", 0},
      {"master off, unknown", false, nullptr, "earnings_alert", 0},
      {"master off, none", false, nullptr, "", 0},
      {"news off, news", true, &SettingsStore::alertsNews, "news_alert", 0},
      {"news off, signal", true, &SettingsStore::alertsNews, "signal_alert", kShown},
      {"signal off", true, &SettingsStore::alertsSignal, "signal_alert", 0},
      {"price off", true, &SettingsStore::alertsPrice, "price_alert", 0},
      {"filing off", true, &SettingsStore::alertsFiling, "filing_alert", 0},
      {"volume off", true, &SettingsStore::alertsVolumeSpike, "volume_spike_alert", 0},
      {"volume off, unknown", true, &SettingsStore::alertsVolumeSpike, "earnings_alert", kShown},
      {"all on, no category", true, nullptr, "", kShown},
      {"category case counts", true, &SettingsStore::alertsNews, "NEWS_ALERT", kShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All five switches are reset for each case, leaving only c.off false, so no case inherits
    // settings from the one before.
    for (auto s :
         {&SettingsStore::alertsSignal, &SettingsStore::alertsPrice, &SettingsStore::alertsFiling,
          &SettingsStore::alertsNews, &SettingsStore::alertsVolumeSpike}) {
      (settings.*s) = (s != c.off);
    }
    settings.notificationsEnabled = c.master;
    EXPECT_EQ(present(c.category), c.expected);
  }
}

TEST_F(ManagerTest, AnswersOpenTheTickerTheArticleOrTheNewTargetPage) {
  using nlohmann::json;
  // The detail link the nvda cases expect: the ticker is upper-cased into the query.
  const std::string nvda = "nimbaro://stock-detail?ticker=NVDA";
  struct Case {
    const char* action;
    json userInfo;
    std::vector<std::string> opened;
    int activations;
  };
  // Actions without a special meaning, including default, dismiss and unknown names, open the
  // ticker's detail link and activate the application. A missing or non-string ticker does
  // nothing. Articles and filings open their http or https url without activation, and they fall
  // back to the ticker link when the url is missing, malformed or not a number-free string.
  const std::vector<Case> cases = {
      {"VIEW_CHART", {{"ticker", "nvda"}}, {nvda}, 1},
      {"VIEW_ALERT", {{"ticker", "nvda"}}, {nvda}, 1},
      {"default", {{"ticker", "nvda"}}, {nvda}, 1},
      {"dismiss", {{"ticker", "nvda"}}, {nvda}, 1},
      {"SOMETHING_NEW", {{"ticker", "nvda"}}, {nvda}, 1},
      {"default", json::object(), {}, 0},
      {"VIEW_CHART", {{"ticker", 42}}, {}, 0},
      {"VIEW_CHART", {{"ticker", nullptr}}, {}, 0},
      // Full Unicode upper-casing: ß becomes SS.
      {"VIEW_CHART", {{"ticker", "straße"}}, {"nimbaro://stock-detail?ticker=STRASSE"}, 1},
      // A ticker that makes no valid link opens nothing and does not activate.
      {"VIEW_CHART", {{"ticker", "BRK B"}}, {}, 0},
      {"SET_NEW_TARGET",
       {{"ticker", "aapl"}},
       {"nimbaro://stock-detail?ticker=AAPL&action=set_alert"},
       1},
      {"SET_NEW_TARGET", json::object(), {}, 0},
      {"SET_NEW_TARGET", {{"ticker", "BRK B"}}, {}, 0},
      // Articles and filings open in the browser without bringing the application forward.
      {"VIEW_ARTICLE",
       {{"ticker", "nvda"}, {"url", "https://news.example.com/a?id=1"}},
       {"https://news.example.com/a?id=1"},
       0},
      {"VIEW_FILING",
       {{"ticker", "rklb"}, {"url", "https://www.sec.gov/x/s-1.htm"}},
       {"https://www.sec.gov/x/s-1.htm"},
       0},
      {"VIEW_ARTICLE", {{"ticker", "nvda"}}, {nvda}, 1},
      {"VIEW_ARTICLE", {{"ticker", "nvda"}, {"url", "not a url"}}, {nvda}, 1},
      {"VIEW_ARTICLE", {{"ticker", "nvda"}, {"url", 7}}, {nvda}, 1},
      // Only web addresses: a local file or another scheme from a payload is not opened.
      {"VIEW_FILING", {{"ticker", "nvda"}, {"url", "file:///etc/passwd"}}, {nvda}, 1},
      {"VIEW_ARTICLE", {{"url", "javascript:alert(1)"}}, {}, 0},
      {"VIEW_ARTICLE", {{"url", "/relative/path"}}, {}, 0},
      // Mutes open nothing (and without an alert id do nothing at all).
      {"MUTE", {{"ticker", "nvda"}}, {}, 0},
      {"SNOOZE_1H", {{"ticker", "nvda"}}, {}, 0},
  };
  // Set up although no case carries an alert id, so the final check that the page was never asked
  // holds even with a working page.
  pageAnswersUserId(JSValue::string("user_1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.userInfo.dump());
    opened.clear();
    activations = 0;
    // In every case the completion handler runs exactly once, before answer returns.
    EXPECT_EQ(answer(c.action, c.userInfo), 1);
    executor.runUntilIdle();
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(activations, c.activations);
  }
  EXPECT_TRUE(patches.empty());
  EXPECT_TRUE(page->evaluations.empty()) << "no alert id: the page is not asked";
}

TEST_F(ManagerTest, MuteAndSnoozeSetTheAlertInactiveForThePagesUser) {
  for (const char* action : {"MUTE", "SNOOZE_1H"}) {
    SCOPED_TRACE(action);
    patches.clear();
    log.clear();
    // A fresh page with no responder, so its evaluation stays pending until the test answers it
    // with answerNext.
    page = FakeWebView::make();
    // The completion handler runs at once, before the page has even been asked.
    EXPECT_EQ(answer(action, {{"alert_id", "alert_fomc"}, {"ticker", "nvda"}}), 1);
    EXPECT_TRUE(page->evaluations.empty());
    executor.runUntilIdle();
    ASSERT_EQ(page->evaluations.size(), 1u);
    EXPECT_EQ(page->evaluations[0].script, UserIdScript::source);
    EXPECT_TRUE(patches.empty()) << "waits for the user id";
    // Only after the page returns the user id is the patch sent. It names the alert, that user,
    // and false for the alert's active flag.
    page->answerNext(FakeWebView::Answer::result(JSValue::string("user_2nbTestTrader")));
    executor.runUntilIdle();
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0], (EventAlertsPatchRequest{"alert_fomc", "user_2nbTestTrader", false}));
    EXPECT_EQ(log.count("muted alert alert_fomc"), 1u);
    EXPECT_TRUE(opened.empty());
  }
  // An hour later nothing else happens: a snooze is a mute.
  executor.advance(std::chrono::hours(2));
  EXPECT_EQ(patches.size(), 1u);
}

TEST_F(ManagerTest, AMuteWithoutUserAlertIdOrPageSendsAndLogsNothing) {
  struct Case {
    const char* name;
    nlohmann::json userInfo;
    std::optional<JSValue> pageAnswer;  // none: the evaluation fails
    bool hasPage;
  };
  // Each case stops the mute at a different step: the page gives null or a non-string, the script
  // fails, there is no page, or the alert id is not a string. None of them sends a patch or logs
  // anything.
  const std::vector<Case> cases = {
      {"nobody signed in", {{"alert_id", "a1"}}, JSValue::null(), true},
      {"a number for an id", {{"alert_id", "a1"}}, JSValue::number(7), true},
      {"the script fails", {{"alert_id", "a1"}}, std::nullopt, true},
      {"no dashboard view", {{"alert_id", "a1"}}, JSValue::string("u"), false},
      {"alert id not a string", {{"alert_id", 12}}, JSValue::string("u"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::shared_ptr<FakeWebView> view = c.hasPage ? FakeWebView::make() : nullptr;
    if (view) {
      // Answers with the case's value, or with a script failure when the case has none.
      view->setResponder([&c](const FakeWebView::Evaluation&) {
        return std::optional<FakeWebView::Answer>(
            c.pageAnswer ? FakeWebView::Answer::result(*c.pageAnswer)
                         : FakeWebView::Answer::failure("ReferenceError"));
      });
    }
    page = view;
    EXPECT_EQ(answer("MUTE", c.userInfo), 1);
    executor.runUntilIdle();
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(log.records().empty());
  }
}

TEST_F(ManagerTest, AFailedMuteLogsOneErrorWithTheReason) {
  pageAnswersUserId(JSValue::string("user_1"));
  // The patch throws an HTTP 500. The log must hold one line with the alert id and the error's own
  // text, and no success line.
  patchFailure = APIError::http(500, "{\"error\":\"boom\"}");
  answer("MUTE", {{"alert_id", "alert_cpi"}});
  executor.runUntilIdle();
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(log.count(std::string("mute failed for alert_cpi: ") + patchFailure->what()), 1u);
  EXPECT_EQ(log.countContaining("muted alert"), 0u);
}

TEST_F(ManagerTest, SeveralMutesRunSideBySide) {
  // Two mutes start before either finishes, so both page evaluations are pending at once.
  // Answering them in turn sends the patches in the order the mutes were started.
  answer("MUTE", {{"alert_id", "a1"}});
  answer("SNOOZE_1H", {{"alert_id", "a2"}});
  executor.runUntilIdle();
  ASSERT_EQ(page->pendingEvaluationCount(), 2u);
  page->answerNext(FakeWebView::Answer::result(JSValue::string("u")));
  page->answerNext(FakeWebView::Answer::result(JSValue::string("u")));
  executor.runUntilIdle();
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].id, "a1");
  EXPECT_EQ(patches[1].id, "a2");
}

}  // namespace
}  // namespace nb
