#include "Nimbaro/web/ContentView.hpp"

#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/TabBarModel.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceNameSheet.hpp"
#include "Nimbaro/web/WorkspaceSidebar.hpp"
#include "Nimbaro/web/WorkspaceTopBar.hpp"
#include "Nimbaro/web/views/RenderScheduler.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "Nimbaro/web/views/TabItemView.hpp"
#include "Nimbaro/web/views/TabWebViewHost.hpp"
#include "platform/ui/AccessibleText.hpp"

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

  // The keys go on the window, which sees them also while no widget has the focus (a window
  // just opened); the capture phase puts them before the focused widget, the page included.
  keys_ = Gtk::EventControllerKey::create();
  keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys_->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return pressKey(keyval, state); },
      false);
  root_.signal_map().connect([this] { attachKeys(); });

  auto redraw = [this] { scheduleRender(); };
  subscriptions_.push_back(settings_.objectWillChange.connect(redraw));
  subscriptions_.push_back(controller_.objectWillChange.connect(redraw));
  render();
}

ContentView::~ContentView() {
  attachKeysTo(nullptr);
  rememberFocus(nullptr);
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

  // A page that had the keyboard hands it to the page shown in its place (a tab switched from
  // the keyboard), not to whatever GTK finds next.
  Gtk::Widget* focus = focusedWidget();
  const bool pageHadFocus = focus && tabArea_ && focus->is_ancestor(*tabArea_);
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
      // Its handle takes the focus, to move the divider with the keys.
      AccessibleText::name(*split_, "Split View");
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
  if (pageHadFocus && !hosts_.empty()) hosts_.front()->focusPage();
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
    // Back to where the keyboard was, when that is still on screen.
    GtkWidget* before = focusBeforeSheet_;
    rememberFocus(nullptr);
    if (before && gtk_widget_get_mapped(before) &&
        gtk_widget_is_ancestor(before, GTK_WIDGET(root_.gobj()))) {
      gtk_widget_grab_focus(before);
    }
    return;
  }
  if (!focusBeforeSheet_) {
    Gtk::Widget* focus = focusedWidget();
    // A sheet chosen from a menu: the keyboard goes back to what the menu belongs to.
    for (Gtk::Widget* w = focus; w; w = w->get_parent()) {
      if (dynamic_cast<Gtk::Popover*>(w)) focus = w->get_parent();
    }
    if (focus && focus->is_ancestor(root_)) rememberFocus(focus);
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

void ContentView::attachKeys() {
  attachKeysTo(dynamic_cast<Gtk::Window*>(root_.get_root()));
}

void ContentView::attachKeysTo(Gtk::Window* window) {
  GtkWidget* target = window ? GTK_WIDGET(window->gobj()) : nullptr;
  if (target == keysWindow_) return;
  if (keysWindow_) {
    gtk_widget_remove_controller(keysWindow_, GTK_EVENT_CONTROLLER(keys_->gobj()));
    g_object_remove_weak_pointer(G_OBJECT(keysWindow_), reinterpret_cast<gpointer*>(&keysWindow_));
    keysWindow_ = nullptr;
  }
  if (!target) return;
  // GTK takes the controller's reference: keep one of our own for moving it.
  window->add_controller(keys_);
  keysWindow_ = target;
  g_object_add_weak_pointer(G_OBJECT(keysWindow_), reinterpret_cast<gpointer*>(&keysWindow_));
}

void ContentView::rememberFocus(Gtk::Widget* widget) {
  if (focusBeforeSheet_) {
    g_object_remove_weak_pointer(G_OBJECT(focusBeforeSheet_),
                                 reinterpret_cast<gpointer*>(&focusBeforeSheet_));
    focusBeforeSheet_ = nullptr;
  }
  if (!widget) return;
  focusBeforeSheet_ = GTK_WIDGET(widget->gobj());
  g_object_add_weak_pointer(G_OBJECT(focusBeforeSheet_),
                            reinterpret_cast<gpointer*>(&focusBeforeSheet_));
}

Gtk::Widget* ContentView::focusedWidget() const {
  auto* window = dynamic_cast<const Gtk::Window*>(root_.get_root());
  if (!window) return nullptr;
  // The window may still name as its focus a widget of ours whose C++ side is gone (a tab row
  // dropped at a render, its GTK object not yet finalized): wrapping it again would make a
  // second wrapper of a dead object. The nearest widget that still has its wrapper stands for
  // it, as do the toolkit's inner widgets (an entry's text) for their owner.
  for (GtkWidget* w = gtk_root_get_focus(GTK_ROOT(const_cast<GtkWindow*>(window->gobj()))); w;
       w = gtk_widget_get_parent(w)) {
    if (Glib::ObjectBase* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(w))) {
      return dynamic_cast<Gtk::Widget*>(wrapper);
    }
  }
  return nullptr;
}

