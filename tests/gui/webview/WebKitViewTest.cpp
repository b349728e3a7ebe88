// A real WebKitGTK view against a small local HTTP server: loading, observation, scripts,
// user scripts, script messages with their frame's origin, decisions and downloads.
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/async/Task.hpp"
#include "platform/web/Download.hpp"
#include "platform/web/DownloadDelegate.hpp"
#include "platform/web/FakeWebView.hpp"
#include "platform/web/JavaScriptError.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/UIDelegate.hpp"
#include "platform/web/WebKitView.hpp"
#include "support/GuiTest.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

using test::GuiTest;

// Pages on 127.0.0.1; "localhost" on the same port is another origin for cross-origin frames.
class PageServer {
 public:
  PageServer() {
    server_.Get("/title.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>First Page</title></head><body>hi</body></html>",
                      "text/html");
    });
    // Handlers run on the server's threads, so the list of agents is changed only under the mutex.
    server_.Get("/ua", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        userAgents_.push_back(req.get_header_value("User-Agent"));
      }
      res.set_content("<html><body>ua</body></html>", "text/html");
    });
    // The inline script runs while the head is parsed, so it sees __early only if a user script
    // set it at document start; the same-origin frame is there to show which frames got that
    // script.
    server_.Get("/early.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><script>window.__seenAtParse = window.__early === true;</script></head>"
          "<body><iframe id='f' src='/plain.html'></iframe></body></html>",
          "text/html");
    });
    server_.Get("/plain.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>plain</body></html>", "text/html");
    });
    server_.Get("/poster.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><iframe src='" + localhostURL("/child.html") + "'></iframe></body></html>",
          "text/html");
    });
    // A foreign frame that tries to pass itself off as the page around it.
    server_.Get("/child.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><script>"
          "try { Object.defineProperty(window, 'origin', {get: function () {"
          "  return 'http://127.0.0.1'; }}); } catch (e) {}"
          "window.webkit.messageHandlers.probe.postMessage({from: 'child'});"
          "</script></body></html>",
          "text/html");
    });
    server_.Get("/links.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><a id='out' href='" + localhostURL("/plain.html") +
                          "'>out</a></body></html>",
                      "text/html");
    });
    server_.Get("/cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "nbtest=kept; Max-Age=3600; Path=/");
      res.set_content("<html><body>cookie</body></html>", "text/html");
    });
    // An attachment, so the engine turns the load into a download named "report.bin".
    server_.Get("/download", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.bin\"");
      res.set_content("exported-bytes", "application/octet-stream");
    });
    // The download attribute asks for rows.csv to be saved although the view could show CSV.
    server_.Get("/export.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><body><a id='save' download='rows.csv' href='/rows.csv'>save</a>"
          "</body></html>",
          "text/html");
    });
    server_.Get("/rows.csv", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ticker,signal\nNVDA,buy\n", "text/csv");
    });
    // Blocks its request until the destructor sets release_; the wait lets the mutex go while it
    // sleeps.
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return release_; });
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // The held request is released before stop and join, or the thread running /hang would keep join
  // waiting.
  ~PageServer() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  URL url(const std::string& path) const {
    return *URL::parse("http://127.0.0.1:" + std::to_string(port_) + path);
  }
  // Same port, another host name: a separate origin for frames and links.
  std::string localhostURL(const std::string& path) const {
    return "http://localhost:" + std::to_string(port_) + path;
  }
  // Returns a copy taken under the lock, so the caller reads it while the server may still add to
  // it.
  std::vector<std::string> userAgents() {
    std::lock_guard lock(mutex_);
    return userAgents_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<std::string> userAgents_;
};

// Records every delegate call; decisions come from the test's rules.
class RecordingDelegate : public NavigationDelegate, public UIDelegate, public DownloadDelegate {
 public:
  // With no rule set, the base class's decision is used.
  std::function<NavigationActionPolicy(const NavigationAction&)> actionRule;
  // No rule, or a rule returning none, gives no destination, which the engine treats as a
  // cancelled download.
  std::function<std::optional<std::string>(const std::string&)> destinationRule;

