/*
 * Builds the workspace sidebar column: a menu button naming the active workspace, a divider, and a
 * scrolled list of tab rows ahead of a New Tab button. Actions go to the `TabBarModel` held in
 * `model_`, which is built from the controller, the settings store and the web state. Changes
 * published by the controller or the settings store schedule a render through `renderer_`.
 * `render` reads the active workspace from the controller, sets the header's text and accessible
 * name, and passes the workspace to the strip `rows_` together with a factory that creates a
 * `TabRow` for a tab. Row hover reaches `rows_` through `pointerEnteredRow` and `pointerLeftRow`,
 * while the header and New Tab hover live in two flags.
 */
#include "Nimbaro/web/WorkspaceSidebar.hpp"

#include <algorithm>
#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/NewTabControl.hpp"
#include "Nimbaro/web/TabBarMenuView.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/views/RenderScheduler.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "Nimbaro/web/views/TabItemStrip.hpp"
#include "platform/ui/AccessibleText.hpp"

namespace nb {

using Tab = WorkspaceStore::Tab;

namespace {

// Accent #EA580C solid for the active row, at 18 % under the pointer.
constexpr const char* kCss = R"css(
.nb-sidebar { background-color: black; }
.nb-sidebar-header { background-color: black; padding: 0 10px 10px 10px; }
menubutton.nb-sidebar-header-button > button,
menubutton.nb-sidebar-header-button > button:hover,
menubutton.nb-sidebar-header-button > button:active,
menubutton.nb-sidebar-header-button > button:checked {
  padding: 6px 8px; border-radius: 7px; background-color: black; background-image: none;
  box-shadow: none; border: none; min-height: 0; color: white; }
menubutton.nb-sidebar-header-button.nb-hover > button,
menubutton.nb-sidebar-header-button.nb-hover > button:hover,
menubutton.nb-sidebar-header-button.nb-hover > button:checked {
  background-color: rgba(234,88,12,0.18); }
.nb-sidebar-caption { font-size: 7.5pt; font-weight: 600; color: rgba(255,255,255,0.45); }
.nb-sidebar-workspace { font-size: 10.5pt; font-weight: 600; color: white; }
.nb-sidebar-chevron { color: rgba(255,255,255,0.55); }
separator.nb-sidebar-divider { background-color: rgba(255,255,255,0.08); min-height: 1px;
  margin: 0; }
.nb-sidebar-list { background-color: black; }
.nb-sidebar-row { padding: 7px 8px; border-radius: 7px; background-color: transparent; }
.nb-sidebar-row.nb-hover { background-color: rgba(234,88,12,0.18); }
.nb-sidebar-row.nb-active { background-color: rgb(234,88,12); }
.nb-sidebar-row:focus-visible { outline-style: solid; outline-width: 2px; outline-offset: -2px;
  outline-color: rgba(255,255,255,0.85); }
.nb-sidebar-row .nb-tab-icon { color: rgba(255,255,255,0.55); }
.nb-sidebar-row.nb-active .nb-tab-icon { color: white; }
.nb-sidebar-row .nb-tab-title { font-size: 9.75pt; color: rgba(255,255,255,0.78); }
.nb-sidebar-row.nb-active .nb-tab-title { font-weight: 600; color: white; }
button.nb-sidebar-close, button.nb-sidebar-close:hover, button.nb-sidebar-close:active {
  min-width: 16px; min-height: 16px; padding: 0; margin: 0; border-radius: 4px; border: none;
  box-shadow: none; background-image: none; background-color: transparent;
  color: rgba(255,255,255,0.55); }
.nb-sidebar-row.nb-hover button.nb-sidebar-close { background-color: rgba(255,255,255,0.08); }
.nb-sidebar-row.nb-active button.nb-sidebar-close {
  background-color: rgba(255,255,255,0.18); color: rgba(255,255,255,0.9); }
button.nb-sidebar-newtab, button.nb-sidebar-newtab:hover, button.nb-sidebar-newtab:active {
  padding: 7px 10px; border-radius: 6px; border: none; box-shadow: none; min-height: 0;
  background-image: none; background-color: transparent; color: rgba(255,255,255,0.55); }
button.nb-sidebar-newtab.nb-hover, button.nb-sidebar-newtab.nb-hover:hover {
  background-color: rgba(234,88,12,0.18); color: rgba(255,255,255,0.95); }
.nb-sidebar-newtab .nb-newtab-text { font-size: 9pt; font-weight: 500; }
.nb-sidebar-newtab .nb-shortcut { font-size: 7.5pt; color: rgba(255,255,255,0.35); }
)css";

// Bar, row class, close button class, spacing, tab symbol size, close symbol size.
constexpr views::TabItemView::Look kRowLook{
    TabBarModel::Bar::sidebar, "nb-sidebar-row", "nb-sidebar-close", 8, 11, 9};

}  // namespace