bool ContentView::pressKey(guint keyval, Gdk::ModifierType state) {
  const auto modifiers = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                                  Gdk::ModifierType::ALT_MASK);
  const bool pageUp = keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_KP_Page_Up;
  const bool pageDown = keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_KP_Page_Down;
  if (keyval == GDK_KEY_F6 &&
      (modifiers == Gdk::ModifierType{} || modifiers == Gdk::ModifierType::SHIFT_MASK)) {
    if (sheet_) return false;
    return cycleFocus(modifiers == Gdk::ModifierType{});
  }
  if (!pageUp && !pageDown) return false;
  // The tab keys belong to the shell; a sheet keeps the keyboard while it is open.
  if (!shell_ || sheet_) return false;
  const int offset = pageUp ? -1 : +1;
  const TabBarModel bars(controller_, settings_, webState_);
  Gtk::Widget* focus = focusedWidget();
  views::TabItemView* focusedItem = nullptr;
  for (Gtk::Widget* w = focus; w && !focusedItem; w = w->get_parent()) {
    focusedItem = dynamic_cast<views::TabItemView*>(w);
  }
  if (modifiers == Gdk::ModifierType::CONTROL_MASK) {
    bars.activateNeighbourTab(offset);
    // The focus on a tab follows the tab that became active, as in a notebook's tabs.
    if (focusedItem) {
      if (topBar_ && focusedItem->is_ancestor(*topBar_)) {
        topBar_->focusActiveTab();
      } else if (sidebar_ && focusedItem->is_ancestor(*sidebar_)) {
        sidebar_->focusActiveTab();
      }
    }
    return true;
  }
  if (modifiers == (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK)) {
    if (focusedItem) {
      bars.moveTab(focusedItem->tab(), offset);
    } else {
      bars.moveActiveTab(offset);
    }
    return true;
  }
  return false;
}

std::vector<Gtk::Widget*> ContentView::focusRegions() const {
  std::vector<Gtk::Widget*> regions;
  if (topBar_) regions.push_back(topBar_.get());
  if (sidebar_) regions.push_back(sidebar_.get());
  if (singlePageHost_) regions.push_back(singlePageHost_.get());
  for (const auto& host : hosts_) regions.push_back(host.get());
  return regions;
}

bool ContentView::focusRegion(Gtk::Widget& region) {
  if (&region == topBar_.get()) {
    return topBar_->focusActiveTab() || topBar_->child_focus(Gtk::DirectionType::TAB_FORWARD);
  }
  if (&region == sidebar_.get()) {
    return sidebar_->focusActiveTab() || sidebar_->child_focus(Gtk::DirectionType::TAB_FORWARD);
  }
  if (auto* host = dynamic_cast<TabWebViewHost*>(&region)) return host->focusPage();
  return false;
}

bool ContentView::cycleFocus(bool forward) {
  const std::vector<Gtk::Widget*> regions = focusRegions();
  if (regions.empty()) return false;
  const auto count = static_cast<long>(regions.size());
  long current = -1;
  if (Gtk::Widget* focus = focusedWidget()) {
    for (long i = 0; i < count; ++i) {
      if (focus == regions[static_cast<std::size_t>(i)] ||
          focus->is_ancestor(*regions[static_cast<std::size_t>(i)])) {
        current = i;
        break;
      }
    }
  }
  // From outside every part, forward starts at the first and backward at the last.
  long next = current < 0 ? (forward ? 0 : count - 1) : current + (forward ? 1 : -1);
  for (long tried = 0; tried < count; ++tried) {
    next = (next % count + count) % count;
    if (focusRegion(*regions[static_cast<std::size_t>(next)])) return true;
    next += forward ? 1 : -1;
  }
  return true;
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