  std::vector<NavigationAction> actions;
  std::vector<NavigationResponse> responses;
  // Counts every finished navigation; callers compare it with the value before their load.
  int finished = 0;
  std::vector<WebError> failures;
  std::vector<std::shared_ptr<Download>> downloads;
  std::vector<std::string> suggestedNames;
  int downloadsFinished = 0;
  std::vector<WebError> downloadFailures;
  std::vector<NavigationAction> newWindowRequests;
  std::shared_ptr<WebView> popup;
  std::optional<WindowFeatures> readyFeatures;

  NavigationActionPolicy decidePolicyForNavigationAction(WebView& view,
                                                         const NavigationAction& action) override {
    actions.push_back(action);
    if (actionRule) return actionRule(action);
    return NavigationDelegate::decidePolicyForNavigationAction(view, action);
  }
  NavigationResponsePolicy decidePolicyForNavigationResponse(
      WebView& view, const NavigationResponse& response) override {
    responses.push_back(response);
    return NavigationDelegate::decidePolicyForNavigationResponse(view, response);
  }
  void didFinishNavigation(WebView&) override { ++finished; }
  void didFailNavigation(WebView&, const WebError& error) override { failures.push_back(error); }
  // The download gets this recorder as its delegate, so its destination choice, finish and failure
  // are recorded too.
  void navigationDidBecomeDownload(WebView&, const std::shared_ptr<Download>& d) override {
    downloads.push_back(d);
    d->setDelegate(self);
  }

  std::optional<std::string> decideDestination(Download&, const std::string& suggested) override {
    suggestedNames.push_back(suggested);
    return destinationRule ? destinationRule(suggested) : std::nullopt;
  }
  void downloadDidFinish(Download&) override { ++downloadsFinished; }
  void downloadDidFail(Download&, const WebError& error) override {
    downloadFailures.push_back(error);
  }

  // The pop-up is a related view of the opener and gets this recorder as its UI delegate, so its
  // webViewReadyToShow is recorded.
  std::shared_ptr<WebView> createWebView(WebView& opener, const NavigationAction& action) override {
    newWindowRequests.push_back(action);
    popup = opener.makeRelatedWebView();
    popup->setUIDelegate(self);
    return popup;
  }
  void webViewReadyToShow(WebView&, const WindowFeatures& features) override {
    readyFeatures = features;
  }

  // A weak pointer to the recorder itself, set in SetUp; it avoids the recorder owning itself
  // through the downloads and pop-ups it hands it to.
  std::weak_ptr<RecordingDelegate> self;
};

// What one script call gave back: a value, an error, and whether the callback has run.
struct Evaluated {
  std::optional<JSValue> value;
  std::optional<std::string> error;
  bool done = false;
};

class WebKitViewTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    // The configuration is made here and tests change it before calling makeView, so a view picks
    // up the user scripts and handlers added first.
    configuration = WebViewConfiguration::make();
    // An in-memory store, so cookies and other data do not carry from one test or run to the next.
    configuration->websiteDataStore = WebsiteDataStore::nonPersistentDataStore();
    delegate = std::make_shared<RecordingDelegate>();
    delegate->self = delegate;
  }
  void TearDown() override {
    // The view goes before the base class tears down the main loop and display.
    view.reset();
    GuiTest::TearDown();
  }

  void makeView() {
    view = WebView::make(configuration);
    view->setNavigationDelegate(delegate);
    view->setUIDelegate(delegate);
  }

  // Loads a page and waits until it finished.
  void loadAndWait(const URL& url) {
    // finished keeps counting across loads, so the wait is for an increase over the count before
    // this load.
    int before = delegate->finished;
    view->load(WebLoadRequest(url));
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->finished > before; }))
        << "page did not finish: " << url.absoluteString();
  }

  Evaluated evaluate(const std::string& script) {
    auto out = std::make_shared<Evaluated>();
    view->evaluateJavaScript(script, [out](std::optional<JSValue> v, std::optional<std::string> e) {
      out->value = std::move(v);
      out->error = std::move(e);
      out->done = true;
    });
    // EXPECT instead of ASSERT, as the function returns a value; after a timeout the result has
    // done false and no value or error.
    EXPECT_TRUE(runMainLoopUntil([&] { return out->done; })) << "no answer to " << script;
    return *out;
  }

  PageServer server;
  std::shared_ptr<WebViewConfiguration> configuration;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<WebView> view;
};

