/*
 * Keeps the saved workspaces as a published payload, one cached web view per opened tab, and the
 * rules that turn URLs and page titles into tab titles. Every change copies payload.get(), edits
 * the copy, then publishAndSave publishes it and hands the same value to persistence. Views made
 * by webView are stored, keyed by tab id, across parallel maps of views, delegate objects,
 * observers and live URLs; tearDownTabView clears all of them for a tab. Observer reports hop onto
 * the executor and do nothing once the controller's alive_ token has expired. Live URLs pile up
 * per tab and are folded into the payload after a debounce.
 */
#include "Nimbaro/web/WorkspaceController.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "Nimbaro/web/NewTabRequestHandler.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

// Matched against the whole decoded path only. The stock, fund and ticker rules run first, so
// "/stock/AAPL" never reaches this table.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kDashboardTitles = {{
    {"/", "Dashboard"},
    {"/stock-universe-dashboard", "Dashboard"},
    {"/pro-charts", "Pro Charts"},
    {"/intelligence", "NB Intelligence"},
    {"/news", "News"},
    {"/briefings", "Briefings"},
    {"/screener", "Pro Screener"},
    {"/daytradesignals", "Day Trade"},
    {"/swingtradesignals", "Swing Trade"},
    {"/longterm-signals", "Long Term"},
    {"/profile", "Profile"},
    {"/pricing", "Pricing"},
    {"/install", "Install"},
}};

// Tried in this order; each is one character with a blank on both sides.
constexpr std::array<std::string_view, 4> kTitleSeparators = {" — ", " – ", " | ", " · "};
// Measured in user-perceived characters (graphemes), not bytes.
constexpr std::size_t kMaxPageTitleLength = 50;

// Splits on one character and drops empty pieces: "/a//b/" gives {"a", "b"}, and "" gives nothing.
// The `<=` lets the piece after the last separator count; the loop ends once start passes the end.
std::vector<std::string> nonEmptyPieces(std::string_view s, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(separator, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) pieces.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// First letter of every blank-separated word upper case, the rest lower case.
std::string capitalisedWords(std::string_view s) {
  // Blanks are copied one for one, so "market  news" keeps both blanks and gives "Market  News".
  // The rest of each word is lowered: "ETF" gives "Etf".
  std::string out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(' ', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view word = s.substr(start, end - start);
    if (!word.empty()) {
      // Takes the first grapheme rather than the first byte, so a letter with a combining mark is
      // uppercased whole.
      std::string first = text::prefixGraphemes(word, 1);
      out += text::uppercased(first);
      out += text::lowercased(word.substr(first.size()));
    }
    if (end < s.size()) out += ' ';
    start = end + 1;
  }
  return out;
}

// Strips every leading and trailing slash: "//a/b//" gives "a/b", and "///" gives "".
std::string_view trimmingSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

using Payload = WorkspaceStore::Payload;
using Workspace = WorkspaceStore::Workspace;
using Tab = WorkspaceStore::Tab;

// The tab that takes the place of a workspace's last closed tab.
constexpr const char* kReplacementTabTitle = "Dashboard";

// Each call gives a fresh random UUID behind a fixed prefix.
std::string newTabId() {
  return "tab_" + UUID::random().uuidString();
}
std::string newWorkspaceId() {
  return "wks_" + UUID::random().uuidString();
}

// A name the user typed: trimmed at both ends, refused when nothing is left, cut to its first
// user-perceived characters.
std::optional<std::string> typedName(std::string_view name) {
  // "  Foo  " gives "Foo". Blank input gives none, which each caller treats as "no name typed".
  std::string trimmed = text::trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return std::nullopt;
  return text::prefixGraphemes(trimmed, WorkspaceController::maxNameLength);
}

// Points into payload.workspaces, so it is valid only until that vector is resized.
Workspace* workspaceWithId(Payload& payload, const std::string& id) {
  auto it = std::find_if(payload.workspaces.begin(), payload.workspaces.end(),
                         [&](const Workspace& w) { return w.id == id; });
  return it == payload.workspaces.end() ? nullptr : &*it;
}

bool hasTab(const Workspace& workspace, const std::string& id) {
  return std::any_of(workspace.tabs.begin(), workspace.tabs.end(),
                     [&](const Tab& t) { return t.id == id; });
}

// Index of the first tab with that id.
std::optional<std::size_t> indexOfTab(const std::vector<Tab>& tabs, const std::string& id) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == id) return i;
  }
  return std::nullopt;
}

