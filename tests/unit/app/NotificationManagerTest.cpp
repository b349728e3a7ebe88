// Notification categories and the permission request, on a centre with a scripted prompt.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/shell/NotificationManager.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

// Suite names are made unique by a static counter, so an authorization answer stored by one test
// never reaches another. It throws if the suite cannot be opened.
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
  // Five categories, in exactly this order. The MUTE identifier is reused with different titles,
  // and only the signal alert has three buttons, one of them a snooze without options.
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
  // The sizes are checked first, so the iterator walk below never runs past the end.
  ASSERT_EQ(categories.size(), expected.size());
  auto it = categories.begin();
  for (const Expected& e : expected) {
    EXPECT_EQ(it->identifier, e.category);
    EXPECT_EQ(it->actions, e.actions) << e.category;
    EXPECT_EQ(it->options, NotificationCategory::customDismissAction) << e.category;
    ++it;
  }
}

class AuthorizationTest : public testing::Test {
 protected:
  // A prompt that records each question and lets the test answer it later.
  void installPrompt() {
    // The prompt does not answer. It stores the options and the answer callback, and a test later
    // calls the callback to play the user. Without this the centre has no way to ask.
    center.setAuthorizationPrompt([this](unsigned options, std::function<void(bool)> answer) {
      askedOptions.push_back(options);
      answers.push_back(std::move(answer));
    });
  }
  bool request(NotificationManager& manager) {
    // Runs the task to completion and returns its value, so it suits only requests that do not
    // wait on an unanswered prompt.
    return executor.run(manager.requestAuthorization());
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  LogCapture log;
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  UserNotificationCenter center{suite};
  int registrations = 0;
  // Counts the callback the manager calls after permission is granted.
  NotificationManager manager{center, [this] { ++registrations; }};
  std::vector<unsigned> askedOptions;
  std::vector<std::function<void(bool)>> answers;
};

TEST_F(AuthorizationTest, AskingTheUserWaitsForTheAnswerAndKeepsIt) {
  installPrompt();
  std::optional<bool> result;
  auto task = [](NotificationManager& m, std::optional<bool>& out) -> Task<void> {
    out = co_await m.requestAuthorization();
  };
  spawn(task(manager, result));
  executor.runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  // The request asks for alert, sound and badge together.
  EXPECT_EQ(askedOptions[0], UserNotificationCenter::alert | UserNotificationCenter::sound |
                                 UserNotificationCenter::badge);
  // No result and no registration until the user answers.
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(registrations, 0);

  answers[0](true);
  executor.runUntilIdle();
  EXPECT_EQ(result, true);
  // A grant gives true, registers once and leaves the centre authorized.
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
  auto task = [](NotificationManager& m, std::optional<bool>& out) -> Task<void> {
    out = co_await m.requestAuthorization();
  };
  spawn(task(manager, result));
  executor.runUntilIdle();
  answers.at(0)(false);
  executor.runUntilIdle();
  EXPECT_EQ(result, false);
  EXPECT_EQ(registrations, 0);
  // A refusal is an ordinary answer and writes nothing to the log.
  EXPECT_TRUE(log.records().empty());
  // The stored refusal is returned at once without asking again.
  EXPECT_FALSE(request(manager));  // stored: not asked again
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(AuthorizationTest, RequestsWhileTheQuestionIsOpenShareItsAnswer) {
  installPrompt();
  std::vector<bool> results;
  auto task = [](NotificationManager& m, std::vector<bool>& out) -> Task<void> {
    out.push_back(co_await m.requestAuthorization());
  };
  spawn(task(manager, results));
  spawn(task(manager, results));
  executor.runUntilIdle();
  // Two requests made before the answer share one prompt.
  ASSERT_EQ(answers.size(), 1u);
  answers[0](true);
  answers[0](false);  // a second answer from the same prompt is ignored
  executor.runUntilIdle();
  // Both waiting requests receive the first answer, true.
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST_F(AuthorizationTest, ARequestThatCannotBeAskedIsLoggedAndGivesFalse) {
  // No prompt is installed here, so the request fails, is logged and gives false.
  EXPECT_FALSE(request(manager));
  EXPECT_EQ(log.count("UN authorization request failed: no way to ask the user for notification "
                      "permission"),
            1u);
  EXPECT_EQ(registrations, 0);
  // The failure is not stored as an answer; the status stays notDetermined.
  EXPECT_EQ(center.authorizationStatus(),
            UserNotificationCenter::AuthorizationStatus::notDetermined);
}

TEST(UserNotificationCenterTest, KeepsItsCategoriesAndAWeakDelegate) {
  UserNotificationCenter center(freshSuite());
  center.setNotificationCategories(NotificationManager::makeCategories());
  EXPECT_EQ(center.notificationCategories().size(), 5u);
  auto delegate = std::make_shared<UserNotificationCenterDelegate>();
  // The delegate is held weakly: once the only shared_ptr is reset, delegate() returns null.
  center.setDelegate(delegate);
  EXPECT_EQ(center.delegate(), delegate);
  delegate.reset();
  EXPECT_EQ(center.delegate(), nullptr);
  // A centre cannot be built without a suite.
  EXPECT_THROW(UserNotificationCenter(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace nb