TEST_F(WebKitViewTest, LoadReportsURLTitleAndFinish) {
  makeView();
  std::vector<std::optional<std::string>> titles;
  std::vector<std::optional<URL>> urls;
  auto t = view->observeTitle([&](const auto& title) { titles.push_back(title); });
  auto u = view->observeURL([&](const auto& url) { urls.push_back(url); });

  loadAndWait(server.url("/title.html"));
  // The title may reach this process just after the load's end.
  EXPECT_TRUE(runMainLoopUntil([&] { return view->title() == "First Page"; }));

  EXPECT_EQ(view->url(), server.url("/title.html"));
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "First Page");
  ASSERT_FALSE(urls.empty());
  EXPECT_EQ(urls.back(), server.url("/title.html"));
  EXPECT_FALSE(view->isLoading());
  EXPECT_TRUE(delegate->failures.empty());
}

TEST_F(WebKitViewTest, EvaluationGivesTypedResultsAndErrors) {
  makeView();
  loadAndWait(server.url("/plain.html"));
  struct Case {
    const char* script;
    // An errorPart of "" is found in any error text, so those cases require only that an error
    // came back.
    std::optional<JSValue> expected;  // none: an error is expected
    const char* errorPart;
  };
  const Case cases[] = {
      {"null", JSValue::null(), ""},
      {"undefined", JSValue::undefined(), ""},
      {"1 < 2", JSValue::boolean(true), ""},
      {"40 + 2.5", JSValue::number(42.5), ""},
      {"'te' + 'xt'", JSValue::string("text"), ""},
      {"({a: 1, b: [true, null]})", JSValue::fromJSON(R"({"a":1,"b":[true,null]})"), ""},
      {"[1, 'x']", JSValue::fromJSON(R"([1,"x"])"), ""},
      {"throw new Error('boom')", std::nullopt, "boom"},
      {"(function () {})", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = evaluate(c.script);
    if (c.expected) {
      ASSERT_TRUE(got.value) << got.error.value_or("");
      EXPECT_EQ(got.value->kind(), c.expected->kind());
      EXPECT_EQ(got.value->json(), c.expected->json());
      EXPECT_FALSE(got.error);
    } else {
      EXPECT_FALSE(got.value);
      ASSERT_TRUE(got.error);
      EXPECT_NE(got.error->find(c.errorPart), std::string::npos) << *got.error;
    }
  }
}

TEST_F(WebKitViewTest, AsyncCallWaitsForThePromise) {
  makeView();
  loadAndWait(server.url("/plain.html"));
  struct Case {
    const char* body;
    nlohmann::json arguments;
    std::optional<nlohmann::json> expected;  // none: rejected
  };
  const Case cases[] = {
      {"return await new Promise(r => setTimeout(() => r(a + b), 30));", {{"a", 2}, {"b", 3}}, 5},
      {"return o.list.length + (n === null ? 10 : 0);",
       {{"o", {{"list", {1, 2, 3}}}}, {"n", nullptr}},
       13},
      {"return s;", {{"s", "it's \"quoted\""}}, "it's \"quoted\""},
      {"return await Promise.reject(new Error('nope'));", nlohmann::json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto out = std::make_shared<Evaluated>();
    view->callAsyncJavaScript(c.body, c.arguments,
                              [out](std::optional<JSValue> v, std::optional<std::string> e) {
                                out->value = std::move(v);
                                out->error = std::move(e);
                                out->done = true;
                              });
    ASSERT_TRUE(runMainLoopUntil([&] { return out->done; }));
    if (c.expected) {
      ASSERT_TRUE(out->value) << out->error.value_or("");
      EXPECT_EQ(out->value->json(), *c.expected);
    } else {
      EXPECT_FALSE(out->value);
      ASSERT_TRUE(out->error);
      EXPECT_NE(out->error->find("nope"), std::string::npos) << *out->error;
    }
  }
}

TEST_F(WebKitViewTest, AsyncCallRefusesArgumentNamesThatAreNotIdentifiers) {
  makeView();
  auto out = std::make_shared<Evaluated>();
  // The argument name is not a JS identifier, so the call is refused without running any script.
  view->callAsyncJavaScript("return 1;", {{"a); alert(1); (", 1}},
                            [out](std::optional<JSValue> v, std::optional<std::string> e) {
                              out->value = std::move(v);
                              out->error = std::move(e);
                              out->done = true;
                            });
  // The callback has to come from the main loop later, not from inside callAsyncJavaScript.
  EXPECT_FALSE(out->done) << "answered inside the call";
  ASSERT_TRUE(runMainLoopUntil([&] { return out->done; }));
  EXPECT_FALSE(out->value);
  EXPECT_TRUE(out->error);
}

Task<void> evaluateInTask(std::shared_ptr<WebView> view, std::shared_ptr<Evaluated> out) {
  try {
    // The first call resolves to the page's title, "First Page".
    out->value = co_await view->callAsync("return await Promise.resolve(document.title);");
  } catch (const JavaScriptError& e) {
    out->error = e.what();
  }
  try {
    // This evaluation throws, so JavaScriptError is caught and out->error is overwritten with its
    // text.
    co_await view->evaluate("throw new Error('task boom')");
  } catch (const JavaScriptError& e) {
    out->error = e.what();
  }
  out->done = true;
}

TEST_F(WebKitViewTest, TaskFormsResultAndThrow) {
  makeView();
  loadAndWait(server.url("/title.html"));
  auto out = std::make_shared<Evaluated>();
  spawn(evaluateInTask(view, out));
  ASSERT_TRUE(runMainLoopUntil([&] { return out->done; }));
  ASSERT_TRUE(out->value);
  EXPECT_EQ(out->value->asString(), "First Page");
  ASSERT_TRUE(out->error);
  EXPECT_NE(out->error->find("task boom"), std::string::npos);
}

TEST_F(WebKitViewTest, UserScriptRunsAtDocumentStartInTheMainFrameOnly) {
  // Added before the view is made, to run at document start, before the page's inline script.
  configuration->userContentController->addUserScript(
      {"window.__early = true;", UserScript::InjectionTime::atDocumentStart, true});
  makeView();
  loadAndWait(server.url("/early.html"));
  auto seen = evaluate("window.__seenAtParse");
  ASSERT_TRUE(seen.value);
  EXPECT_EQ(seen.value->asBool(), true);
  // The frame (same origin, so its globals are readable) never got the script.
  auto frame = evaluate("typeof document.getElementById('f').contentWindow.__early");
  ASSERT_TRUE(frame.value) << frame.error.value_or("");
  EXPECT_EQ(frame.value->asString(), "undefined");
}

class MessageRecorder : public ScriptMessageHandler {
 public:
  std::vector<ScriptMessage> messages;
  void didReceiveScriptMessage(const ScriptMessage& m) override { messages.push_back(m); }
};

TEST_F(WebKitViewTest, ScriptMessagesCarryTheSendingFramesOrigin) {
  auto recorder = std::make_shared<MessageRecorder>();
  configuration->userContentController->addScriptMessageHandler(recorder, "probe");
  makeView();
  loadAndWait(server.url("/poster.html"));
  // The page itself posts too.
  evaluate("window.webkit.messageHandlers.probe.postMessage({from: 'main', n: [1, 2]}); 0");
  // Two messages: the child frame's, sent as it loads, and the main frame's, sent just above.
  ASSERT_TRUE(runMainLoopUntil([&] { return recorder->messages.size() >= 2; }));

  const ScriptMessage* main = nullptr;
  const ScriptMessage* child = nullptr;
  for (const auto& m : recorder->messages) {
    EXPECT_EQ(m.name, "probe");
    // value() falls back to "" when the body has no "from" key.
    if (m.body.value("from", "") == "main") main = &m;
    if (m.body.value("from", "") == "child") child = &m;
  }
  ASSERT_TRUE(main);
  ASSERT_TRUE(child);
  EXPECT_EQ(main->frameOriginHost, "127.0.0.1");
  EXPECT_TRUE(main->isMainFrame);
  EXPECT_EQ(main->body["n"], nlohmann::json({1, 2}));
  // The foreign frame's attempt to claim the page's origin does not reach the relay's world.
  EXPECT_EQ(child->frameOriginHost, "localhost");
  EXPECT_FALSE(child->isMainFrame);
}

TEST_F(WebKitViewTest, PagesCannotReplaceTheHandler) {
  auto recorder = std::make_shared<MessageRecorder>();
  configuration->userContentController->addScriptMessageHandler(recorder, "probe");
  makeView();
  loadAndWait(server.url("/plain.html"));
  // Two attempts to replace the handler or its postMessage, each inside try, then a post through
  // what remains.
  evaluate(
      "try { window.webkit.messageHandlers.probe = {postMessage: function () {}}; } catch (e) {}"
      "try { window.webkit.messageHandlers.probe.postMessage = function () {}; } catch (e) {}"
      "window.webkit.messageHandlers.probe.postMessage('still here'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !recorder->messages.empty(); }));
  EXPECT_EQ(recorder->messages[0].body, "still here");
}

TEST_F(WebKitViewTest, RefusedLinkLeavesThePageWhereItWas) {
  makeView();
  loadAndWait(server.url("/links.html"));
  // Cancels link activations only; any other navigation is allowed.
  delegate->actionRule = [](const NavigationAction& a) {
    return a.navigationType == NavigationType::linkActivated ? NavigationActionPolicy::cancel
                                                             : NavigationActionPolicy::allow;
  };
  // Clears the actions recorded while the page loaded, so the first one left is the click's.
  delegate->actions.clear();
  // A scripted click on the anchor is reported as a link activation.
  evaluate("document.getElementById('out').click(); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->actions.empty(); }));
  const auto& action = delegate->actions.front();
  EXPECT_EQ(action.navigationType, NavigationType::linkActivated);
  EXPECT_EQ(action.urlText, server.localhostURL("/plain.html"));
  EXPECT_FALSE(action.targetsNewWindow);
  auto where = evaluate("location.href");
  ASSERT_TRUE(where.value);
  // The refused link left the page at its own address.
  EXPECT_EQ(where.value->asString(), server.url("/links.html").absoluteString());
}

TEST_F(WebKitViewTest, DownloadLandsInTheChosenFolder) {
  test::TempDir folder("nb-download");
  auto target = (folder.path() / "chosen.bin").string();
  // Every download goes to the same chosen path, whatever name is suggested.
  delegate->destinationRule = [&](const std::string&) { return target; };
  makeView();
  view->load(WebLoadRequest(server.url("/download")));
  // Waits for a finish or a failure, so a failed download ends the wait instead of timing out.
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return delegate->downloadsFinished > 0 || !delegate->downloadFailures.empty(); }));
  ASSERT_EQ(delegate->downloadsFinished, 1)
      << (delegate->downloadFailures.empty() ? "" : delegate->downloadFailures[0].message);
  ASSERT_FALSE(delegate->responses.empty());
  // The response was seen as an attachment before it became a download, with the name from its
  // Content-Disposition header.
  EXPECT_TRUE(delegate->responses[0].isAttachment);
  EXPECT_EQ(delegate->responses[0].suggestedFilename, "report.bin");
  ASSERT_EQ(delegate->suggestedNames.size(), 1u);
  EXPECT_EQ(delegate->suggestedNames[0], "report.bin");
  EXPECT_EQ(delegate->downloads[0]->destination(), target);
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "exported-bytes");
}