// A tab title from the URL alone, from its percent-decoded path and query.
std::string autoTitleOfDecodedURL(const URL& url) {
  // Already percent-decoded, so the rules below see decoded text.
  const std::string path = url.path();

  // Keeps the last component as written: "/stock/aapl" gives "aapl", and "/etf/spy/" gives "spy".
  // The list is never empty here, because "stock" or "etf" is always a piece.
  if (text::startsWith(path, "/stock/") || text::startsWith(path, "/etf/")) {
    return nonEmptyPieces(path, '/').back();
  }

  // Matches anywhere in the path, e.g. "/app/stock-detail?ticker=msft" gives "MSFT".
  if (text::contains(path, "stock-detail") || text::contains(path, "etf-detail")) {
    for (const URLQueryItem& item : url.queryItems()) {
      if (item.name != "ticker") continue;
      // A first "ticker" item that is missing or empty ends the search. The title then comes from
      // the rules below.
      if (item.value && !item.value->empty()) return text::uppercased(*item.value);
      break;  // only the first "ticker" counts
    }
  }

  for (const auto& [dashboardPath, title] : kDashboardTitles) {
    if (path == dashboardPath) return std::string(title);
  }

  // "/market-news/" gives "market-news", hence "Market News". "//" is empty after trimming and
  // gives "Tab".
  const std::string_view inner = trimmingSlashes(path);
  if (inner.empty()) return "Tab";
  const std::string last = nonEmptyPieces(inner, '/').back();
  return capitalisedWords(text::replacingAll(last, "-", " "));
}

}  // namespace

// Ill-formed bytes are replaced first, then control characters, so nothing either step inserts is
// touched by the other.
std::string WorkspaceController::autoTitle(const URL& url) {
  // The path and query are percent-decoded, and "%FF" decodes to a byte that is no UTF-8: such
  // a title could not be saved with the workspaces (which store UTF-8 only) nor shown.
  // "%07" or "%1B" decodes to a control character, which no title shows.
  return text::replacingControlCharacters(text::replacingIllFormedUTF8(autoTitleOfDecodedURL(url)));
}

std::optional<std::string> WorkspaceController::cleanPageTitle(
    std::optional<std::string> rawTitle) {
  // Both a missing title and an empty one give none.
  if (!rawTitle || rawTitle->empty()) return std::nullopt;
  // A page's title may hold control characters (BEL, ESC, …): a window title, a tab and the
  // saved workspaces get none of them (a line break counts as a space).
  const std::string trimmed =
      text::trimmingWhitespaceAndNewlines(text::replacingControlCharacters(*rawTitle));
  if (trimmed.empty()) return std::nullopt;

  // Each separator is tried in array order, and the first one found splits at its first
  // occurrence. "A | B — C" gives "A | B", since " — " is tried before " | ". "A — B — C" gives
  // "A".
  std::string cleaned = trimmed;
  for (std::string_view separator : kTitleSeparators) {
    const std::size_t at = trimmed.find(separator);
    if (at == std::string::npos) continue;
    std::string head = text::trimmingWhitespaceAndNewlines(std::string_view(trimmed).substr(0, at));
    if (!head.empty()) {
      cleaned = std::move(head);
      break;
    }
  }
  // The cut applies after the split, so a long head is still held to 50 graphemes.
  return text::prefixGraphemes(cleaned, kMaxPageTitleLength);
}

bool WorkspaceController::canReopen(const URL& url) {
  const std::optional<std::string> scheme = url.scheme();
  if (!scheme) return false;
  const std::string lower = text::lowercased(*scheme);
  if (lower != "http" && lower != "https") return false;
  const std::optional<std::string> host = url.host();
  return host && !host->empty();
}

// MARK: - Shared instance and collaborators

