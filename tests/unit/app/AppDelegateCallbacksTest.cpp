// The delegate's single callbacks: window chrome, the device-token broadcast, the
// registration failure, the quit rule and the continuation of search results.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeWindow.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/search/UserActivity.hpp"

namespace nb {
namespace {

using test::FakeWindow;

// Fixture for every test here: the delegate gets fakes for the notification center, URL opening
// and app activation, and a log capture, so each effect can be counted.
class AppDelegateTest : public testing::Test {
 protected:
  ManualExecutor executor;
  // Installs the manual executor as the main executor for the fixture's lifetime; work queued on
  // it runs only when a test calls runUntilIdle.
  ScopedMainExecutor installed{executor};
  NotificationCenter center;
  LogCapture log;
  // URLs the delegate asked to open, in order.
  std::vector<std::string> opened;
  int activations = 0;

  // An empty menuBarEnabled function is passed along as it is, for tests that never reach the quit
  // rule.
  std::shared_ptr<AppDelegate> makeDelegate(std::function<bool()> menuBarEnabled = {}) {
    AppDelegate::Environment e;
    e.notificationCenter = &center;
    e.menuBarEnabled = std::move(menuBarEnabled);
    // Records the URL and reports success, so a continuation test can check the exact link.
    e.openURL = [this](const URL& url) {
      opened.push_back(url.absoluteString());
      return true;
    };
    e.activateApplication = [this] { ++activations; };
    // Uses the real SpotlightIndexer mapping, so the continuation cases test the actual identifier
    // parsing.
    e.tickerFromActivity = [](const UserActivity& a) { return SpotlightIndexer::ticker(a); };
    return std::make_shared<AppDelegate>(std::move(e));
  }
};

// MARK: Chrome

TEST_F(AppDelegateTest, StyleGivesTheDarkTitleLessChromeOnBlack) {
  FakeWindow window("main");
  AppDelegate::styleWindow(window);
  const WindowChrome c = window.chrome();
  EXPECT_TRUE(c.tabbingDisallowed);
  EXPECT_TRUE(c.titlebarSeparatorHidden);
  EXPECT_TRUE(c.titlebarTransparent);
  EXPECT_EQ(c.backgroundColor, Color::black());
  EXPECT_TRUE(c.fullSizeContent);
  EXPECT_EQ(c.appearance, WindowChrome::Appearance::dark);
  EXPECT_TRUE(c.titleHidden);
  EXPECT_TRUE(c.backdropMaterialHidden);
}

TEST_F(AppDelegateTest, StylingTwiceIsStylingOnceAndAFullSizeWindowStaysAsItIs) {
  FakeWindow window("main");
  AppDelegate::styleWindow(window);
  const WindowChrome once = window.chrome();
  AppDelegate::styleWindow(window);
  // A second styling leaves the chrome equal and adds no change, so it must not re-apply the same
  // chrome.
  EXPECT_EQ(window.chrome(), once);
  EXPECT_EQ(window.chromeChanges, 1);

  // A window whose chrome is already full size must keep that flag after styling.
  FakeWindow already("already full size");
  WindowChrome start;
  start.fullSizeContent = true;
  already.applyChrome(start);
  AppDelegate::styleWindow(already);
  EXPECT_TRUE(already.chrome().fullSizeContent);
}

// MARK: Device token

struct TokenCase {
  const char* name;
  Data bytes;
  // The expected lower-case hex form of bytes.
  const char* hex;
};

// gtest prints a parameter with PrintTo; printing only the name keeps the bytes out of test
// output.
void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceTokenTest : public AppDelegateTest, public testing::WithParamInterface<TokenCase> {};

// The observer is registered before the delegate is made, so a post made at any point is seen.
TEST_P(DeviceTokenTest, PostsLowerCaseHexAndLogsOnlyItsLength) {
  const TokenCase& c = GetParam();
  std::vector<std::string> received;
  auto token = center.addObserver(
      std::string(AppDelegate::apnsTokenReceived),
      [&](const Notification& n) { received.push_back(std::any_cast<std::string>(n.object)); });
  auto delegate = makeDelegate();
  delegate->didRegisterForRemoteNotifications(c.bytes);
  // Runs whatever the delegate queued on the main executor before the checks.
  executor.runUntilIdle();

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], c.hex);
  // Two hex characters per byte, so 32 bytes give 64 characters and no bytes give an empty token.
  EXPECT_EQ(received[0].size(), 2 * c.bytes.size());
  const std::string line =
      "push token registered (" + std::to_string(2 * c.bytes.size()) + " chars)";
  EXPECT_EQ(log.count(line), 1u);
  if (!received[0].empty()) {
    // The token itself must not reach the log; skipped when it is empty, because every record
    // contains the empty string.
    EXPECT_EQ(log.countContaining(received[0]), 0u);
  }
  center.removeObserver(token);
}

// Bytes 0, 8, 16 and so on up to 248, so the hex runs 00 08 10 ... f8 and covers both single-digit
// and letter nibbles.
Data thirtyTwoBytes() {
  Data d;
  for (int i = 0; i < 32; ++i) d.push_back(static_cast<std::uint8_t>(i * 8));
  return d;
}

