#include "Nimbaro/web/ContentView.hpp"

#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceNameSheet.hpp"
#include "Nimbaro/web/WorkspaceSidebar.hpp"
#include "Nimbaro/web/WorkspaceTopBar.hpp"
#include "Nimbaro/web/views/RenderScheduler.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "Nimbaro/web/views/TabWebViewHost.hpp"

namespace nb {

namespace {

constexpr const char* kCss = R"css(
.nb-content, .nb-tab-area, .nb-tab-host { background-color: black; }
separator.nb-shell-divider { background-color: rgba(255,255,255,0.06); min-width: 1px;
  margin: 0; }
paned.nb-split > separator { background-color: rgba(255,255,255,0.10); min-width: 1px; }
)css";

// Where a sheet hangs below the top edge: just under the window's title strip.
constexpr int kSheetTopMargin = 40;

}  // namespace

ContentView::SinglePageFactory ContentView::defaultSinglePageFactory() {
  return [] {
    auto coordinator = WebViewContainer::makeCoordinator();
    auto view = WebViewContainer::makeView(coordinator);
    return WebViewContainer::MadeWebView{std::move(view), std::move(coordinator)};
  };
}

ContentView::ContentView()
    : ContentView(SettingsStore::shared(), WorkspaceController::shared(), WebState::shared(),
                  defaultSinglePageFactory()) {}

ContentView::ContentView(SettingsStore& settings, WorkspaceController& controller,
                         WebState& webState, SinglePageFactory singlePage)
    : settings_(settings),
      controller_(controller),
      webState_(webState),
      singlePageFactory_(std::move(singlePage)),
      model_(controller) {
  views::installStyles(kCss);
  root_.add_css_class("nb-content");
  root_.set_hexpand(true);
  root_.set_vexpand(true);
  content_.add_css_class("nb-content");
  content_.set_hexpand(true);
  content_.set_vexpand(true);
  root_.set_child(content_);

  sheetLayer_.add_css_class("nb-sheet-backdrop");
  sheetLayer_.set_hexpand(true);
  sheetLayer_.set_vexpand(true);
  sheetLayer_.set_visible(false);
  root_.add_overlay(sheetLayer_);

  // A window that shows this content is titled after the current page from the start: the
  // page may have loaded before the window was made (a main window opened again).
  root_.signal_map().connect([this] { webState_.retitleWindows(); });

  auto redraw = [this] { scheduleRender(); };
  subscriptions_.push_back(settings_.objectWillChange.connect(redraw));
  subscriptions_.push_back(controller_.objectWillChange.connect(redraw));
  render();
}

ContentView::~ContentView() {
  subscriptions_.clear();
  if (sheet_) sheetLayer_.remove(*sheet_);
  sheet_.reset();
  clearTabArea();
  if (shell_) content_.remove(*shell_);
  if (singlePageHost_) content_.remove(*singlePageHost_);
}

void ContentView::scheduleRender() {
  renderer_.schedule();
}

void ContentView::renderNow() {
  render();
}

void ContentView::render() {
  if (ContentViewModel::mode(settings_.workspacesEnabled.get()) ==
      ContentViewModel::Mode::workspaceShell) {
    renderShell();
  } else {
    renderSinglePage();
  }
  renderSheet();
}

void ContentView::renderSinglePage() {
  if (shell_) {
    clearTabArea();
    content_.remove(*shell_);
    topBar_.reset();
    sidebar_.reset();
    divider_.reset();
    tabArea_.reset();
    shellRow_.reset();
    shell_.reset();
  }
  if (singlePageHost_) return;
  // The single-page view makes its own view of the dashboard, which becomes the current one.
  singlePage_ = singlePageFactory_();
  singlePageHost_ = std::make_unique<TabWebViewHost>(singlePage_->webView);
  content_.append(*singlePageHost_);
  shownSinglePage_ = true;
}

