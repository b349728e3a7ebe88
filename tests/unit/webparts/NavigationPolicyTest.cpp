#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

NavigationAction action(std::string urlText, NavigationType type = NavigationType::other) {
  NavigationAction a;
  a.url = URL::parse(urlText);
  a.urlText = std::move(urlText);
  a.navigationType = type;
  return a;
}

struct ActionCase {
  const char* name;
  const char* url;
  NavigationType type;
  bool download;
  NavigationActionPolicy policy;
  const char* opened;  // the address handed to the default browser, or null
};

TEST_F(CoordinatorTest, DecidesNavigationActions) {
  using P = NavigationActionPolicy;
  using T = NavigationType;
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
  };
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  for (const auto& c : cases) {
    opened.clear();
    NavigationAction a = action(c.url, c.type);
    a.shouldPerformDownload = c.download;
    EXPECT_EQ(view->decideNavigationAction(a), c.policy) << c.name;
    if (c.opened) {
      EXPECT_EQ(openedURLs(), std::vector<std::string>{c.opened}) << c.name;
    } else {
      EXPECT_TRUE(openedURLs().empty()) << c.name;
    }
  }
  EXPECT_TRUE(view->loads.empty());
}

TEST_F(CoordinatorTest, DownloadsResponsesTheViewCannotShowAndAttachments) {
  struct Case {
    const char* mimeType;
    bool canShow;
    bool attachment;
    NavigationResponsePolicy policy;
  };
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

TEST_F(CoordinatorTest, GrantsCameraAndMicrophoneToInAppHostsOnly) {
  struct MediaCase {
    std::optional<std::string> host;
    PermissionDecision decision;
  };
  const MediaCase cases[] = {
      {"nimbaro.app", PermissionDecision::grant}, {"meet.nimbaro.com", PermissionDecision::grant},
      {"example.org", PermissionDecision::deny},  {"evilnimbaro.app", PermissionDecision::deny},
      {std::nullopt, PermissionDecision::deny},
  };
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  for (const auto& c : cases) {
    for (auto type : {MediaCaptureType::microphone, MediaCaptureType::camera,
                      MediaCaptureType::cameraAndMicrophone}) {
      EXPECT_EQ(view->requestMediaCapture({type, c.host}), c.decision) << c.host.value_or("none");
    }
    // Capturing the screen is refused everywhere, in-app hosts included.
    EXPECT_EQ(view->requestMediaCapture({MediaCaptureType::display, c.host}),
              PermissionDecision::deny)
        << c.host.value_or("none");
  }
}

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
  EXPECT_EQ(ownerRefreshes, 6);
}

TEST_F(CoordinatorTest, RefreshesOutliveTheCoordinator) {
  auto coordinator = makeCoordinator();
  auto view = makeServedView(coordinator);
  view->finishNavigation(url("https://nimbaro.app/a"));
  coordinator.reset();
  executor.advance(3s);
  EXPECT_EQ(ownerRefreshes, 3);
}

}  // namespace
}  // namespace nb::test
