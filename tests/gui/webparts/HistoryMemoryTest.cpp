// What a tab's history entries cost this process: a factory-made dashboard view, in a window,
// through 200 entries (same-document ones the page pushes, then page loads) and closed again.
// The engine's swipe between entries once kept a picture of the whole view for each entry
// here (about 4 MB at 1600x900, 300 MB and more for a tab's history).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The resident memory of this process (not of the web engine's processes), in MiB.
double ownResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The main thread's longest stall while it lives: the longest a 5 ms timer waited past its time.
class LongestStall {
 public:
  LongestStall() {
    tick_ = Glib::signal_timeout().connect(
        [this] {
          const auto now = Clock::now();
          longest_ = std::max(longest_, now - last_ - 5ms);
          last_ = now;
          return true;
        },
        5);
  }
  ~LongestStall() { tick_.disconnect(); }
  long long milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count();
  }

 private:
  sigc::connection tick_;
  Clock::time_point last_ = Clock::now();
  Clock::duration longest_{};
};

class HistoryMemoryTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    Bundle::main().overrideServiceBaseURL(service.baseURL());
  }
  void TearDown() override {
    window.reset();
    made = {};
    WebState::shared().setWebView(nullptr);
    GuiTest::TearDown();
  }

  std::string page(const std::string& query) const {
    return service.url("/pages/dashboard.html?user=user_gui&" + query);
  }
  bool shows(const std::string& suffix) const {
    auto url = made.webView->url();
    return url && text::endsWith(url->absoluteString(), suffix) && !made.webView->isLoading();
  }

  test::LocalService service;
  std::unique_ptr<Gtk::Window> window;
  WebViewContainer::MadeWebView made;
};

TEST_F(HistoryMemoryTest, TwoHundredEntriesCostLittleAndClosingGivesItBack) {
  WebViewContainer::Coordinator::Environment environment;
  environment.webState = &WebState::shared();
  made = WebViewContainer::makeWebView(
      URL::parse(page("n=0")), std::make_shared<WebViewContainer::Coordinator>(environment));
  window = std::make_unique<Gtk::Window>();
  window->set_default_size(1600, 900);
  window->set_child(WebKitView::widget(*made.webView));
  window->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("n=0"); }, 30s));
  // The first paint and the engine's own start settle before the first reading.
  runMainLoopUntil([] { return false; }, 1500ms);
  const double before = ownResidentMiB();
  auto stall = std::make_unique<LongestStall>();

  // 150 entries the page pushes 10 ms apart, as a single-page dashboard makes them.
  made.webView->evaluateJavaScript(
      "(function () { var i = 0; var timer = setInterval(function () { i++;"
      " history.pushState({ i: i }, '', '?user=user_gui&entry=' + i);"
      " if (i >= 150) clearInterval(timer); }, 10); })()");
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("entry=150"); }, 60s));
  // Then 50 pages, each loaded once the last has finished.
  for (int n = 1; n <= 50; ++n) {
    made.webView->load(WebLoadRequest(*URL::parse(page("n=" + std::to_string(n)))));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows("n=" + std::to_string(n)); }, 30s)) << n;
  }
  ASSERT_TRUE(made.webView->canGoBack());
  runMainLoopUntil([] { return false; }, 1s);
  const double after = ownResidentMiB();
  const long long longest = stall->milliseconds();
  stall.reset();
  std::printf("200 entries: %.1f -> %.1f MiB (%+.1f), longest main-thread stall %lld ms\n", before,
              after, after - before, longest);
  // Before, the entries' pictures took 300 MB and more; the goal is 30 MB in all. A sanitizer
  // build under load keeps more of what it frees, hence the room.
  EXPECT_LT(after - before, 100.0);
  EXPECT_LT(longest, 1000);

  // The tab closes: its view and window go, and with them what the entries took.
  window->unset_child();
  window.reset();
  std::weak_ptr<WebView> gone = made.webView;
  made = {};
  WebState::shared().setWebView(nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return gone.expired(); }));
  runMainLoopUntil([] { return false; }, 1500ms);
  const double closed = ownResidentMiB();
  std::printf("closed: %.1f MiB (%+.1f over the start)\n", closed, closed - before);
  EXPECT_LT(closed - before, 60.0);
}

}  // namespace
}  // namespace nb