// A link with the download attribute saves its target, also one the view could show (CSV),
// and the page stays where it was.
TEST_F(WebKitViewTest, ADownloadLinkSavesItsTargetInsteadOfShowingIt) {
  test::TempDir folder("nb-download");
  auto target = (folder.path() / "rows.csv").string();
  delegate->destinationRule = [&](const std::string&) { return target; };
  makeView();
  loadAndWait(server.url("/export.html"));
  evaluate("document.getElementById('save').click(); 0");
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return delegate->downloadsFinished > 0 || !delegate->downloadFailures.empty(); }));
  EXPECT_EQ(delegate->downloadsFinished, 1);
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "ticker,signal\nNVDA,buy\n");
  ASSERT_TRUE(view->url());
  // The page stays on /export.html; the link's target was saved, not shown.
  EXPECT_TRUE(view->url()->absoluteString().ends_with("/export.html"));
}

TEST_F(WebKitViewTest, DownloadWithoutDestinationIsCancelledAndWritesNothing) {
  delegate->destinationRule = [](const std::string&) { return std::nullopt; };
  makeView();
  view->load(WebLoadRequest(server.url("/download")));
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return delegate->downloadsFinished > 0 || !delegate->downloadFailures.empty(); }));
  EXPECT_EQ(delegate->downloadsFinished, 0);
  ASSERT_EQ(delegate->downloadFailures.size(), 1u);
  // No destination gives a failure of kind cancelled and no finish.
  EXPECT_EQ(delegate->downloadFailures[0].kind, WebError::Kind::cancelled);
}

