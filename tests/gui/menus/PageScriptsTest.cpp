// The page scripts of the menu commands, run by the engine in stand-in pages: Find Ticker's
// focus, retries, event and redirect, and New Ticker Window's request for a window.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {

// A stand-in page that records what the scripts do: the events they raise, the windows they
// ask for and the retry timers of 150 ms (scheduled and fired).
constexpr const char* kRecorder = R"(<script>
  window.__events = [];
  window.__opened = [];
  // Retries run on their own timers, or, while `hold` is set, only when the test releases
  // them one by one, so a test can change the page between two attempts.
  window.__retries = { scheduled: 0, fired: 0, hold: false, held: [] };
  window.__releaseRetry = function () {
    var fire = window.__retries.held.shift();
    if (fire) fire();
    return fire ? 'released' : 'none';
  };
  ['nb-mac-focus-search', 'nb-mac-new-watchlist'].forEach(function (name) {
    window.addEventListener(name, function (e) { window.__events.push(e.type); });
  });
  window.open = function (url, target, features) {
    window.__opened.push([url, target, features]);
    return null;
  };
  var plainTimeout = window.setTimeout;
  window.setTimeout = function (fn, ms) {
    if (ms !== 150) return plainTimeout(fn, ms);
    window.__retries.scheduled += 1;
    var fire = function () { window.__retries.fired += 1; fn(); };
    if (window.__retries.hold) { window.__retries.held.push(fire); return 0; }
    return plainTimeout(fire, ms);
  };
</script>)";

// Each test builds a fresh view and window through show, drives the page with run or evaluate, and
// reads the recorder's window.__ state to learn what a command script did.
class PageScriptsTest : public test::GuiTest {
 protected:
  // The window, which holds the view's widget, is released before the view, and both before
  // GuiTest::TearDown does its own cleanup.
  void TearDown() override {
    window.reset();
    view.reset();
    GuiTest::TearDown();
  }

  // Shows `body` as a page of the local service at `path`.
  void show(const std::string& path, const std::string& body) {
    // Every call makes a new view and window, so a second show in one test replaces the page and
    // everything its recorder had collected.
    view = WebView::make();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(800, 600);
    window->set_child(WebKitView::widget(*view));
    window->present();
    // The recorder goes in the head, so its replacements of window.open and setTimeout and its
    // event listeners exist before the body or any command script runs. The base URL from the
    // local service gives the page the path the scripts inspect, such as /news or
    // /stock-universe-dashboard.
    view->loadHTMLString("<!doctype html><html><head>" + std::string(kRecorder) + "</head><body>" +
                             body + "</body></html>",
                         URL::parse(service.url(path)));
    // Being an ASSERT inside a void helper, a failure here only returns from show; the calling
    // test goes on and its later expectations fail.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !view->isLoading() && evaluate("document.readyState") == "complete"; }));
  }

  std::string evaluate(const std::string& script) {
    // Held by shared_ptr so the callback's copy stays valid even if the answer comes after
    // evaluate has given up waiting.
    auto out = std::make_shared<std::optional<std::string>>();
    // A script error becomes text starting with "error: ", a string comes back without quotes and
    // anything else as JSON text; so String(window.__retries.fired) reads 8, not "8" with quotes.
    view->evaluateJavaScript(script,
                             [out](std::optional<JSValue> value, std::optional<std::string> error) {
                               *out = error               ? "error: " + *error
                                      : value->isString() ? *value->asString()
                                                          : value->jsonText();
                             });
    // After ten seconds this records a non-fatal failure and returns an empty string, so the
    // comparison fails instead of the test hanging.
    if (!runMainLoopUntil([&] { return out->has_value(); }, std::chrono::seconds(10)))
      ADD_FAILURE() << "the page did not answer " << script;
    return out->value_or("");
  }

  // No completion is attached, so neither the result nor a thrown exception is seen; tests observe
  // effects by polling page state.
  void run(std::string_view script) { view->evaluateJavaScript(std::string(script)); }

  test::LocalService service;
  std::shared_ptr<WebView> view;
  std::unique_ptr<Gtk::Window> window;
};

// A search with the id nb-global-search on the dashboard path is focused on the first attempt.
TEST_F(PageScriptsTest, FindTickerFocusesAndSelectsThePresentSearchAtOnce) {
  show("/stock-universe-dashboard",
       "<input id='nb-global-search' value='NVDA'><input id='other' autofocus>");
  run(NBKeyboardCommands::focusSearchScript);
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return evaluate("document.activeElement.id") == "nb-global-search"; }));
  // 0,4 means the whole four-character value NVDA is selected.
  EXPECT_EQ(evaluate("[document.activeElement.selectionStart, "
                     "document.activeElement.selectionEnd].join()"),
            "0,4");
  EXPECT_EQ(evaluate("JSON.stringify(window.__events)"), "[]");
  // Zero scheduled 150 ms timers shows no retry was needed, and the empty event list shows the
  // page was not asked.
  EXPECT_EQ(evaluate("String(window.__retries.scheduled)"), "0");
}

