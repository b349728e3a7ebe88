/*
 * Checks the coordinator's decisions about navigations, responses, new windows and camera or
 * microphone requests, and the timed owner-flag refreshes after a finished navigation. Each test
 * drives a served fake view. Addresses handed to the default browser are read with openedURLs()
 * after the executor runs, because opening is deferred, and messages to the user land in told. The
 * table in DecidesNavigationActions lays out when a navigation stays in the view, is refused, or
 * leaves for the browser.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

// Builds an action that keeps both the parsed URL and the text the test gave.
NavigationAction action(std::string urlText, NavigationType type = NavigationType::other) {
  NavigationAction a;
  a.url = URL::parse(urlText);
  a.urlText = std::move(urlText);
  a.navigationType = type;
  return a;
}

// One row of the navigation table. userGesture defaults to true, so only the script-click rows set
// it.
struct ActionCase {
  const char* name;
  const char* url;
  NavigationType type;
  bool download;
  NavigationActionPolicy policy;
  const char* opened;  // the address handed to the default browser, or null
  bool userGesture = true;
};

TEST_F(CoordinatorTest, DecidesNavigationActions) {
  using P = NavigationActionPolicy;
  using T = NavigationType;
  // Only a user's link click on an outside http, https or mailto address is cancelled and handed
  // to the browser. Form posts, script navigations, reloads and history moves to outside addresses
  // stay in the view. Schemes no view shows are refused, whether clicked or set by a script, while
  // a script's blob, data and about:blank addresses load.
  const ActionCase cases[] = {
      {"download wins over everything", "https://example.org/f.zip", T::linkActivated, true,
       P::download, nullptr},
      {"no address", "", T::linkActivated, false, P::allow, nullptr},
      {"in-app link", "https://nimbaro.app/news", T::linkActivated, false, P::allow, nullptr},
      {"in-app subdomain", "https://accounts.clerk.com/x", T::linkActivated, false, P::allow,
       nullptr},
      {"outside link click", "https://example.org/a", T::linkActivated, false, P::cancel,
       "https://example.org/a"},
      {"glued host is outside", "https://evilnimbaro.app/", T::linkActivated, false, P::cancel,
       "https://evilnimbaro.app/"},
      {"outside form post stays inside", "https://example.org/a", T::formSubmitted, false, P::allow,
       nullptr},
      {"outside script navigation stays inside", "https://example.org/a", T::other, false, P::allow,
       nullptr},
      {"outside reload", "https://example.org/a", T::reload, false, P::allow, nullptr},
      {"outside history move", "https://example.org/a", T::backForward, false, P::allow, nullptr},
      {"outside link needing encoding", "https://example.org/search?q=a|b", T::linkActivated, false,
       P::cancel, "https://example.org/search?q=a%7Cb"},
      {"mail link", "mailto:help@example.org", T::linkActivated, false, P::cancel,
       "mailto:help@example.org"},
      {"local file link is refused, not opened", "file:///etc/passwd", T::linkActivated, false,
       P::cancel, nullptr},
      // Only http, https and mailto leave the application.
      {"other program's scheme", "ssh://host.example/", T::linkActivated, false, P::cancel,
       nullptr},
      {"made-up scheme", "foo:bar", T::linkActivated, false, P::cancel, nullptr},
      {"file share", "smb://server/share", T::linkActivated, false, P::cancel, nullptr},
      {"data address", "data:text/html,<b>x</b>", T::linkActivated, false, P::cancel, nullptr},
      {"https without slashes", "https:no-slashes", T::linkActivated, false, P::cancel, nullptr},
      {"http with one slash", "http:/example.org/", T::linkActivated, false, P::cancel, nullptr},
      // A script's click is no user's: nothing leaves the application for it.
      {"script click on an outside link", "https://example.org/a", T::linkActivated, false,
       P::cancel, nullptr, false},
      {"script click on a mail link", "mailto:help@example.org", T::linkActivated, false, P::cancel,
       nullptr, false},
      {"script click on a made-up scheme", "foo:bar", T::linkActivated, false, P::cancel, nullptr,
       false},
      {"script click in-app stays in-app", "https://nimbaro.app/news", T::linkActivated, false,
       P::allow, nullptr, false},
      // An address no view shows, set by a script: refused, the page stays where it is.
      {"script sets the own scheme", "nimbaro://stock-detail?ticker=NVDA", T::other, false,
       P::cancel, nullptr, false},
      {"script sets a made-up scheme", "foo://bar", T::other, false, P::cancel, nullptr, false},
      {"script sets a file address", "file:///etc/passwd", T::other, false, P::cancel, nullptr,
       false},
      {"a page's own blob address loads", "blob:https://example.org/1234", T::other, false,
       P::allow, nullptr, false},
      {"a data address loads", "data:text/html,x", T::other, false, P::allow, nullptr, false},
      {"about:blank loads", "about:blank", T::other, false, P::allow, nullptr, false},
  };
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  for (const auto& c : cases) {
    opened.clear();
    NavigationAction a = action(c.url, c.type);
    a.shouldPerformDownload = c.download;
    a.isUserGesture = c.userGesture;
    EXPECT_EQ(view->decideNavigationAction(a), c.policy) << c.name;
    executor.runUntilIdle();
    if (c.opened) {
      // The outside address with "|" reaches the browser encoded as "%7C".
      EXPECT_EQ(openedURLs(), std::vector<std::string>{c.opened}) << c.name;
    } else {
      EXPECT_TRUE(openedURLs().empty()) << c.name;
    }
  }
  // No decision made the view load anything itself.
  EXPECT_TRUE(view->loads.empty());
}

TEST_F(CoordinatorTest, DownloadsResponsesTheViewCannotShowAndAttachments) {
  struct Case {
    const char* mimeType;
    bool canShow;
    bool attachment;
    NavigationResponsePolicy policy;
  };
  // The view downloads anything it cannot show, and anything sent as an attachment even when it
  // could show it.
  const Case cases[] = {
      {"text/html", true, false, NavigationResponsePolicy::allow},
      {"application/zip", false, false, NavigationResponsePolicy::download},
      // An export the engine could show (a CSV) that the server sends to be saved.
      {"text/csv", true, true, NavigationResponsePolicy::download},
      {"application/zip", false, true, NavigationResponsePolicy::download},
  };
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  for (const Case& c : cases) {
    NavigationResponse response;
    response.mimeType = c.mimeType;
    response.canShowMIMEType = c.canShow;
    response.isAttachment = c.attachment;
    EXPECT_EQ(view->decideNavigationResponse(response), c.policy)
        << c.mimeType << (c.attachment ? " attachment" : "");
  }
}

TEST_F(CoordinatorTest, RefusedLinksAreLogged) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  LogCapture log;
  // isUserGesture is left at its default here, and the expected log line shows it counts as no
  // user's.
  NavigationAction scripted = action("https://example.org/a", NavigationType::linkActivated);
  view->decideNavigationAction(scripted);
  NavigationAction other = action("ssh://host.example/", NavigationType::linkActivated);
  other.isUserGesture = true;
  view->decideNavigationAction(other);
  EXPECT_EQ(log.count("link to https://example.org/a not opened: the user did not start it"), 1u);
  EXPECT_EQ(log.count("link to ssh://host.example/ not opened: only http, https and mailto "
                      "addresses leave the application"),
            1u);
}

TEST_F(CoordinatorTest, TellsTheUserWhenNoApplicationOpensALink) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  // With the fake browser failing to open, the refused link is reported to the user, with its
  // address as the detail.
  urlsOpen = false;
  NavigationAction click = action("mailto:help@example.org", NavigationType::linkActivated);
  click.isUserGesture = true;
  EXPECT_EQ(view->decideNavigationAction(click), NavigationActionPolicy::cancel);
  executor.runUntilIdle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "No application can open this link");
  EXPECT_EQ(told[0].detail, "mailto:help@example.org");
}

TEST_F(CoordinatorTest, NewWindowsOutsideOpenOnlyForTheUsersClick) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  NavigationAction scripted = action("https://example.org/popup", NavigationType::other);
  // No new window is made. A script's request is dropped, a clicked https address opens in the
  // browser, and a clicked scheme outside the three is refused.
  EXPECT_EQ(view->requestNewWindow(scripted), nullptr);
  NavigationAction clicked = action("https://example.org/clicked", NavigationType::linkActivated);
  clicked.isUserGesture = true;
  EXPECT_EQ(view->requestNewWindow(clicked), nullptr);
  NavigationAction scheme = action("smb://server/share", NavigationType::linkActivated);
  scheme.isUserGesture = true;
  EXPECT_EQ(view->requestNewWindow(scheme), nullptr);
  executor.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://example.org/clicked"});
}

TEST_F(CoordinatorTest, GrantsCameraAndMicrophoneToTheServicesOriginsOnly) {
  struct MediaCase {
    std::optional<std::string> origin;
    PermissionDecision decision;
  };
  // Only https on the default port with the exact hosts nimbaro.app or nimbaro.com is granted.
  // Subdomains, http, another port, other hosts and a missing origin are denied.
  const MediaCase cases[] = {
      {"https://nimbaro.app", PermissionDecision::grant},
      {"https://nimbaro.com", PermissionDecision::grant},
      {"https://meet.nimbaro.com", PermissionDecision::deny},
      {"http://nimbaro.app", PermissionDecision::deny},
      {"https://nimbaro.app:8443", PermissionDecision::deny},
      {"https://accounts.clerk.com", PermissionDecision::deny},
      {"https://example.org", PermissionDecision::deny},
      {"https://evilnimbaro.app", PermissionDecision::deny},
      {std::nullopt, PermissionDecision::deny},
  };
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  for (const auto& c : cases) {
    for (auto type : {MediaCaptureType::microphone, MediaCaptureType::camera,
                      MediaCaptureType::cameraAndMicrophone}) {
      EXPECT_EQ(view->requestMediaCapture({type, c.origin}), c.decision)
          << c.origin.value_or("none");
    }
    // Capturing the screen is refused everywhere, the service included.
    EXPECT_EQ(view->requestMediaCapture({MediaCaptureType::display, c.origin}),
              PermissionDecision::deny)
        << c.origin.value_or("none");
  }
}

// Refreshes come at 0, 800 and 2,500 ms after the navigation finishes. The advances add up, so
// 799+1 reaches 800 ms and a further 1,699+1 reaches 2,500 ms, and nothing follows in the next
// minute.
TEST_F(CoordinatorTest, RefreshesTheOwnerFlagAtOnceAndAfterPointEightAndTwoPointFiveSeconds) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  view->finishNavigation(url("https://nimbaro.app/"));
  EXPECT_EQ(ownerRefreshes, 0) << "never inside the engine's call";
  executor.runUntilIdle();
  EXPECT_EQ(ownerRefreshes, 1);
  executor.advance(799ms);
  EXPECT_EQ(ownerRefreshes, 1);
  executor.advance(1ms);
  EXPECT_EQ(ownerRefreshes, 2);
  executor.advance(1699ms);
  EXPECT_EQ(ownerRefreshes, 2);
  executor.advance(1ms);
  EXPECT_EQ(ownerRefreshes, 3);
  executor.advance(60s);
  EXPECT_EQ(ownerRefreshes, 3);
}

TEST_F(CoordinatorTest, EveryFinishedNavigationSchedulesItsOwnRefreshes) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  view->finishNavigation(url("https://nimbaro.app/a"));
  executor.advance(500ms);
  view->finishNavigation(url("https://nimbaro.app/b"));
  executor.advance(10s);
  // Two navigations 500 ms apart each schedule three refreshes, 6 in all by 10 seconds: the second
  // does not cancel the first's.
  EXPECT_EQ(ownerRefreshes, 6);
}

TEST_F(CoordinatorTest, RefreshesOutliveTheCoordinator) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  view->finishNavigation(url("https://nimbaro.app/a"));
  // The refreshes still run after the coordinator is freed, and all three happen within 3 seconds.
  coordinator.reset();
  executor.advance(3s);
  EXPECT_EQ(ownerRefreshes, 3);
}

}  // namespace
}  // namespace nb::test