void ContentView::renderShell() {
  if (singlePageHost_) {
    content_.remove(*singlePageHost_);
    singlePageHost_.reset();
    singlePage_.reset();
  }
  if (shownSinglePage_) {
    // The single page's view was the current one and is gone now: menu commands, deep links
    // and the page scripts go to the active tab's page again.
    shownSinglePage_ = false;
    controller_.activateActiveTab();
  }

  if (!shell_) {
    shell_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
    shell_->set_hexpand(true);
    shell_->set_vexpand(true);
    shellRow_ = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    shellRow_->set_hexpand(true);
    shellRow_->set_vexpand(true);
    tabArea_ = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    tabArea_->add_css_class("nb-tab-area");
    tabArea_->set_hexpand(true);
    tabArea_->set_vexpand(true);
    shellRow_->append(*tabArea_);
    shell_->append(*shellRow_);
    content_.append(*shell_);
  }

  const ContentViewModel::ShellLayout layout =
      ContentViewModel::shellLayout(settings_.tabBarStyle.get());

  if (layout.topBarInset) {
    if (!topBar_ || topBar_->topInset() != *layout.topBarInset) {
      if (topBar_) shell_->remove(*topBar_);
      topBar_ =
          std::make_unique<WorkspaceTopBar>(controller_, settings_, webState_, *layout.topBarInset);
      shell_->prepend(*topBar_);
    }
  } else if (topBar_) {
    shell_->remove(*topBar_);
    topBar_.reset();
  }

  if (layout.sidebarInset) {
    if (!sidebar_ || sidebar_->topInset() != *layout.sidebarInset) {
      if (sidebar_) shellRow_->remove(*sidebar_);
      sidebar_ = std::make_unique<WorkspaceSidebar>(controller_, settings_, webState_,
                                                    *layout.sidebarInset);
      shellRow_->prepend(*sidebar_);
    }
  } else if (sidebar_) {
    shellRow_->remove(*sidebar_);
    sidebar_.reset();
  }

  if (layout.divider && sidebar_) {
    if (!divider_) {
      divider_ = std::make_unique<Gtk::Separator>(Gtk::Orientation::VERTICAL);
      divider_->add_css_class("nb-shell-divider");
    }
    if (divider_->get_parent() != shellRow_.get()) {
      shellRow_->insert_child_after(*divider_, *sidebar_);
    } else {
      shellRow_->reorder_child_after(*divider_, *sidebar_);
    }
  } else if (divider_) {
    shellRow_->remove(*divider_);
    divider_.reset();
  }

  renderTabArea();
}

void ContentView::renderTabArea() {
  const ContentViewModel::TabArea area = ContentViewModel::tabArea(controller_);
  std::vector<std::string> keys = area.hostKeys();
  pruneParked();
  // Same keys, same hosts: nothing to do, and no page is touched.
  if (keys == hostKeys_) return;

  clearTabArea(true);
  hostKeys_ = std::move(keys);
  switch (area.kind) {
    case ContentViewModel::TabArea::Kind::empty:
      break;
    case ContentViewModel::TabArea::Kind::single:
      showSingle(area.active->id, controller_.webView(*area.active));
      break;
    case ContentViewModel::TabArea::Kind::split: {
      hosts_.push_back(std::make_unique<TabWebViewHost>(controller_.webView(*area.active)));
      hosts_.push_back(std::make_unique<TabWebViewHost>(controller_.webView(*area.split)));
      split_ = std::make_unique<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
      split_->add_css_class("nb-split");
      split_->set_hexpand(true);
      split_->set_vexpand(true);
      split_->set_wide_handle(false);
      split_->set_resize_start_child(true);
      split_->set_resize_end_child(true);
      split_->set_shrink_start_child(true);
      split_->set_shrink_end_child(true);
      split_->set_start_child(*hosts_[0]);
      split_->set_end_child(*hosts_[1]);
      tabArea_->append(*split_);
      // The two panes took their pages from parked hosts, if any.
      pruneParked();
      break;
    }
  }
}