TEST_F(WebKitViewTest, CustomUserAgentReachesTheServer) {
  makeView();
  const std::string agent = "Mozilla/5.0 (Test) AppleWebKit/605.1.15 NimbaroTest/1.0";
  view->setCustomUserAgent(agent);
  EXPECT_EQ(view->userAgent(), agent);
  loadAndWait(server.url("/ua"));
  // The server's record shows the agent on the request itself, and navigator.userAgent shows it
  // inside the page.
  auto agents = server.userAgents();
  ASSERT_FALSE(agents.empty());
  EXPECT_EQ(agents.back(), agent);
  auto inPage = evaluate("navigator.userAgent");
  ASSERT_TRUE(inPage.value);
  EXPECT_EQ(inPage.value->asString(), agent);
}

TEST_F(WebKitViewTest, LoadThatDoesNotCommitInTimeFailsAsTimedOut) {
  makeView();
  // A 300 ms timeout against /hang, which does not answer until the server's destructor releases
  // it.
  view->load(WebLoadRequest(server.url("/hang"),
                            WebLoadRequest::CachePolicy::useProtocolCachePolicy,
                            std::chrono::milliseconds(300)));
  ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->failures[0].kind, WebError::Kind::timedOut);
  // A load that timed out does not count as finished.
  EXPECT_EQ(delegate->finished, 0);
}