// MARK: - Sidebar

WorkspaceSidebar::WorkspaceSidebar(WorkspaceController& controller, double topInset)
    : WorkspaceSidebar(controller, SettingsStore::shared(), WebState::shared(), topInset) {}

// Member order matters here. `rows_` is initialised from `list_`, `newTab_` and `model_`, all
// declared before it, and `renderer_` is declared last, after the widgets its `render` touches.
WorkspaceSidebar::WorkspaceSidebar(WorkspaceController& controller, SettingsStore& settings,
                                   WebState& webState, double topInset)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      model_(controller, settings, webState),
      topInset_(topInset) {
  views::installStyles(kCss);
  add_css_class("nb-sidebar");
  // The column asks for exactly 220 wide and does not grow horizontally, though it fills the
  // height.
  set_size_request(width, -1);
  set_hexpand(false);
  set_vexpand(true);

  buildHeader();
  append(header_);

  divider_.add_css_class("nb-sidebar-divider");
  append(divider_);

  list_.add_css_class("nb-sidebar-list");
  AccessibleText::role(list_, Gtk::Accessible::Role::TAB_LIST);
  AccessibleText::name(list_, "Tabs");
  list_.set_margin_start(6);
  list_.set_margin_end(6);
  list_.set_margin_top(8);
  list_.set_margin_bottom(8);
  buildNewTabRow();
  list_.append(newTab_);
  // Rows never scroll sideways, since the column width is fixed. Turning overlay scrolling off
  // gives the vertical scrollbar its own space instead of drawing it over the rows' close buttons.
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_overlay_scrolling(false);
  scroller_.set_vexpand(true);
  scroller_.set_child(list_);
  AccessibleText::name(scroller_, "Tabs");
  append(scroller_);

  // Published changes only schedule a render; they never draw during the publisher's own update.
  auto redraw = [this] { scheduleRender(); };
  subscriptions_.push_back(controller.objectWillChange.connect(redraw));
  subscriptions_.push_back(settings.objectWillChange.connect(redraw));
  // The first render runs at once, so the sidebar has its header text and rows before it is first
  // shown.
  render();
}

WorkspaceSidebar::~WorkspaceSidebar() {
  // The explicit clears run before any member is destroyed. The redraw subscriptions are therefore
  // dropped before `renderer_` goes, whereas reverse-order member destruction would destroy
  // `renderer_` first. The rows are then dropped while `list_` and `newTab_` still exist.
  subscriptions_.clear();
  rows_.clear();
}

void WorkspaceSidebar::buildHeader() {
  header_.add_css_class("nb-sidebar-header");

  workspaceCaption_.set_text("WORKSPACE");
  workspaceCaption_.add_css_class("nb-sidebar-caption");
  workspaceCaption_.set_xalign(0);
  headerLabel_.append(workspaceCaption_);

  workspaceName_.add_css_class("nb-sidebar-workspace");
  workspaceName_.set_xalign(0);
  workspaceName_.set_hexpand(true);
  // The name is kept to one line with a trailing ellipsis.
  workspaceName_.set_single_line_mode(true);
  workspaceName_.set_ellipsize(Pango::EllipsizeMode::END);
  // A long name is cut inside the column instead of asking for more width: the column stays
  // `width` wide and the page keeps the rest.
  workspaceName_.set_max_width_chars(1);
  views::setSymbol(chevron_, "chevron.down", 9);
  chevron_.add_css_class("nb-sidebar-chevron");
  nameRow_.append(workspaceName_);
  nameRow_.append(chevron_);
  headerLabel_.append(nameRow_);

  headerButton_.add_css_class("nb-sidebar-header-button");
  headerButton_.set_has_frame(false);
  // The menu button's own arrow is hidden; `chevron_` stands in for it next to the name.
  headerButton_.set_always_show_arrow(false);
  headerLabel_.set_hexpand(true);
  headerLabel_.set_halign(Gtk::Align::FILL);
  headerButton_.set_child(headerLabel_);
  // The chevron is marked decorative, so assistive technology hears only the workspace name set in
  // `render`.
  AccessibleText::decorative(chevron_);
  // The button centres what holds its label; the header's label spans the whole width.
  for (Gtk::Widget* holder = headerLabel_.get_parent(); holder && holder != &headerButton_;
       holder = holder->get_parent()) {
    holder->set_halign(Gtk::Align::FILL);
    holder->set_hexpand(true);
  }
  // The inset is truncated to whole pixels, e.g. 28.6 becomes a top margin of 28.
  headerButton_.set_margin_top(static_cast<int>(topInset_));
  headerButton_.set_hexpand(true);
  // The menu is built when it opens, from the state at that moment.
  headerButton_.set_create_popup_func([this] {
    // `workspaceMenu` is asked for the sidebar bar's menu each time the popup is created, so the
    // menu reflects the workspaces and tabs at that moment.
    TabBarMenuView::installOn(headerButton_, model_.workspaceMenu(TabBarModel::Bar::sidebar));
  });

  // `headerHovered_` is the state handed to `trackHover` for this button. The stylesheet's
  // `.nb-hover` rules give the hovered header its accent fill.
  views::trackHover(headerButton_, headerHovered_);
  header_.append(headerButton_);
}

