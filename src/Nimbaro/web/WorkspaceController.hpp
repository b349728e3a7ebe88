#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/web/RecentlyClosedTabs.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/async/Executor.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

class WebState;
class WebView;

// The one model behind the tab shell: the live copy of the saved workspaces, the flags that
// open the shell's sheets, the split-view selection, and one cached web view per tab opened
// since launch. Views observe the published properties and call the operations; every change
// of the payload is published once and saved at once. Main thread only.
class WorkspaceController : public ObservableObject {
 public:
  // Titles are pure functions; the controller's state lives below.

  // A tab title from the URL alone: the ticker of a stock or fund page, the name of a dashboard
  // page, else the last path component made readable ("market-news" gives "Market News").
  // Never empty, always valid UTF-8 (escapes that decode to no UTF-8 show as U+FFFD).
  static std::string autoTitle(const URL& url);

  // A page title without the site's suffix ("Acme — Quotes | Site" gives "Acme"), cut to 50
  // user-perceived characters; none when nothing but white space is left.
  static std::optional<std::string> cleanPageTitle(std::optional<std::string> rawTitle);

  // Whether a tab may keep `url` as its address: only one it can load again after a restart
  // (http or https with a host). A refused address ("nimbaro://…" set by a script, a scheme
  // no view loads), a page's own blob:, data: or about: address is never a tab's URL.
  static bool canReopen(const URL& url);

  // Makes a tab's view and its delegate object: the view starts loading `url` and becomes the
  // shared web state's view. Both are kept while the tab's view is cached.
  using WebViewFactory = std::function<WebViewContainer::MadeWebView(const URL& url)>;
  // Where the payload comes from at start and goes after every change.
  struct Persistence {
    std::function<WorkspaceStore::Payload()> load;
    std::function<void(const WorkspaceStore::Payload&)> save;
  };

  // The names and titles a user types are cut to this many user-perceived characters.
  static constexpr std::size_t maxNameLength = 80;
  // How long the live URLs of the tab views wait, after the last change, before they are put
  // into the payload and saved.
  static constexpr Duration liveURLPersistDelay = std::chrono::milliseconds(750);

  // The process's controller, made on first use from the saved workspaces, the web-view
  // factory, the shared web state and the main executor. From then on pages that ask for a new
  // window on an in-app host get a new tab here (NewTabRequestHandler).
  static WorkspaceController& shared();
  // The factory of the application's dashboard views (WebViewContainer::makeWebView).
  static WebViewFactory defaultWebViewFactory();
  // WorkspaceStore::load() and WorkspaceStore::save().
  static Persistence defaultPersistence();

  // Loads the payload, repairs its selection (saving when that changed something) and makes
  // the active tab's view, which starts loading and becomes the web state's view.
  WorkspaceController(WebViewFactory factory, Persistence persistence, WebState& webState,
                      Executor& executor);
  ~WorkspaceController();
  WorkspaceController(const WorkspaceController&) = delete;
  WorkspaceController& operator=(const WorkspaceController&) = delete;

  // MARK: Published state

  Published<WorkspaceStore::Payload> payload{{}, this};
  // The "save current as workspace" sheet is shown.
  Published<bool> saveSheetVisible{false, this};
  // The workspace / tab whose rename sheet is shown.
  Published<std::optional<std::string>> renamingWorkspaceId{std::nullopt, this};
  Published<std::optional<std::string>> renamingTabId{std::nullopt, this};
  // The tab shown beside the active tab in the split view.
  Published<std::optional<std::string>> splitTabId{std::nullopt, this};

  // MARK: Selection

  // The workspace named by activeWorkspaceId, else the first one.
  WorkspaceStore::Workspace activeWorkspace() const;
  // The active workspace's tab named by its activeTabId, else its first tab; none without tabs.
  std::optional<WorkspaceStore::Tab> activeTab() const;
  // Points a dangling active workspace id and active tab id at the first workspace and tab;
  // publishes and saves only when that changed something. Run at start.
  void normalizeSelection();
  // Applies `change` to the workspace whose id is exactly activeWorkspaceId (nothing at all
  // happens when there is none), stamps its updatedAt, publishes and saves.
  void mutateActiveWorkspace(const std::function<void(WorkspaceStore::Workspace&)>& change);

  // MARK: Tabs and workspaces