TEST_F(WebKitViewTest, NewWindowOpensIntoARelatedViewWithItsFeatures) {
  makeView();
  // Set before the pop-up exists; the related view is expected to carry the same agent.
  view->setCustomUserAgent("Custom/1.0");
  loadAndWait(server.url("/plain.html"));
  evaluate("window.open('about:blank', '_blank', 'width=640,height=480'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->readyFeatures.has_value(); }));
  ASSERT_EQ(delegate->newWindowRequests.size(), 1u);
  EXPECT_TRUE(delegate->newWindowRequests[0].targetsNewWindow);
  EXPECT_EQ(delegate->readyFeatures->width, 640);
  EXPECT_EQ(delegate->readyFeatures->height, 480);
  ASSERT_TRUE(delegate->popup);
  EXPECT_EQ(delegate->popup->userAgent(), "Custom/1.0");
  // The pop-up shares the opener's configuration object, not a copy of it.
  EXPECT_EQ(delegate->popup->configuration(), view->configuration());
}

TEST_F(WebKitViewTest, TheWidgetShowsInAWindowAndOutlivesNoOne) {
  makeView();
  {
    Gtk::Window window;
    window.set_default_size(800, 600);
    window.set_child(WebKitView::widget(*view));
    window.present();
    loadAndWait(server.url("/title.html"));
    auto width = evaluate("window.innerWidth");
    ASSERT_TRUE(width.value);
    EXPECT_GT(width.value->asNumber().value_or(0), 0);
    // The widget is taken out before the window is destroyed at the end of the block.
    window.unset_child();
  }
  // The view still works once its window is gone.
  auto title = evaluate("document.title");
  ASSERT_TRUE(title.value);
  EXPECT_EQ(title.value->asString(), "First Page");

  auto fake = FakeWebView::make();
  // A fake view has no engine widget, so asking for one throws invalid_argument.
  EXPECT_THROW(WebKitView::widget(*fake), std::invalid_argument);
}

// Background tabs keep their views out of any window; with swipe navigation asked for, the
// engine must not try to snapshot a view that has no window when it navigates again.
TEST_F(WebKitViewTest, SwipeNavigationIsSafeForViewsOutsideAWindow) {
  makeView();
  // Swipe navigation is asked for before any load, so every following navigation happens with it
  // on.
  view->setAllowsBackForwardNavigationGestures(true);
  EXPECT_TRUE(view->allowsBackForwardNavigationGestures());
  loadAndWait(server.url("/plain.html"));
  loadAndWait(server.url("/title.html"));
  {
    Gtk::Window window;
    window.set_default_size(800, 600);
    window.set_child(WebKitView::widget(*view));
    window.present();
    // One navigation while the view is in a window, between loads made outside any window.
    loadAndWait(server.url("/plain.html"));
    window.unset_child();
  }
  // Taken out of its window again, as a tab that is no longer shown.
  loadAndWait(server.url("/title.html"));
  loadAndWait(server.url("/plain.html"));
  EXPECT_TRUE(view->allowsBackForwardNavigationGestures());
  EXPECT_TRUE(view->canGoBack());
}

TEST_F(WebKitViewTest, APopupSharesItsOpenersHandlersAndScripts) {
  auto recorder = std::make_shared<MessageRecorder>();
  configuration->userContentController->addScriptMessageHandler(recorder, "probe");
  // Added with the default injection settings; the check is that the pop-up runs it too.
  configuration->userContentController->addUserScript({"window.__early = true;"});
  makeView();
  loadAndWait(server.url("/plain.html"));
  evaluate("window.open('/title.html', '_blank'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->popup && delegate->readyFeatures; }));
  auto popup = delegate->popup;
  ASSERT_TRUE(runMainLoopUntil([&] { return popup->title() == "First Page"; }));
  // The opener goes first: the pop-up keeps working on its own.
  view.reset();
  bool done = false;
  popup->evaluateJavaScript(
      "window.webkit.messageHandlers.probe.postMessage({early: window.__early === true}); 0",
      [&](auto, auto) { done = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return done && !recorder->messages.empty(); }));
  // The message body shows that the user script ran in the pop-up's main frame.
  EXPECT_EQ(recorder->messages[0].body, nlohmann::json({{"early", true}}));
  EXPECT_EQ(recorder->messages[0].frameOriginHost, "127.0.0.1");
  EXPECT_TRUE(recorder->messages[0].isMainFrame);
}

TEST_F(WebKitViewTest, PersistentStoreKeepsCookiesInItsFolder) {
  test::TempDir dir("nb-website-data");
  auto data = (dir.path() / "data").string();
  configuration->websiteDataStore =
      WebsiteDataStore::persistentDataStore(data, (dir.path() / "cache").string());
  makeView();
  loadAndWait(server.url("/cookie"));
  // The cookie reaches its file after the load, so the wait is for the file to hold bytes.
  ASSERT_TRUE(runMainLoopUntil([&] {
    std::error_code ec;
    return std::filesystem::file_size(*configuration->websiteDataStore->cookieFile(), ec) > 0;
  }));
  // Another view of the same store sees the cookie.
  auto second = WebView::make(configuration);
  second->setNavigationDelegate(delegate);
  int before = delegate->finished;
  second->load(WebLoadRequest(server.url("/plain.html")));
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->finished > before; }));
  auto out = std::make_shared<Evaluated>();
  second->evaluateJavaScript("document.cookie", [out](auto v, auto e) {
    out->value = std::move(v);
    out->error = std::move(e);
    out->done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return out->done; }));
  ASSERT_TRUE(out->value);
  EXPECT_EQ(out->value->asString(), "nbtest=kept");
  auto perms = std::filesystem::status(data).permissions();
  // The store's data folder is not open to its group.
  EXPECT_EQ(perms & std::filesystem::perms::group_all, std::filesystem::perms::none);
}

// The application's folder in the cache made a link to another user's folder before the first
// run: the views keep their data in memory, and nothing lands over there.
TEST_F(WebKitViewTest, APersistentStoreInALinkedFolderWritesNothingThere) {
  test::TempDir dir("nb-website-data");
  const std::filesystem::path elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(dir.path() / "data");
  // The cache folder is a symbolic link to another folder before the store is made.
  std::filesystem::create_directory_symlink(elsewhere, dir.path() / "cache");
  configuration->websiteDataStore =
      WebsiteDataStore::persistentDataStore((dir.path() / "data" / "website-data").string(),
                                            (dir.path() / "cache" / "website-data").string());
  makeView();
  loadAndWait(server.url("/cookie"));
  drainMainLoop();
  // The linked folder stays empty and no cookie file is written in the data folder either.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_FALSE(std::filesystem::exists(*configuration->websiteDataStore->cookieFile()));
}

}  // namespace
}  // namespace nb
