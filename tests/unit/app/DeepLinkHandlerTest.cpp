// The main window's deep-link handler against a web state with and without a web view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb {
namespace {

class DeepLinkHandlerTest : public testing::Test {
 protected:
  // Saves the main bundle's settings, then fixes the service base URL so the expected URLs are
  // known. TearDown puts the settings back so that later tests do not see the override.
  void SetUp() override {
    saved_ = Bundle::main().settings();
    Bundle::main().overrideServiceBaseURL("https://nimbaro.app");
  }
  void TearDown() override { Bundle::main().overrideSettings(saved_); }

  // The ASSERT returns only from this helper. The activation callback counts each time the handler
  // brings the app forward.
  void open(const char* link) {
    auto url = URL::parse(link);
    ASSERT_TRUE(url) << link;
    NimbaroApp::handleOpenURL(*url, state, [this] { ++activations; });
  }
  std::vector<std::string> loadedURLs(const FakeWebView& view) const {
    std::vector<std::string> out;
    for (const auto& request : view.loads) out.push_back(request.url.absoluteString());
    return out;
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  WebState state;
  int activations = 0;

 private:
  BuildSettings saved_;
};

TEST_F(DeepLinkHandlerTest, LoadsThePageInTheCurrentViewAndActivates) {
  auto view = FakeWebView::make();
  state.setWebView(view);
  // The link's host becomes the first path segment under the base URL, and the query is kept.
  open("nimbaro://stock-detail?ticker=NVDA");
  EXPECT_EQ(loadedURLs(*view),
            std::vector<std::string>{"https://nimbaro.app/stock-detail?ticker=NVDA"});
  EXPECT_EQ(view->loads.at(0).timeoutInterval, std::chrono::seconds(60));
  EXPECT_EQ(activations, 1);
}

TEST_F(DeepLinkHandlerTest, WithoutAViewTheLaterOfTwoLinksWaitsForTheFirstView) {
  open("nimbaro://news");
  // A capitalised scheme is still accepted. Without a view, the second link replaces the first as
  // the pending link, and each link activates the app.
  open("Nimbaro://profile");
  EXPECT_EQ(activations, 2);
  ASSERT_TRUE(state.pendingDeepLink());
  EXPECT_EQ(state.pendingDeepLink()->absoluteString(), "https://nimbaro.app/profile");

  auto view = FakeWebView::make();
  state.setWebView(view);
  // Attaching a view loads the pending link once and clears it.
  EXPECT_EQ(loadedURLs(*view), std::vector<std::string>{"https://nimbaro.app/profile"});
  EXPECT_FALSE(state.pendingDeepLink());
}

TEST_F(DeepLinkHandlerTest, LinksOfOtherSchemesDoNothingAtAll) {
  auto view = FakeWebView::make();
  state.setWebView(view);
  // https, file and foreign schemes load nothing and do not activate the app.
  for (const char* link : {"https://nimbaro.app/news", "file:///etc/passwd", "otherapp://news"}) {
    open(link);
  }
  EXPECT_TRUE(view->loads.empty());
  EXPECT_EQ(activations, 0);
}

}  // namespace
}  // namespace nb