// Only the second input, with the ticker placeholder, receives focus; the one whose placeholder is
// just Search does not.
TEST_F(PageScriptsTest, FindTickerFindsTheSearchByItsPlaceholderToo) {
  show("/stock-universe-dashboard?tab=market",
       "<input placeholder='Search'><input id='found' placeholder='Symbols, Company, ETF'>");
  run(NBKeyboardCommands::focusSearchScript);
  EXPECT_TRUE(runMainLoopUntil([&] { return evaluate("document.activeElement.id") == "found"; }));
  EXPECT_EQ(evaluate("JSON.stringify(window.__events)"), "[]");
}

TEST_F(PageScriptsTest, FindTickerAsksThePageOnceAndKeepsLookingForTheSearch) {
  show("/stock-universe-dashboard", "<p>building</p>");
  run(NBKeyboardCommands::focusSearchScript);
  // Nine attempts: the first at once, then eight on timers; the last schedules no more.
  ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("String(window.__retries.fired)") == "8"; }));
  // Draining after the eighth fire lets any ninth timer get scheduled before the count is read, so
  // 8 is checked as final.
  drainMainLoop();
  EXPECT_EQ(evaluate("String(window.__retries.scheduled)"), "8");
  EXPECT_EQ(evaluate("JSON.stringify(window.__events)"), "[\"nb-mac-focus-search\"]");
}

TEST_F(PageScriptsTest, FindTickerFocusesASearchThatAppearsWhileItRetries) {
  show("/stock-universe-dashboard", "<p>building</p>");
  // The trailing string gives evaluate a string result to return.
  evaluate("window.__retries.hold = true; 'held'");
  run(NBKeyboardCommands::focusSearchScript);
  // The first attempt finds nothing and schedules a retry, which finds nothing either.
  ASSERT_TRUE(
      runMainLoopUntil([&] { return evaluate("String(window.__retries.scheduled)") == "1"; }));
  // Releases the first held retry; its failed attempt then schedules the second.
  EXPECT_EQ(evaluate("window.__releaseRetry()"), "released");
  ASSERT_TRUE(
      runMainLoopUntil([&] { return evaluate("String(window.__retries.scheduled)") == "2"; }));
  // The search appears before the next attempt, which focuses it.
  evaluate(
      "var i = document.createElement('input'); i.id = 'nb-global-search'; "
      "document.body.appendChild(i); 'added'");
  EXPECT_EQ(evaluate("window.__releaseRetry()"), "released");
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return evaluate("document.activeElement.id") == "nb-global-search"; }));
  // Found: no more attempts, and the one event stays the only one.
  const std::string fired = evaluate("String(window.__retries.fired)");
  // Equal counts mean no retry is still pending once the search was focused.
  EXPECT_EQ(evaluate("String(window.__retries.scheduled)"), fired);
  EXPECT_EQ(evaluate("JSON.stringify(window.__events)"), "[\"nb-mac-focus-search\"]");
}

// On a page other than the dashboard the script navigates to the dashboard with tab=market and the
// focus-search fragment.
TEST_F(PageScriptsTest, FindTickerSendsAnotherPageToTheDashboard) {
  show("/news", "<input id='nb-global-search'>");
  run(NBKeyboardCommands::focusSearchScript);
  const std::string target = service.url("/stock-universe-dashboard?tab=market#focus-search");
  EXPECT_TRUE(
      runMainLoopUntil([&] { return view->url() && view->url()->absoluteString() == target; }));
}

TEST_F(PageScriptsTest, NewTickerWindowAsksForTheDashboardInANewWindow) {
  show("/news", "");
  const std::string dashboard = service.url("/stock-universe-dashboard");
  run(NBKeyboardCommands::newTickerWindowScript(dashboard));
  // An address that tries to end its string stays one argument.
  const std::string odd = "https://x.test/a'); window.__events.push('broken'); ('\\\n";
  run(NBKeyboardCommands::newTickerWindowScript(odd));
  // Expected third argument to window.open, alongside the _blank target.
  const std::string features = "width=1200,height=820,toolbar=no,location=no,menubar=no";
  EXPECT_TRUE(runMainLoopUntil([&] { return evaluate("String(window.__opened.length)") == "2"; }));
  EXPECT_EQ(evaluate("JSON.stringify(window.__opened[0])"),
            "[\"" + dashboard + "\",\"_blank\",\"" + features + "\"]");
  EXPECT_EQ(evaluate("window.__opened[1][0]"), odd);
  EXPECT_EQ(evaluate("JSON.stringify(window.__events)"), "[]");
}

// The page's window.open and getElementById both throw; rfind with position 0 is a prefix test, so
// npos means the result did not start with error.
TEST_F(PageScriptsTest, BothScriptsSwallowWhatThePageThrows) {
  show("/stock-universe-dashboard", "");
  evaluate(
      "window.open = function () { throw new Error('no window'); }; "
      "document.getElementById = function () { throw new Error('no search'); }; 'ok'");
  // Evaluated with a completion here only to see that no exception leaves the script.
  EXPECT_EQ(
      evaluate(NBKeyboardCommands::newTickerWindowScript(service.url("/x"))).rfind("error", 0),
      std::string::npos);
  EXPECT_EQ(evaluate(std::string(NBKeyboardCommands::focusSearchScript)).rfind("error", 0),
            std::string::npos);
}

}  // namespace
}  // namespace nb