TabWebViewHost& ContentView::showSingle(const std::string& tabId, std::shared_ptr<WebView> view) {
  if (auto parked = parked_.find(tabId); parked != parked_.end()) {
    std::unique_ptr<TabWebViewHost> host = std::move(parked->second);
    parked_.erase(parked);
    if (host->webView() == view && host->holdsWidget()) {
      host->set_visible(true);
      hosts_.push_back(std::move(host));
      return *hosts_.back();
    }
    if (host->get_parent() == tabArea_.get()) tabArea_->remove(*host);
  }
  hosts_.push_back(std::make_unique<TabWebViewHost>(std::move(view)));
  tabArea_->append(*hosts_.back());
  return *hosts_.back();
}

void ContentView::pruneParked() {
  for (auto it = parked_.begin(); it != parked_.end();) {
    TabWebViewHost& host = *it->second;
    if (host.holdsWidget() && host.webView() == controller_.cachedWebView(it->first)) {
      ++it;
      continue;
    }
    if (tabArea_ && host.get_parent() == tabArea_.get()) tabArea_->remove(host);
    it = parked_.erase(it);
  }
}

void ContentView::clearTabArea(bool park) {
  if (split_) {
    gtk_paned_set_start_child(split_->gobj(), nullptr);
    gtk_paned_set_end_child(split_->gobj(), nullptr);
    if (tabArea_) tabArea_->remove(*split_);
    split_.reset();
  } else if (tabArea_) {
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
      std::unique_ptr<TabWebViewHost>& host = hosts_[i];
      if (host->get_parent() != tabArea_.get()) continue;
      // A closed tab's host goes at once, and its page with it.
      if (park && hostKeys_.size() == 1 && host->holdsWidget() &&
          host->webView() == controller_.cachedWebView(hostKeys_[i])) {
        host->set_visible(false);
        std::unique_ptr<TabWebViewHost>& slot = parked_[hostKeys_[i]];
        if (slot && slot->get_parent() == tabArea_.get()) tabArea_->remove(*slot);
        slot = std::move(host);
        continue;
      }
      tabArea_->remove(*host);
    }
  }
  hosts_.clear();
  hostKeys_.clear();
  if (park) return;
  for (auto& [tabId, host] : parked_) {
    if (tabArea_ && host->get_parent() == tabArea_.get()) tabArea_->remove(*host);
  }
  parked_.clear();
}

void ContentView::renderSheet() {
  const std::optional<ContentViewModel::Presentation> wanted = model_.firstRequestedPresentation();
  if (wanted == presented_) return;

  if (sheet_) {
    sheetLayer_.remove(*sheet_);
    sheet_.reset();
  }
  presented_ = wanted;
  if (!wanted) {
    sheetLayer_.set_visible(false);
    return;
  }

  // Every presentation starts from its own text: empty, or the current name or title.
  model_.willPresent(*wanted);
  const ContentViewModel::Presentation presentation = *wanted;
  const ContentViewModel::Sheet kind = presentation.sheet;

  WorkspaceNameSheet::Actions actions;
  actions.textChanged = [this, kind](const std::string& text) {
    model_.text(kind) = text;
    if (sheet_) sheet_->setPrimaryEnabled(model_.isPrimaryEnabled(kind));
  };
  actions.cancel = [this, kind] { model_.dismiss(kind); };
  actions.primary = [this, presentation] {
    if (model_.isPrimaryEnabled(presentation.sheet)) model_.commitPrimary(presentation);
  };
  actions.reset = [this, presentation] { model_.resetTabTitle(presentation.id); };

  sheet_ = std::make_unique<WorkspaceNameSheet>(ContentViewModel::spec(kind), model_.text(kind),
                                                std::move(actions));
  sheet_->setPrimaryEnabled(model_.isPrimaryEnabled(kind));
  sheet_->set_margin_top(kSheetTopMargin);
  sheetLayer_.append(*sheet_);
  sheetLayer_.set_visible(true);
  sheet_->focusField();
}

bool ContentView::showsDivider() const {
  return divider_ && divider_->get_parent() == shellRow_.get();
}

std::vector<TabWebViewHost*> ContentView::tabHosts() const {
  std::vector<TabWebViewHost*> hosts;
  for (const auto& host : hosts_) hosts.push_back(host.get());
  return hosts;
}

}  // namespace nb
