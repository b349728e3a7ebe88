#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/ContentViewModel.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/views/RenderScheduler.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/ui/View.hpp"

namespace nb {

class SettingsStore;
class TabWebViewHost;
class WebState;
class WorkspaceController;
class WorkspaceNameSheet;
class WorkspaceSidebar;
class WorkspaceTopBar;

// The root view of the main window. With workspaces off it is the single-page dashboard; with
// workspaces on, the shell: the tab bars of the current tab-bar style around the tab area,
// which shows the active tab's page (or two pages side by side in the split view). It also
// presents the shell's three sheets, each exactly while the controller's property says so.
//
// It reaches under the window's title strip on a black background. Besides the texts of its
// sheets it keeps no state: it follows the settings store and the workspace controller, and
// showing a tab never creates, reloads or reconfigures a page — the tab's cached view is shown
// again where it was kept hidden, or moved into place.
class ContentView final : public View {
 public:
  // Makes the single-page dashboard's view when workspaces are off.
  using SinglePageFactory = std::function<WebViewContainer::MadeWebView()>;

  // On the shared settings store, workspace controller and web state. Taking the controller
  // creates it on first use, with the active tab's view.
  ContentView();
  ContentView(SettingsStore& settings, WorkspaceController& controller, WebState& webState,
              SinglePageFactory singlePage);
  ~ContentView() override;

  Gtk::Widget& widget() override { return root_; }

  // The service's dashboard page in a view of its own (WebViewContainer's single-page view).
  static SinglePageFactory defaultSinglePageFactory();

  // Applies pending changes of the models now instead of at the next turn of the main loop.
  void renderNow();

  // For tests under a display: what is shown now.
  ContentViewModel& model() { return model_; }
  WorkspaceTopBar* topBar() const { return topBar_.get(); }
  WorkspaceSidebar* sidebar() const { return sidebar_.get(); }
  bool showsDivider() const;
  bool showsSinglePage() const { return singlePageHost_ != nullptr; }
  std::vector<TabWebViewHost*> tabHosts() const;
  const std::vector<std::string>& tabHostKeys() const { return hostKeys_; }
  Gtk::Paned* splitView() const { return split_.get(); }
  WorkspaceNameSheet* sheet() const { return sheet_.get(); }
  const std::optional<ContentViewModel::Presentation>& presentedSheet() const { return presented_; }

  // The window's keys for its tabs and its parts, seen before the focused widget (a page
  // included) sees them: Ctrl+Page Up/Down switch tabs, Shift+Ctrl+Page Up/Down move the
  // focused tab (or the active one), F6 and Shift+F6 move the focus between the bars and the
  // page as GNOME's browser does. True when the key was used.
  bool pressKey(guint keyval, Gdk::ModifierType state);

 private:
  void scheduleRender();
  void render();
  void renderSinglePage();
  void renderShell();
  void renderTabArea();
  void renderSheet();
  // Takes the hosts out of the tab area; with `park`, the single view's host stays hidden in
  // it (the tab's page is kept in the window), else the parked hosts go too.
  void clearTabArea(bool park = false);
  // Shows the active tab's parked host again, or makes a host for it.
  TabWebViewHost& showSingle(const std::string& tabId, std::shared_ptr<WebView> view);
  // Drops parked hosts whose tab has no view any more (or another one), or that gave their
  // page to another host.
  void pruneParked();
  // The parts F6 goes through, in order: the top bar, the sidebar, then each page shown.
  std::vector<Gtk::Widget*> focusRegions() const;
  bool focusRegion(Gtk::Widget& region);
  bool cycleFocus(bool forward);
  Gtk::Widget* focusedWidget() const;

  SettingsStore& settings_;
  WorkspaceController& controller_;
  WebState& webState_;
  SinglePageFactory singlePageFactory_;
  ContentViewModel model_;

  Gtk::Overlay root_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL};

  // Single page.
  std::optional<WebViewContainer::MadeWebView> singlePage_;
  std::unique_ptr<TabWebViewHost> singlePageHost_;
  bool shownSinglePage_ = false;

  // Shell.
  std::unique_ptr<Gtk::Box> shell_;
  std::unique_ptr<Gtk::Box> shellRow_;
  std::unique_ptr<WorkspaceTopBar> topBar_;
  std::unique_ptr<WorkspaceSidebar> sidebar_;
  std::unique_ptr<Gtk::Separator> divider_;
  std::unique_ptr<Gtk::Box> tabArea_;
  std::vector<std::string> hostKeys_;
  std::vector<std::unique_ptr<TabWebViewHost>> hosts_;
  // The hosts of tabs shown before and not now, by tab id: hidden in the tab area, their
  // pages still in the window. A page taken out of the window and put back later is set up
  // again by the engine, which keeps what it had (about 20 MB of the page's web process at
  // each tab switch with accelerated drawing); a hidden one keeps its place like a
  // notebook's page. Dropped as soon as the controller lets the tab's view go.
  std::map<std::string, std::unique_ptr<TabWebViewHost>> parked_;
  std::unique_ptr<Gtk::Paned> split_;

  // Sheets.
  Gtk::Box sheetLayer_{Gtk::Orientation::VERTICAL};
  std::unique_ptr<WorkspaceNameSheet> sheet_;
  // Where the keyboard was before a sheet opened; it goes back there when the sheet closes.
  // A weak pointer: GTK clears it when that widget goes.
  GtkWidget* focusBeforeSheet_ = nullptr;
  void rememberFocus(Gtk::Widget* widget);

  // The keys of pressKey(), on the window that shows the content (a weak pointer to it).
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  GtkWidget* keysWindow_ = nullptr;
  void attachKeys();
  void attachKeysTo(Gtk::Window* window);
  std::optional<ContentViewModel::Presentation> presented_;

  std::vector<Subscription> subscriptions_;
  views::RenderScheduler renderer_{[this] { render(); }};
};

}  // namespace nb
