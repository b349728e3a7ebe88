// A page that cannot be loaded: its tab says why with a Reload button, one line is logged, and
// the page loads again when the network comes back (not for a refused certificate).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/PageLoadFailure.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

// Builds a load error whose failing address is parsed from the given page text.
WebError failure(WebError::Kind kind, std::string message, std::string domain,
                 const std::string& page) {
  WebError error;
  error.kind = kind;
  error.message = std::move(message);
  error.domain = std::move(domain);
  error.failingURL = URL::parse(page);
  return error;
}

const std::string kPage = "https://nimbaro.app/stock-universe-dashboard";

// The failure watcher gets the fake view and a network signal that the test emits by hand.
class PageLoadFailureTest : public CoordinatorTest {
 protected:
  std::shared_ptr<FakeWebView> view = FakeWebView::make();
  Signal<bool> network;
  PageLoadFailure page{view, &network};
  LogCapture log;
};

TEST_F(PageLoadFailureTest, EachFailureSaysWhyAndWhetherTheNetworkBringsItBack) {
  using K = WebError::Kind;
  struct Case {
    const char* name;
    WebError error;
    bool shown;
    const char* title;
    const char* text;
    bool reloadsWithTheNetwork;
  };
  // The two unreachable-service rows and the certificate row share Kind::network and differ only
  // in domain and message, so a refused certificate is not told apart by kind alone. Cancelled and
  // policy-interrupted loads show nothing.
  const Case cases[] = {
      {"service away",
       failure(K::network, "Could not connect: Connection refused", "WebKitNetworkError", kPage),
       true, "This page could not be loaded",
       "Nimbaro could not reach nimbaro.app: Could not connect: Connection refused. It loads "
       "the page again when the network comes back, or when you reload it.",
       true},
      {"no network",
       failure(K::network, "Error resolving “nimbaro.app”: Name or service not known",
               "g-resolver-error-quark", kPage),
       true, "This page could not be loaded",
       "Nimbaro could not reach nimbaro.app: Error resolving “nimbaro.app”: Name or service not "
       "known. It loads the page again when the network comes back, or when you reload it.",
       true},
      {"too slow", failure(K::timedOut, "The request timed out.", "WebKitNetworkError", kPage),
       true, "This page could not be loaded",
       "nimbaro.app did not answer in time. Nimbaro loads the page again when the network comes "
       "back, or when you reload it.",
       true},
      {"bad certificate",
       failure(K::network, "Unacceptable TLS certificate", "g-tls-error-quark", kPage), true,
       "This page is not secure",
       "Nimbaro did not load nimbaro.app: its certificate is not trusted (Unacceptable TLS "
       "certificate). Reload tries again once it is mended.",
       false},
      {"stopped by a newer load", failure(K::cancelled, "Load request cancelled", "", kPage), false,
       "", "", false},
      {"became a download",
       failure(K::policyInterrupted, "Frame load was interrupted", "WebKitPolicyError", kPage),
       false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A user reload clears the previous case's failure; it also loads the page, so the loads are
    // cleared next.
    page.reloadByUser();  // a clean start
    view->loads.clear();
    EXPECT_EQ(page.loadFailed(c.error), c.shown);
    EXPECT_EQ(page.failed.get(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(page.title(), c.title);
    EXPECT_EQ(page.text(), c.text);
    // Losing the network never triggers a load.
    network.emit(false);
    EXPECT_TRUE(view->loads.empty()) << "nothing to gain without a network";
    // Network return reloads kPage and clears the failure for network and timeout errors, while a
    // certificate error stays shown.
    network.emit(true);
    if (c.reloadsWithTheNetwork) {
      ASSERT_EQ(view->loads.size(), 1u);
      EXPECT_EQ(view->loads[0].url.absoluteString(), kPage);
      EXPECT_FALSE(page.failed.get());
    } else {
      EXPECT_TRUE(view->loads.empty());
      EXPECT_TRUE(page.failed.get());
    }
  }
}

TEST_F(PageLoadFailureTest, OneLineIsLoggedAndReloadOrANewLoadEndsTheMessage) {
  page.loadFailed(failure(WebError::Kind::network, "Could not connect: Connection refused",
                          "WebKitNetworkError", kPage));
  // The line quotes the page address and the engine's message, and names the Reload button.
  EXPECT_EQ(log.countContaining("\"" + kPage +
                                "\" could not be loaded (\"Could not connect: Connection "
                                "refused\"); the tab shows why, with a Reload button"),
            1u);
  // Nothing else is logged, so the failure produces exactly this one record.
  EXPECT_EQ(log.records().size(), 1u);

  // A user reload clears the failure at once and loads the failing address again.
  page.reloadByUser();
  EXPECT_FALSE(page.failed.get());
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url.absoluteString(), kPage);

  page.loadFailed(failure(WebError::Kind::network, "x", "WebKitNetworkError", kPage));
  page.loadStarted();  // the user went elsewhere
  EXPECT_FALSE(page.failed.get());
  network.emit(true);
  // The count stays at one from the user reload, because a started load ends the failure and
  // network return then has nothing to reload.
  EXPECT_EQ(view->loads.size(), 1u) << "nothing failed any more";
}

// Through the factory and its coordinator, as the engine reports a failed load.
TEST_F(PageLoadFailureTest, TheCoordinatorShowsTheFailureInPlaceOfTheEnginesPage) {
  auto made = std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  // While this object lives, makeWebView builds fake views and records them in made.
  WebView::ScopedFactory fakes{FakeWebView::factory(made)};
  auto madeView = WebViewContainer::makeWebView(url(kPage), makeCoordinator());
  auto fake = std::static_pointer_cast<FakeWebView>(madeView.webView);
  // Only views from the factory carry a failure watcher; a directly made fake returns null.
  auto watched = WebViewContainer::loadFailure(*fake);
  ASSERT_TRUE(watched);
  EXPECT_EQ(WebViewContainer::loadFailure(*FakeWebView::make()), nullptr);

  const WebError refused =
      failure(WebError::Kind::network, "Could not connect", "WebKitNetworkError", kPage);
  // The failure goes through the engine's navigation callback, reaches the coordinator and marks
  // the watcher failed.
  fake->failNavigation(refused);
  EXPECT_TRUE(watched->failed.get());
  EXPECT_TRUE(madeView.coordinator->showsLoadFailure(*fake, refused));
  // A new provisional navigation on that view clears the shown failure.
  madeView.coordinator->didStartProvisionalNavigation(*fake);
  EXPECT_FALSE(watched->failed.get());

  const WebError cancelled = failure(WebError::Kind::cancelled, "", "", kPage);
  fake->failNavigation(cancelled);
  // A cancelled load is not shown in place of the engine's page.
  EXPECT_FALSE(madeView.coordinator->showsLoadFailure(*fake, cancelled));
}

}  // namespace
}  // namespace nb::test