  // Selects a tab of the active workspace; an unknown id keeps the selection but still stamps,
  // publishes and saves. The caller makes the tab's view current (activateActiveTab).
  void selectTab(const std::string& id);
  // Selects a tab as the user does (selectTab), then makes the active tab's view current.
  void activateTab(const std::string& id);
  // The active tab's view becomes the web state's view (made first when needed). Every tab
  // activation ends here: see WebState::setWebView for who else writes the current view.
  void activateActiveTab();
  // Moves a tab just before `before`, or to the end when `before` is not in the workspace.
  void moveTab(const std::string& id, const std::string& before);
  // Moves a tab by `by` places, kept within the list.
  void moveTab(const std::string& id, int by);
  // Renames a workspace (the built-in one too); a blank name changes nothing.
  void renameWorkspace(const std::string& id, const std::string& name);
  // Gives a tab the user's title; a blank one gives the tab its automatic title back.
  void renameTab(const std::string& id, const std::string& name);
  // Copies the active workspace's tabs (at the URLs their pages show, under new ids) into a new
  // workspace named `name`, last in the list, and makes it active. Returns the active
  // workspace's id afterwards; a blank name changes nothing.
  std::string saveCurrentAsWorkspace(const std::string& name);
  // Makes a workspace active and closes the split view; an unknown id changes nothing.
  void switchWorkspace(const std::string& id);
  // Removes a workspace and the views of its tabs; the built-in one stays. When none is left
  // the built-in workspace comes back.
  void deleteWorkspace(const std::string& id);

  // MARK: Tab web views

  // The tab's cached view, made (and loading the tab's URL) on first call. A view made for a
  // tab other than the active one never stays the web state's view.
  std::shared_ptr<WebView> webView(const WorkspaceStore::Tab& tab);
  // The tab's cached view, without making one; none when the tab has no view (never shown,
  // closed, or its workspace deleted).
  std::shared_ptr<WebView> cachedWebView(const std::string& tabId) const;
  // Appends a tab to the active workspace, makes it active and its view current. The title is
  // the automatic one of `url` when none is given. Returns the new tab's id.
  std::string openNewTab(const URL& url, std::optional<std::string> title = std::nullopt,
                         std::optional<std::string> ticker = std::nullopt);
  // Opens the most recently closed tab again, under a new id; none when nothing was closed.
  std::optional<std::string> reopenClosedTab();
  // Closes a tab of the active workspace; false (and nothing changes) for any other id. The
  // last tab is replaced by a fresh "Dashboard" tab.
  bool closeTab(const std::string& id);
  // Shows a tab of the active workspace (not the active tab itself) beside the active tab.
  void openSplit(const std::string& tabId);

  // Gives every tab with that id, unless the user named it, the cleaned page title.
  void updateAutoTitle(const std::string& tabId, const std::optional<std::string>& rawTitle);
  // (Re)starts the delay after which the live URLs are put into the payload.
  void scheduleLiveURLPersist();
  // Puts the live URLs into the payload; publishes and saves only when one differs.
  void persistLiveURLs();

 private:
  // The observers a cached tab view reports through.
  void handleURLChange(const std::string& tabId, const std::optional<URL>& newURL);
  void handleTitleChange(const std::string& tabId, const std::optional<std::string>& newTitle,
                         const std::weak_ptr<WebView>& view);

  void publishAndSave(WorkspaceStore::Payload next);
  // Points the web state at the active tab's view when it has one; the controller's one
  // writer of the current view.
  void publishActiveView();
  // Drops the view, its observers, its live URL and its delegate object, in that order.
  void tearDownTabView(const std::string& tabId);
  // The URL the tab's cached view reports, when it has a view that reports one.
  std::optional<URL> cachedViewURL(const std::string& tabId) const;
  // The cleaned title of the tab view's page, else the automatic title of its URL.
  std::string automaticTitle(const WorkspaceStore::Tab& tab) const;

  WebViewFactory factory_;
  Persistence persistence_;
  WebState& webState_;
  Executor& executor_;

  std::map<std::string, std::shared_ptr<WebView>> webViews_;
  std::map<std::string, std::shared_ptr<WebViewContainer::Coordinator>> coordinators_;
  std::map<std::string, Subscription> urlObservers_;
  std::map<std::string, Subscription> titleObservers_;
  RecentlyClosedTabs recentlyClosed_;
  std::map<std::string, URL> tabLiveURLs_;
  std::optional<Executor::TimerId> urlPersistWork_;
  // Lets queued observer work and the delayed update notice that the controller is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