WorkspaceController& WorkspaceController::shared() {
  // Both statics are set up once. The handler calls shared() only when a request arrives, by which
  // time the controller is already built.
  static WorkspaceController controller(defaultWebViewFactory(), defaultPersistence(),
                                        WebState::shared(), mainExecutor());
  static const bool newTabsInstalled = [] {
    // Pages that ask for a new window on an in-app host open it as a tab from now on.
    NewTabRequestHandler::install(
        [](const URL& url, const std::optional<std::string>& title,
           const std::optional<std::string>& ticker) { shared().openNewTab(url, title, ticker); });
    return true;
  }();
  (void)newTabsInstalled;
  return controller;
}

WorkspaceController::WebViewFactory WorkspaceController::defaultWebViewFactory() {
  return [](const URL& url) { return WebViewContainer::makeWebView(url); };
}

WorkspaceController::Persistence WorkspaceController::defaultPersistence() {
  return Persistence{
      .load = [] { return WorkspaceStore::load(); },
      .save = [](const Payload& payload) { WorkspaceStore::save(payload); },
  };
}

WorkspaceController::WorkspaceController(WebViewFactory factory, Persistence persistence,
                                         WebState& webState, Executor& executor)
    : factory_(std::move(factory)),
      persistence_(std::move(persistence)),
      webState_(webState),
      executor_(executor) {
  // When persistence gives no workspaces, the default payload takes its place. activeWorkspace()
  // relies on this, because it calls front().
  Payload loaded = persistence_.load();
  // Everything below relies on at least one workspace; the store never hands out fewer.
  if (loaded.workspaces.empty()) loaded = WorkspaceStore::defaultPayload();
  payload = std::move(loaded);
  // May already save, when the loaded selection named a missing workspace or tab.
  normalizeSelection();
  // Makes the active tab's view, which starts loading and becomes the web state's view.
  if (auto tab = activeTab()) webView(*tab);
}

WorkspaceController::~WorkspaceController() {
  // A pending live-URL update is not cancelled here: the shared controller goes at process
  // exit, after the main executor, which must not be touched then. The update checks the
  // controller's life token before it does anything.
}

// MARK: - Selection

Workspace WorkspaceController::activeWorkspace() const {
  // Falls back to the first workspace. Unlike mutateActiveWorkspace, it never finds nothing.
  const Payload& p = payload.get();
  for (const Workspace& w : p.workspaces) {
    if (w.id == p.activeWorkspaceId) return w;
  }
  return p.workspaces.front();
}

std::optional<Tab> WorkspaceController::activeTab() const {
  // A copy: editing it changes nothing in the payload.
  const Workspace workspace = activeWorkspace();
  if (workspace.tabs.empty()) return std::nullopt;
  if (workspace.activeTabId) {
    for (const Tab& t : workspace.tabs) {
      if (t.id == *workspace.activeTabId) return t;
    }
  }
  return workspace.tabs.front();
}

void WorkspaceController::normalizeSelection() {
  // Works on a copy and compares it with the payload, so an already consistent selection is
  // neither published nor saved.
  Payload next = payload.get();
  if (!workspaceWithId(next, next.activeWorkspaceId)) {
    next.activeWorkspaceId = next.workspaces.empty()
                                 ? std::string(WorkspaceStore::defaultWorkspaceId)
                                 : next.workspaces.front().id;
  }
  if (Workspace* active = workspaceWithId(next, next.activeWorkspaceId)) {
    // Only the active workspace's tab id is repaired. For other workspaces, activeTab() falls back
    // to the first tab when they become active.
    if (!active->activeTabId || !hasTab(*active, *active->activeTabId)) {
      active->activeTabId =
          active->tabs.empty() ? std::nullopt : std::optional<std::string>(active->tabs.front().id);
    }
  }
  if (next == payload.get()) return;
  publishAndSave(std::move(next));
}

void WorkspaceController::mutateActiveWorkspace(const std::function<void(Workspace&)>& change) {
  Payload next = payload.get();
  // Requires an exact id match. With a dangling selection, the change, stamp and save are all
  // skipped.
  Workspace* active = workspaceWithId(next, next.activeWorkspaceId);
  if (!active) return;
  change(*active);
  // Stamped even when `change` returned early or changed nothing, e.g. selectTab with an unknown
  // id, or moveTab by zero.
  active->updatedAt = Date::now();
  publishAndSave(std::move(next));
}