// The last argument names each instance after its case, instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Tokens, DeviceTokenTest,
    testing::Values(TokenCase{"SmallBytesKeepALeadingZero", {0x00, 0x01, 0x0f}, "00010f"},
                    TokenCase{"LettersAreLowerCase", {0xab, 0xcd, 0xef, 0xff}, "abcdefff"},
                    TokenCase{"ThirtyTwoBytesGiveSixtyFourCharacters", thirtyTwoBytes(),
                              "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8"},
                    TokenCase{"NoBytesGiveAnEmptyToken", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// No push service is expected on Linux: a notice that says where pushed notifications come in
// instead, not an error at every launch.
TEST_F(AppDelegateTest, ARegistrationFailureIsLoggedAndNothingElseHappens) {
  int posts = 0;
  auto token = center.addObserver(std::string(AppDelegate::apnsTokenReceived),
                                  [&](const Notification&) { ++posts; });
  // A failure must neither post a token nor do anything beyond the log line.
  makeDelegate()->didFailToRegisterForRemoteNotifications("no push service");
  executor.runUntilIdle();
  const std::string expected =
      "not registered for pushed notifications (no push service); they reach Nimbaro through "
      "nimbaro --deliver-notification";
  ASSERT_EQ(log.count(expected), 1u);
  for (const LogRecord& r : log.records()) {
    // The expected line is logged at Notice level, not as an error.
    if (r.message == expected) EXPECT_EQ(r.level, LogLevel::Notice);
  }
  EXPECT_EQ(posts, 0);
  center.removeObserver(token);
}

// MARK: Quit rule

struct QuitCase {
  const char* name;
  // none: the setting is never written, so the store's default decides.
  std::optional<bool> menuBarEnabled;  // none: the stored default
  bool quits;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
  *os << c.name;
}

class QuitRuleTest : public AppDelegateTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitRuleTest, QuitsOnlyWhenTheMenuBarItemIsOff) {
  const QuitCase& c = GetParam();
  // A fresh defaults suite name per instance, so a value stored by one case cannot leak into the
  // next.
  static int counter = 0;
  auto suite = DefaultsSuite::open("nb.test.quitrule." + std::to_string(++counter));
  ASSERT_TRUE(suite);
  SettingsStore settings(suite);
  // The optional's value is stored only when the case gives one; the default case writes nothing.
  if (c.menuBarEnabled) settings.menuBarEnabled = *c.menuBarEnabled;
  // Captures the store by reference, so the delegate reads the current setting each time it asks.
  auto delegate = makeDelegate([&settings] { return settings.menuBarEnabled.get(); });
  EXPECT_EQ(delegate->applicationShouldTerminateAfterLastWindowClosed(), c.quits);
}

INSTANTIATE_TEST_SUITE_P(Settings, QuitRuleTest,
                         testing::Values(QuitCase{"MenuBarOn", true, false},
                                         QuitCase{"MenuBarOff", false, true},
                                         QuitCase{"DefaultKeepsRunning", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, TheQuitRuleReadsTheSettingWhenTheLastWindowCloses) {
  bool enabled = true;
  // The flag is flipped after the delegate is made; the second answer must follow it, so the rule
  // must not cache the value.
  auto delegate = makeDelegate([&enabled] { return enabled; });
  EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
  enabled = false;
  EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

// MARK: Search-result continuation

struct ActivityCase {
  const char* name;
  std::string type;
  // none: the userInfo gets no identifier key at all.
  std::optional<std::any> identifier;
  std::optional<std::string> opens;  // none: declined
};

void PrintTo(const ActivityCase& c, std::ostream* os) {
  *os << c.name;
}

class ContinuationTest : public AppDelegateTest,
                         public testing::WithParamInterface<ActivityCase> {};

TEST_P(ContinuationTest, OpensTheStockPageLinkOrDeclines) {
  const ActivityCase& c = GetParam();
  // Starts with an empty userInfo; only the identifier key is ever added.
  UserActivity activity{c.type, {}};
  if (c.identifier) {
    activity.userInfo[std::string(UserActivity::searchableItemIdentifierKey)] = *c.identifier;
  }
  const bool handled = makeDelegate()->continueUserActivity(activity);
  // Handled exactly when a link is expected, and then the URL is opened and the app activated
  // once.
  EXPECT_EQ(handled, c.opens.has_value());
  if (c.opens) {
    EXPECT_EQ(opened, std::vector<std::string>{*c.opens});
    EXPECT_EQ(activations, 1);
  } else {
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(activations, 0);
  }
}

// Copied into a std::string so it can initialise the cases' type field.
const std::string kItemType(UserActivity::searchableItemActionType);

// The ticker after the nb.ticker. prefix goes into the link, dots included; another activity type,
// a missing prefix, a non-string identifier, no identifier, or a ticker with a space is expected
// to be declined.
INSTANTIATE_TEST_SUITE_P(
    Activities, ContinuationTest,
    testing::Values(ActivityCase{"TickerItem", kItemType, std::any(std::string("nb.ticker.NVDA")),
                                 "nimbaro://stock-detail?ticker=NVDA"},
                    ActivityCase{"TickerWithADot", kItemType,
                                 std::any(std::string("nb.ticker.BRK.B")),
                                 "nimbaro://stock-detail?ticker=BRK.B"},
                    ActivityCase{"OtherActivityType", "app.browsing",
                                 std::any(std::string("nb.ticker.NVDA")), std::nullopt},
                    ActivityCase{"IdentifierWithoutThePrefix", kItemType,
                                 std::any(std::string("NVDA")), std::nullopt},
                    ActivityCase{"IdentifierThatIsNotText", kItemType, std::any(42), std::nullopt},
                    ActivityCase{"NoIdentifier", kItemType, std::nullopt, std::nullopt},
                    ActivityCase{"TickerThatMakesNoLink", kItemType,
                                 std::any(std::string("nb.ticker.A B")), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
