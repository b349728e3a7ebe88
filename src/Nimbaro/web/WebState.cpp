/*
 * Keeps the weak handle on the current dashboard view, routes deep links and section switches into
 * it, and titles the main windows after its page. setWebView always goes through attach, which
 * first loads any pending deep link and then replaces the title observer. Observer updates are
 * posted to the main executor and dropped when the state is gone or the view is no longer current.
 * Script completions are handed over on a later main-executor turn.
 */
#include "Nimbaro/web/WebState.hpp"

#include <array>
#include <utility>

#include "Nimbaro/web/PageScript.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "platform/async/Executor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

struct SectionPage {
  std::string_view key;
  std::string_view path;
};

// Sections with a page of their own; any other key is switched inside the dashboard page by
// sectionSwitchScript.
constexpr std::array<SectionPage, 7> kSectionPages{{
    {"daytrade", "/daytradesignals"},
    {"swingtrade", "/swingtradesignals"},
    {"longterm", "/longterm-signals"},
    {"intelligence", "/intelligence"},
    {"procharts", "/pro-charts"},
    {"news", "/news"},
    {"briefings", "/briefings"},
}};

// Posting keeps the callback out of the evaluation's completion, even when that completion already
// runs on the main thread.
void deliverLater(std::optional<std::string> value,
                  std::function<void(std::optional<std::string>)> callback) {
  mainExecutor().post([value = std::move(value), callback = std::move(callback)]() mutable {
    if (callback) callback(std::move(value));
  });
}

}  // namespace

WebState& WebState::shared() {
  static WebState state;
  return state;
}

WebState::WebState() = default;
WebState::~WebState() = default;

void WebState::setWebView(const std::shared_ptr<WebView>& view) {
  webView_ = view;
  attach();
}

void WebState::attach() {
  auto view = webView();
  if (pendingDeepLink_ && view) {
    URL link = std::move(*pendingDeepLink_);
    pendingDeepLink_.reset();
    view->load(WebLoadRequest(std::move(link)));
  }

  // The old view's observer is cancelled before the null check, so clearing the view also stops
  // title updates.
  activeWebViewTitleObserver_.cancel();
  if (!view) return;

  updateWindowTitles(view->title());
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<WebView> observed = view;
  activeWebViewTitleObserver_ =
      view->observeTitle([this, alive, observed](const std::optional<std::string>& newTitle) {
        // A change that carries no title falls back to what the view reports now, if the view
        // still exists.
        std::optional<std::string> title = newTitle;
        if (!title) {
          if (auto v = observed.lock()) title = v->title();
        }
        mainExecutor().post([this, alive, observed, title = std::move(title)] {
          if (alive.expired()) return;
          // A change that was on its way while another view became current is stale.
          auto current = webView();
          // Example: a change from view A is queued, then B is attached; the task finds current B,
          // not A, and drops the change.
          if (!current || current != observed.lock()) return;
          updateWindowTitles(title);
        });
      });
}

void WebState::open(const URL& url) {
  if (auto view = webView()) {
    view->load(WebLoadRequest(url));
    return;
  }
  // Kept until attach, which loads it into the next view that is set.
  pendingDeepLink_ = url;
}

std::optional<std::string> WebState::dashboardPath(std::string_view key) {
  for (const auto& section : kSectionPages) {
    if (section.key == key) return std::string(section.path);
  }
  return std::nullopt;
}

// The key goes in as a string literal. A page off the dashboard path is sent there with ?tab=key;
// a page on it gets the nb-mac-switch-tab event.
std::string WebState::sectionSwitchScript(const std::string& key) {
  const std::string k = pageScript::stringLiteral(key);
  return pageScript::guarded(
      "var key = " + k +
      "; if (!window.location.pathname.startsWith('/stock-universe-dashboard')) { "
      "window.location.href = '/stock-universe-dashboard?tab=' + key; return; } "
      "window.dispatchEvent(new CustomEvent('nb-mac-switch-tab', { detail: { name: key } }));");
}

void WebState::switchTab(std::string name) {
  auto view = webView();
  if (!view) return;
  // Example: "daytrade" maps to the service base URL plus "/daytradesignals"; a combined address
  // that does not parse loads nothing.
  const std::string key = pageScript::withoutApostrophes(name);
  if (auto path = dashboardPath(key)) {
    auto url = URL::parse(Bundle::main().serviceBaseURLString() + *path);
    if (url) view->load(WebLoadRequest(std::move(*url)));
    return;
  }
  view->evaluateJavaScript(sectionSwitchScript(key));
}

void WebState::updateWindowTitles(const std::optional<std::string>& rawTitle) {
  auto cleaned = WorkspaceController::cleanPageTitle(rawTitle);
  const std::string title =
      cleaned && !cleaned->empty() ? std::move(*cleaned) : std::string(productName);
  // Without a windows provider the title is computed but not applied.
  if (!titleSink_.windows) return;
  for (auto& window : titleSink_.windows()) {
    if (window.isVisible && window.isVisible() && window.setTitle) window.setTitle(title);
  }
}

void WebState::retitleWindows() {
  auto view = webView();
  updateWindowTitles(view ? view->title() : std::nullopt);
}

void WebState::deliverString(const std::optional<JSValue>& result,
                             const std::optional<std::string>& /*error*/,
                             std::function<void(std::optional<std::string>)> callback) {
  // The error argument is not consulted: any non-string result, or no result, becomes nullopt.
  deliverLater(result ? result->asString() : std::nullopt, std::move(callback));
}

void WebState::deliverUppercased(const std::optional<JSValue>& result,
                                 const std::optional<std::string>& /*error*/,
                                 std::function<void(std::optional<std::string>)> callback) {
  std::optional<std::string> value = result ? result->asString() : std::nullopt;
  if (value) value = text::uppercased(*value);
  deliverLater(std::move(value), std::move(callback));
}

}  // namespace nb
