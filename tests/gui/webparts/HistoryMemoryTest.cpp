// What a tab's history entries cost this process: a factory-made dashboard view, in a window,
// through 200 entries (100 same-document ones the page pushes, then 100 page loads) and closed
// again. The engine's swipe between entries once kept a picture of the whole view for each entry
// here (about 4 MB at 1600x900, 300 MB and more for a tab's history).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "support/ProcessMemory.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The resident memory of this process (not of the web engine's processes), in MiB.
double ownResidentMiB() {
  return static_cast<double>(test::residentBytes()) / (1024.0 * 1024.0);
}

// What this process holds: its resident memory; under the address sanitizer, which keeps up to
// 256 MB of freed memory in quarantine (resident, but given back to nobody), the heap it has
// allocated and not freed, which is where the engine's pictures of the view lived.
double heldMiB() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<double>(test::liveHeapBytes()) / (1024.0 * 1024.0);
#else
  return ownResidentMiB();
#endif
}

// What the process holds once it has come to rest: two readings a fifth of a second apart
// within 1 MiB of each other (a page's first paint, the engine's start and its collections
// settle), waited for at most 5 s; the last reading either way.
double restingHeldMiB() {
  double last = heldMiB();
  double reading = last;
  auto previous = std::chrono::steady_clock::now();
  (void)test::GuiTest::runMainLoopUntil(
      [&] {
        if (std::chrono::steady_clock::now() - previous < 200ms) return false;
        reading = heldMiB();
        const bool resting = std::abs(reading - last) < 1.0;
        last = reading;
        previous = std::chrono::steady_clock::now();
        return resting;
      },
      5s);
  return reading;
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
  const double before = restingHeldMiB();
  const double residentBefore = ownResidentMiB();
  auto stall = std::make_unique<LongestStall>();

  // 100 entries the page pushes 10 ms apart, as a single-page dashboard makes them (the engine
  // refuses more than 100 in 10 seconds).
  made.webView->evaluateJavaScript(
      "(function () { var i = 0; function step() { i++;"
      " history.pushState({ i: i }, '', '?user=user_gui&entry=' + i);"
      " if (i < 100) setTimeout(step, 10); } step(); })()");
  ASSERT_TRUE(runMainLoopUntil([&] { return shows("entry=100"); }, 60s))
      << (made.webView->url() ? made.webView->url()->absoluteString() : "no address");
  // Then 100 pages, each loaded once the last has finished.
  for (int n = 1; n <= 100; ++n) {
    made.webView->load(WebLoadRequest(*URL::parse(page("n=" + std::to_string(n)))));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows("n=" + std::to_string(n)); }, 30s)) << n;
  }
  ASSERT_TRUE(made.webView->canGoBack());
  const double after = restingHeldMiB();
  const long long longest = stall->milliseconds();
  stall.reset();
  std::printf(
      "200 entries: held %.1f -> %.1f MiB (%+.1f), resident %.1f -> %.1f MiB, longest "
      "main-thread stall %lld ms\n",
      before, after, after - before, residentBefore, ownResidentMiB(), longest);
  // Before, the entries' pictures took 300 MB and more; the goal is 30 MB in all.
  EXPECT_LT(after - before, 60.0);
  EXPECT_LT(longest, 1000);

  // The tab closes: its view and window go, and with them what the entries took.
  window->unset_child();
  window.reset();
  std::weak_ptr<WebView> gone = made.webView;
  made = {};
  WebState::shared().setWebView(nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return gone.expired(); }));
  const double closed = restingHeldMiB();
  std::printf("closed: %.1f MiB (%+.1f over the start)\n", closed, closed - before);
  EXPECT_LT(closed - before, 30.0);
}

}  // namespace
}  // namespace nb