void WorkspaceController::publishAndSave(Payload next) {
  // The save receives exactly the value just published.
  payload = std::move(next);
  persistence_.save(payload.get());
}

// MARK: - Tabs and workspaces

void WorkspaceController::selectTab(const std::string& id) {
  mutateActiveWorkspace([&](Workspace& w) {
    if (hasTab(w, id)) w.activeTabId = id;
  });
}

// The target index is looked up after the dragged tab is removed. For tabs A B C D, moving A
// before C gives B A C D. When id equals `before`, the target is gone after the erase, so the tab
// goes to the end.
void WorkspaceController::moveTab(const std::string& id, const std::string& before) {
  mutateActiveWorkspace([&](Workspace& w) {
    const auto from = indexOfTab(w.tabs, id);
    if (!from) return;
    Tab dragged = std::move(w.tabs[*from]);
    w.tabs.erase(w.tabs.begin() + static_cast<std::ptrdiff_t>(*from));
    const auto target = indexOfTab(w.tabs, before);
    const std::size_t at = target ? *target : w.tabs.size();
    w.tabs.insert(w.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(dragged));
  });
}

// Clamped to [0, last] in long long, so negative sums stay valid. With four tabs, index 1 and by =
// 5 gives min(6, 3) = 3, the end; by = -9 gives 0. The early returns leave only the lambda, so the
// workspace is still stamped and saved.
void WorkspaceController::moveTab(const std::string& id, int by) {
  mutateActiveWorkspace([&](Workspace& w) {
    const auto from = indexOfTab(w.tabs, id);
    if (!from) return;
    const auto i = static_cast<long long>(*from);
    const auto last = static_cast<long long>(w.tabs.size()) - 1;
    long long to = std::min(i + by, last);
    if (to < 0) to = 0;
    if (to == i) return;
    Tab moved = std::move(w.tabs[*from]);
    w.tabs.erase(w.tabs.begin() + static_cast<std::ptrdiff_t>(i));
    w.tabs.insert(w.tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  });
}

// Works on any workspace by id, not only the active one.
void WorkspaceController::renameWorkspace(const std::string& id, const std::string& name) {
  const auto newName = typedName(name);
  if (!newName) return;
  Payload next = payload.get();
  Workspace* workspace = workspaceWithId(next, id);
  if (!workspace) return;
  workspace->name = *newName;
  workspace->updatedAt = Date::now();
  publishAndSave(std::move(next));
}

// Searches all workspaces and renames every tab with that id. Saves only when one matched.
void WorkspaceController::renameTab(const std::string& id, const std::string& name) {
  const auto newName = typedName(name);
  Payload next = payload.get();
  bool matched = false;
  for (Workspace& w : next.workspaces) {
    for (Tab& t : w.tabs) {
      if (t.id != id) continue;
      matched = true;
      if (newName) {
        t.title = *newName;
        t.userRenamed = true;
      } else {
        t.userRenamed = false;
        // Computed after userRenamed is cleared. automaticTitle prefers the live page title of a
        // cached view over the URL rules.
        t.title = automaticTitle(t);
      }
    }
  }
  if (matched) publishAndSave(std::move(next));
}

std::string WorkspaceController::saveCurrentAsWorkspace(const std::string& name) {
  const auto newName = typedName(name);
  // A blank name creates nothing and returns the unchanged active id.
  if (!newName) return payload.get().activeWorkspaceId;

  const Date now = Date::now();
  std::vector<Tab> copies;
  // Copies the active workspace's stored tabs. Each one keeps the address its view shows when that
  // view reports a reopenable one.
  for (const Tab& source : activeWorkspace().tabs) {
    Tab copy = source;
    if (auto shown = cachedViewURL(source.id)) copy.url = *shown;
    // The new id means the copy never shares the source tab's cached view. Its view is made on
    // activation.
    copy.id = newTabId();
    copies.push_back(std::move(copy));
  }
  Workspace created{
      .id = newWorkspaceId(),
      .name = *newName,
      .createdAt = now,
      .updatedAt = now,
      .tabs = std::move(copies),
      .activeTabId = std::nullopt,
  };
  if (!created.tabs.empty()) created.activeTabId = created.tabs.front().id;
  const std::string createdId = created.id;

  Payload next = payload.get();
  next.workspaces.push_back(std::move(created));
  next.activeWorkspaceId = createdId;
  publishAndSave(std::move(next));
  // Makes the new workspace's first tab view current, creating it.
  activateActiveTab();
  return createdId;
}

void WorkspaceController::switchWorkspace(const std::string& id) {
  Payload next = payload.get();
  if (!workspaceWithId(next, id)) return;
  next.activeWorkspaceId = id;
  publishAndSave(std::move(next));
  // The split tab belongs to the workspace being left.
  splitTabId = std::nullopt;
  activateActiveTab();
}

void WorkspaceController::deleteWorkspace(const std::string& id) {
  // The built-in workspace is never removed.
  if (id == WorkspaceStore::defaultWorkspaceId) return;

  Payload next = payload.get();
  std::erase_if(next.workspaces, [&](const Workspace& w) { return w.id == id; });
  // Only reached when no workspace is left, i.e. the built-in one was already missing. The payload
  // is rebuilt around the default workspace.
  if (next.workspaces.empty()) {
    next.workspaces.push_back(WorkspaceStore::defaultWorkspace());
    next.schemaVersion = 1;
    next.activeWorkspaceId = next.workspaces.front().id;
  } else if (next.activeWorkspaceId == id) {
    next.activeWorkspaceId = std::string(WorkspaceStore::defaultWorkspaceId);
    // Without a built-in workspace the active id would name nothing, and new tabs would go
    // nowhere until the next start repairs it: the first workspace takes over instead.
    if (!workspaceWithId(next, next.activeWorkspaceId)) {
      next.activeWorkspaceId = next.workspaces.front().id;
    }
  }

  // Tab ids still present anywhere. Their views survive even when deleting this workspace removes
  // tabs with the same ids.
  std::set<std::string> remaining;
  for (const Workspace& w : next.workspaces) {
    for (const Tab& t : w.tabs) remaining.insert(t.id);
  }
  // Ids are collected first, because tearDownTabView erases from webViews_, which would invalidate
  // the running loop.
  std::vector<std::string> orphaned;
  for (const auto& [tabId, view] : webViews_) {
    if (!remaining.count(tabId)) orphaned.push_back(tabId);
  }
  for (const std::string& tabId : orphaned) tearDownTabView(tabId);

  // Views go before the payload changes. activateActiveTab then makes the newly active tab's view.
  publishAndSave(std::move(next));
  activateActiveTab();
}

// MARK: - Tab web views

std::shared_ptr<WebView> WorkspaceController::webView(const Tab& tab) {
  // A cached view is returned without republishing it as current.
  if (auto cached = webViews_.find(tab.id); cached != webViews_.end()) return cached->second;

  WebViewContainer::MadeWebView made = factory_(tab.url);
  std::shared_ptr<WebView> view = made.webView;
  // Stored before the observers are attached, so a report that arrives right away passes the
  // webViews_ check in handleURLChange.
  webViews_[tab.id] = view;
  coordinators_[tab.id] = std::move(made.coordinator);

  // The handlers only hand over to the main executor; the controller may be gone by then.
  std::weak_ptr<bool> alive = alive_;
  const std::string tabId = tab.id;
  urlObservers_[tabId] = view->observeURL([this, alive, tabId](const std::optional<URL>& url) {
    if (alive.expired()) return;
    handleURLChange(tabId, url);
  });
  // A weak reference, so the title closure does not own the view it observes.
  std::weak_ptr<WebView> observed = view;
  titleObservers_[tabId] =
      view->observeTitle([this, alive, tabId, observed](const std::optional<std::string>& title) {
        if (alive.expired()) return;
        handleTitleChange(tabId, title, observed);
      });

  // The factory made the new view current; only the active tab's view stays so, and one made
  // for another tab (the split pane's) hands it back.
  publishActiveView();
  return view;
}

std::shared_ptr<WebView> WorkspaceController::cachedWebView(const std::string& tabId) const {
  auto cached = webViews_.find(tabId);
  return cached == webViews_.end() ? nullptr : cached->second;
}

std::string WorkspaceController::openNewTab(const URL& url, std::optional<std::string> title,
                                            std::optional<std::string> ticker) {
  // A given title is used as is, without cleanPageTitle.
  Tab tab{
      .id = newTabId(),
      .title = title ? std::move(*title) : autoTitle(url),
      .url = url,
      .ticker = std::move(ticker),
      .userRenamed = false,
  };
  mutateActiveWorkspace([&](Workspace& w) {
    w.tabs.push_back(tab);
    w.activeTabId = tab.id;
  });
  activateActiveTab();
  return tab.id;
}

std::optional<std::string> WorkspaceController::reopenClosedTab() {
  // Reopening a tab removes it from the closed list. It comes back at the end of the active
  // workspace, not at its old place.
  std::optional<Tab> closed = recentlyClosed_.popNewest();
  if (!closed) return std::nullopt;
  return openNewTab(closed->url, closed->title, closed->ticker);
}

bool WorkspaceController::closeTab(const std::string& id) {
  // A local copy used only to find and record the tab. The payload itself changes in
  // mutateActiveWorkspace below.
  Payload current = payload.get();
  Workspace* active = workspaceWithId(current, current.activeWorkspaceId);
  if (!active) return false;
  const auto index = indexOfTab(active->tabs, id);
  if (!index) return false;

  Tab closed = active->tabs[*index];
  // Read before tearDownTabView, which drops the view this needs.
  if (auto shown = cachedViewURL(id)) closed.url = *shown;
  recentlyClosed_.push(std::move(closed));

  tearDownTabView(id);
  // A closed tab cannot stay in the split pane.
  if (splitTabId.get() == id) splitTabId = std::nullopt;

  mutateActiveWorkspace([&](Workspace& w) {
    std::erase_if(w.tabs, [&](const Tab& t) { return t.id == id; });
    // Keeps every workspace holding at least one tab after a close.
    if (w.tabs.empty()) {
      Tab replacement{
          .id = newTabId(),
          .title = kReplacementTabTitle,
          .url = WorkspaceStore::defaultURL(),
          .ticker = std::nullopt,
          .userRenamed = false,
      };
      w.activeTabId = replacement.id;
      w.tabs.push_back(std::move(replacement));
    } else if (w.activeTabId == id) {
      // Closing the active tab selects the first tab, not a neighbour.
      w.activeTabId = w.tabs.front().id;
    }
  });
  activateActiveTab();
  return true;
}

void WorkspaceController::openSplit(const std::string& tabId) {
  // The active tab is never shown beside itself, also when its id is only implied.
  const auto active = activeTab();
  // Compares against activeTab(), which also covers a workspace whose activeTabId is unset or
  // dangling.
  if (active && active->id == tabId) return;
  const Workspace workspace = activeWorkspace();
  const auto index = indexOfTab(workspace.tabs, tabId);
  if (!index) return;
  // Makes the view before the split id is published. webView hands the current view back to the
  // active tab.
  webView(workspace.tabs[*index]);
  splitTabId = tabId;
}

void WorkspaceController::activateTab(const std::string& id) {
  selectTab(id);
  activateActiveTab();
}

void WorkspaceController::activateActiveTab() {
  const auto tab = activeTab();
  // No tab, nothing to show. The selection and web state stay as they were.
  if (!tab) return;
  webView(*tab);
  publishActiveView();
}

void WorkspaceController::publishActiveView() {
  const auto active = activeTab();
  if (!active) return;
  // When the active tab has no cached view, the web state keeps its previous view.
  if (auto view = webViews_.find(active->id); view != webViews_.end()) {
    webState_.setWebView(view->second);
  }
}

void WorkspaceController::tearDownTabView(const std::string& tabId) {
  // Observers go first, so no more reports arrive for a view that is being dropped.
  urlObservers_.erase(tabId);
  titleObservers_.erase(tabId);
  tabLiveURLs_.erase(tabId);
  webViews_.erase(tabId);
  coordinators_.erase(tabId);
}

std::optional<URL> WorkspaceController::cachedViewURL(const std::string& tabId) const {
  auto cached = webViews_.find(tabId);
  if (cached == webViews_.end()) return std::nullopt;
  // A view reporting no URL gives none. A reported address that canReopen refuses also gives none,
  // and callers keep the stored URL.
  std::optional<URL> shown = cached->second->url();
  if (shown && !canReopen(*shown)) return std::nullopt;
  return shown;
}

std::string WorkspaceController::automaticTitle(const Tab& tab) const {
  auto cached = webViews_.find(tab.id);
  // Without a view, only the stored URL can be used.
  if (cached == webViews_.end()) return autoTitle(tab.url);
  const WebView& view = *cached->second;
  if (auto cleaned = cleanPageTitle(view.title())) return *cleaned;
  // The page title is blank, so the view's current URL is used, else the stored one.
  return autoTitle(view.url().value_or(tab.url));
}

// MARK: - Live URLs and titles

void WorkspaceController::handleURLChange(const std::string& tabId,
                                          const std::optional<URL>& newURL) {
  // The tab keeps the last address it can load again.
  if (!newURL || !canReopen(*newURL)) return;
  std::weak_ptr<bool> alive = alive_;
  // The report is handled on the executor's side.
  executor_.post([this, alive, tabId, url = *newURL] {
    if (alive.expired()) return;
    // A report still on its way when the tab was closed belongs to no view any more.
    if (!webViews_.count(tabId)) return;
    // The latest report per tab wins.
    tabLiveURLs_.insert_or_assign(tabId, url);
    scheduleLiveURLPersist();
  });
}

void WorkspaceController::scheduleLiveURLPersist() {
  // Restarts the debounce. With a 750 ms delay, changes at 0, 500 and 1000 ms give one persist at
  // 1750 ms.
  if (urlPersistWork_) executor_.cancelTimer(*urlPersistWork_);
  std::weak_ptr<bool> alive = alive_;
  urlPersistWork_ = executor_.postAfter(liveURLPersistDelay, [this, alive] {
    if (alive.expired()) return;
    // Cleared before persisting, so a later schedule does not try to cancel a timer that has
    // already fired.
    urlPersistWork_.reset();
    persistLiveURLs();
  });
}

// Entries in tabLiveURLs_ stay after persisting. Comparing with t.url skips tabs that are already
// current, and every tab with that id is updated.
void WorkspaceController::persistLiveURLs() {
  Payload next = payload.get();
  bool changed = false;
  for (Workspace& w : next.workspaces) {
    for (Tab& t : w.tabs) {
      auto live = tabLiveURLs_.find(t.id);
      if (live == tabLiveURLs_.end() || live->second == t.url) continue;
      t.url = live->second;
      changed = true;
    }
  }
  if (changed) publishAndSave(std::move(next));
}

void WorkspaceController::handleTitleChange(const std::string& tabId,
                                            const std::optional<std::string>& newTitle,
                                            const std::weak_ptr<WebView>& view) {
  std::optional<std::string> rawTitle = newTitle;
  // A report without a title falls back to the view's own title, read before the hop while the
  // view may still exist.
  if (!rawTitle) {
    if (auto v = view.lock()) rawTitle = v->title();
  }
  std::weak_ptr<bool> alive = alive_;
  executor_.post([this, alive, tabId, rawTitle = std::move(rawTitle)] {
    if (alive.expired()) return;
    updateAutoTitle(tabId, rawTitle);
  });
}

void WorkspaceController::updateAutoTitle(const std::string& tabId,
                                          const std::optional<std::string>& rawTitle) {
  const auto cleaned = cleanPageTitle(rawTitle);
  if (!cleaned || cleaned->empty()) return;
  Payload next = payload.get();
  bool changed = false;
  for (Workspace& w : next.workspaces) {
    for (Tab& t : w.tabs) {
      // Tabs the user named keep their title; a missing flag counts as not named. An identical
      // title is skipped to avoid a useless save.
      if (t.id != tabId || t.userRenamed.value_or(false) || t.title == *cleaned) continue;
      t.title = *cleaned;
      changed = true;
    }
  }
  if (changed) publishAndSave(std::move(next));
}

}  // namespace nb