void WorkspaceSidebar::buildNewTabRow() {
  newTab_.add_css_class("nb-sidebar-newtab");
  newTab_.set_has_frame(false);
  newTab_.set_tooltip_text(NewTabControl::tooltip());
  newTab_.set_hexpand(true);

  // The managed children are owned by `newTabLabel_` once appended, so they need no members of
  // their own.
  auto* plus = Gtk::make_managed<Gtk::Image>();
  views::setSymbol(*plus, "plus", 10);
  auto* text = Gtk::make_managed<Gtk::Label>("New Tab");
  text->add_css_class("nb-newtab-text");
  // This spacer pushes the shortcut text to the row's right edge.
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  auto* shortcut = Gtk::make_managed<Gtk::Label>(NewTabControl::shortcutText());
  shortcut->add_css_class("nb-shortcut");
  newTabLabel_.append(*plus);
  newTabLabel_.append(*text);
  newTabLabel_.append(*spacer);
  newTabLabel_.append(*shortcut);
  newTab_.set_child(newTabLabel_);
  // The accessible name comes from the visible "New Tab" label. The description adds the control's
  // title and its shortcut, which the decorative plus icon does not contribute.
  AccessibleText::labelledBy(newTab_, *text);
  AccessibleText::describe(newTab_, NewTabControl::title(), NewTabControl::shortcutText());
  AccessibleText::decorative(*plus);

  // The click only asks the model; the new row appears when the controller publishes the change
  // and the scheduled render runs.
  newTab_.signal_clicked().connect([this] { model_.newTab(); });
  views::trackHover(newTab_, newTabHovered_);
}

void WorkspaceSidebar::scheduleRender() {
  renderer_.schedule();
}

void WorkspaceSidebar::renderNow() {
  render();
}

bool WorkspaceSidebar::focusActiveTab() {
  // The render runs first so the rows match the current workspace. A render still pending could
  // otherwise leave the active tab's row missing or stale when focus is requested.
  render();
  return rows_.focusActive(model_.controller().activeWorkspace());
}

void WorkspaceSidebar::render() {
  // The workspace is copied, so the header and rows in this render all come from one consistent
  // state.
  const WorkspaceStore::Workspace workspace = model_.controller().activeWorkspace();
  workspaceName_.set_text(workspace.name);
  AccessibleText::name(headerButton_, workspace.name);

  // The factory is called for the tabs `rows_` needs to create, with each row keeping a reference
  // back to this sidebar.
  rows_.show(workspace, [this](const Tab& tab) { return std::make_unique<TabRow>(*this, tab); });
}

WorkspaceSidebar::TabRow* WorkspaceSidebar::row(const std::string& tabId) const {
  return rows_.find(tabId);
}

std::vector<std::string> WorkspaceSidebar::rowOrder() const {
  return rows_.order();
}

Gtk::Widget& WorkspaceSidebar::newTabRow() {
  return newTab_;
}

void WorkspaceSidebar::pointerEnteredRow(const std::string& tabId) {
  // The strip gets the current workspace along with the tab id, so hover is judged against the
  // tabs actually shown.
  rows_.pointerEntered(tabId, model_.controller().activeWorkspace());
}

void WorkspaceSidebar::pointerLeftRow(const std::string& tabId) {
  rows_.pointerLeft(tabId, model_.controller().activeWorkspace());
}

// MARK: - Row

WorkspaceSidebar::TabRow::TabRow(WorkspaceSidebar& owner, const Tab& tab)
    : Glib::ObjectBase("NbSidebarTab"),
      views::TabItemView(
          owner.model_, tab, std::make_unique<Gtk::Label>(), kRowLook,
          [&owner](const std::string& id) { owner.pointerEnteredRow(id); },
          [&owner](const std::string& id) { owner.pointerLeftRow(id); }) {
  set_hexpand(true);
  // A fixed 14-pixel icon slot keeps titles aligned across rows whose symbols differ in width.
  icon().set_size_request(14, -1);

  Gtk::Label& label = title();
  label.set_xalign(0);
  label.set_hexpand(true);
  label.set_single_line_mode(true);
  label.set_ellipsize(Pango::EllipsizeMode::END);
  label.set_max_width_chars(1);  // cut inside the column, as the workspace name
  // The end margin keeps the ellipsised title clear of the close button.
  label.set_margin_end(4);
}

}  // namespace nb
