/*
 * Builds and redraws the top tab bar: the constructor stacks an optional band above a row holding
 * the sidebar toggle, the workspace picker and a horizontally scrolled strip with the tab pills
 * and the "+" button, then draws once. After that, announcements from the controller or settings
 * store only schedule a render through the RenderScheduler. On a later main-loop turn, render()
 * rereads the tab bar style and the active workspace from the TabBarModel. render() passes that
 * workspace and a TabItem factory to the TabItemStrip, which keeps the pills and their hover
 * state. The scroll arrows follow the strip's horizontal adjustment and are updated from one idle
 * callback at a time.
 */
#include "Nimbaro/web/WorkspaceTopBar.hpp"

#include <algorithm>
#include <utility>

#include "Nimbaro/base/CommandShortcuts.hpp"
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

// Accent #EA580C solid for the active pill, at 18 % under the pointer; idle pills are black.
constexpr const char* kCss = R"css(
.nb-topbar { background-color: black; box-shadow: inset 0 -1px rgba(255,255,255,0.06); }
.nb-topbar-band { background-color: black; }
button.nb-topbar-toggle, button.nb-topbar-toggle:hover, button.nb-topbar-toggle:active {
  min-width: 28px; min-height: 22px; padding: 0; margin: 0; border-radius: 5px; border: none;
  box-shadow: none; background-image: none; background-color: black;
  color: rgba(255,255,255,0.75); }
button.nb-topbar-toggle.nb-hover, button.nb-topbar-toggle.nb-hover:hover {
  background-color: rgba(234,88,12,0.18); color: white; }
menubutton.nb-topbar-picker > button, menubutton.nb-topbar-picker > button:hover,
menubutton.nb-topbar-picker > button:active, menubutton.nb-topbar-picker > button:checked {
  padding: 4px 8px; min-height: 0; border-radius: 5px; border: none; box-shadow: none;
  background-image: none; background-color: black; color: white; }
menubutton.nb-topbar-picker.nb-hover > button, menubutton.nb-topbar-picker.nb-hover > button:hover,
menubutton.nb-topbar-picker.nb-hover > button:checked {
  background-color: rgba(234,88,12,0.18); }
.nb-topbar-picker .nb-picker-name { font-size: 9pt; font-weight: 600; color: white; }
.nb-topbar-picker .nb-picker-chevron { color: rgba(255,255,255,0.55); }
.nb-topbar-picker.nb-hover .nb-picker-chevron { color: white; }
.nb-topbar-tab { padding: 5px 10px; border-radius: 6px; background-color: black; }
.nb-topbar-tab.nb-hover { background-color: rgba(234,88,12,0.18); }
.nb-topbar-tab.nb-active { background-color: rgb(234,88,12); }
.nb-topbar-tab:focus-visible { outline-style: solid; outline-width: 2px; outline-offset: -2px;
  outline-color: rgba(255,255,255,0.85); }
.nb-topbar-tab .nb-tab-icon { color: rgba(255,255,255,0.55); }
.nb-topbar-tab.nb-active .nb-tab-icon { color: white; }
.nb-topbar-tab .nb-tab-title { font-size: 9pt; color: rgba(255,255,255,0.78); }
.nb-topbar-tab.nb-active .nb-tab-title { font-weight: 600; color: white; }
button.nb-topbar-close, button.nb-topbar-close:hover, button.nb-topbar-close:active {
  min-width: 14px; min-height: 14px; padding: 0; margin: 0; border-radius: 3px; border: none;
  box-shadow: none; background-image: none; background-color: transparent;
  color: rgba(255,255,255,0.55); }
.nb-topbar-tab.nb-hover button.nb-topbar-close { background-color: rgba(255,255,255,0.08); }
.nb-topbar-tab.nb-active button.nb-topbar-close {
  background-color: rgba(255,255,255,0.18); color: rgba(255,255,255,0.9); }
button.nb-topbar-newtab, button.nb-topbar-newtab:hover, button.nb-topbar-newtab:active {
  min-width: 24px; min-height: 22px; padding: 0; margin: 0; border-radius: 5px; border: none;
  box-shadow: none; background-image: none; background-color: transparent;
  color: rgba(255,255,255,0.55); }
button.nb-topbar-scroll, button.nb-topbar-scroll:hover, button.nb-topbar-scroll:active {
  min-width: 20px; min-height: 22px; padding: 0; margin: 0; border-radius: 5px; border: none;
  box-shadow: none; background-image: none; background-color: transparent; color: white; }
button.nb-topbar-scroll:hover { background-color: rgba(234,88,12,0.18); }
button.nb-topbar-scroll:disabled { color: rgba(255,255,255,0.3); }
button.nb-topbar-newtab.nb-hover, button.nb-topbar-newtab.nb-hover:hover {
  background-color: rgba(234,88,12,0.18); color: white; }
)css";

// Bar, pill class, close button class, spacing, tab symbol size, close symbol size.
constexpr views::TabItemView::Look kItemLook{
    TabBarModel::Bar::topBar, "nb-topbar-tab", "nb-topbar-close", 6, 10, 8};

// A one-line label whose width is its text's, kept between a minimum and a maximum; a longer
// text is shortened with an ellipsis.
class ClampedWidthLabel final : public Gtk::Label {
 public:
  // Giving ObjectBase a name registers a GType of its own for this derived label, which overrides
  // a vfunc.
  ClampedWidthLabel(int minimumWidth, int maximumWidth)
      : Glib::ObjectBase("NbClampedWidthLabel"),
        minimumWidth_(minimumWidth),
        maximumWidth_(maximumWidth) {
    // Single-line mode with an end ellipsis lets the label be drawn narrower than its text;
    // measure_vfunc then decides how wide it asks to be.
    set_single_line_mode(true);
    set_ellipsize(Pango::EllipsizeMode::END);
    set_xalign(0);
  }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    // The plain label is measured first, so vertical sizes and baselines stay the label's own.
    Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline,
                              naturalBaseline);
    if (orientation != Gtk::Orientation::HORIZONTAL) return;
    // Horizontally, both sizes become the clamped natural width. With 60 and 180, a text measuring
    // 250 reports 180 and is ellipsized, and one measuring 30 reports 60. Raising the minimum to
    // match means a container can never squeeze the pill below that width.
    natural = std::clamp(natural, minimumWidth_, maximumWidth_);
    minimum = natural;
  }

 private:
  // Bounds in pixels; TabItem passes titleMinWidth and titleMaxWidth.
  int minimumWidth_;
  int maximumWidth_;
};

}  // namespace

// MARK: - Bar

WorkspaceTopBar::WorkspaceTopBar(WorkspaceController& controller, double topInset)
    : WorkspaceTopBar(controller, SettingsStore::shared(), WebState::shared(), topInset) {}

// Widgets are appended in display order, band before row. The render() at the end fills the picker
// and the pills before the bar is first shown.
WorkspaceTopBar::WorkspaceTopBar(WorkspaceController& controller, SettingsStore& settings,
                                 WebState& webState, double topInset)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      model_(controller, settings, webState),
      topInset_(topInset) {
  views::installStyles(kCss);
  add_css_class("nb-topbar");
  set_hexpand(true);
  set_vexpand(false);

  // With an inset of zero or less, the band is never appended and the bar is just the row.
  if (topInset_ > 0) {
    band_.add_css_class("nb-topbar-band");
    // The band's height is the inset truncated to whole pixels, so 28.6 gives 28; a width of -1
    // leaves the width free.
    band_.set_size_request(-1, static_cast<int>(topInset_));
    append(band_);
  }

  // Only the row's height is fixed; -1 leaves its width to the layout.
  row_.set_size_request(-1, rowHeight);
  row_.set_valign(Gtk::Align::CENTER);
  buildLeadingControls();
  row_.append(leading_);

  strip_.set_margin_start(8);
  strip_.set_margin_end(8);
  strip_.set_valign(Gtk::Align::CENTER);
  // The "+" button sits inside the scrolled strip, so it scrolls along with the pills instead of
  // staying fixed at the end.
  buildNewTabButton();
  strip_.append(newTab_);
  // Scrolls under the user's hand only; no scroll bar is drawn, the arrows show what is hidden.
  scroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
  scroller_.set_hexpand(true);
  scroller_.set_valign(Gtk::Align::CENTER);
  scroller_.set_child(strip_);
  AccessibleText::name(scroller_, "Tabs");
  AccessibleText::role(strip_, Gtk::Accessible::Role::TAB_LIST);
  AccessibleText::name(strip_, "Tabs");
  // A tab the keyboard reaches comes into view.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child())) {
    viewport->set_scroll_to_focus(true);
  }
  // Direction -1 moves the adjustment towards its lower bound (the earlier tabs), and +1 towards
  // the later ones.
  buildScrollButton(scrollBack_, "chevron.left", "Show Earlier Tabs", -1);
  buildScrollButton(scrollForward_, "chevron.right", "Show Later Tabs", +1);
  // The arrows flank the scroller rather than sit in the strip, so they stay put while the tabs
  // scroll.
  row_.append(scrollBack_);
  row_.append(scroller_);
  row_.append(scrollForward_);
  append(row_);
  auto adjustment = scroller_.get_hadjustment();
  // The adjustment changes while the bar is being laid out: arrows shown or hidden then would
  // be drawn in this frame without a place of their own, so they follow on the next turn.
  adjustment->signal_changed().connect([this] { scheduleOverflow(); });
  // A change of value also goes through the idle update, enabling or disabling each arrow at its
  // own end.
  adjustment->signal_value_changed().connect([this] { scheduleOverflow(); });
  // Runs once right away so the arrows start out matching the adjustment as it is now; every later
  // update comes through scheduleOverflow.
  showOverflow();

  // Both subscriptions only schedule a render, so a burst of announcements in one turn costs a
  // single render.
  auto redraw = [this] { scheduleRender(); };
  subscriptions_.push_back(controller.objectWillChange.connect(redraw));
  subscriptions_.push_back(settings.objectWillChange.connect(redraw));
  // The first render is immediate, so the picker name and the pills exist before the bar is
  // displayed.
  render();
}

// The pending idle callback captures this, so it is disconnected first. Dropping the subscriptions
// then stops new renders from being scheduled. The pills are cleared while the strip and the model
// they were built from still exist.
WorkspaceTopBar::~WorkspaceTopBar() {
  overflowUpdate_.disconnect();
  subscriptions_.clear();
  items_.clear();
}

void WorkspaceTopBar::buildLeadingControls() {
  leading_.set_margin_start(8);
  leading_.set_margin_end(8);
  leading_.set_valign(Gtk::Align::CENTER);

  toggle_.add_css_class("nb-topbar-toggle");
  toggle_.set_has_frame(false);
  toggle_.set_size_request(28, 22);
  toggle_.set_child(toggleIcon_);
  AccessibleText::decorative(toggleIcon_);
  // The click only asks the model; the icon, tooltip and accessible texts are refreshed by
  // render(), not here.
  toggle_.signal_clicked().connect([this] { model_.toggleSidebar(); });
  auto toggleMotion = Gtk::EventControllerMotion::create();
  // Hover is drawn through the nb-hover class rather than :hover, because the :hover rules in kCss
  // are pinned to black; the flag mirrors the class.
  toggleMotion->signal_enter().connect([this](double, double) {
    sidebarToggleHovered_ = true;
    toggle_.add_css_class("nb-hover");
  });
  toggleMotion->signal_leave().connect([this] {
    sidebarToggleHovered_ = false;
    toggle_.remove_css_class("nb-hover");
  });
  toggle_.add_controller(toggleMotion);
  leading_.append(toggle_);

  pickerName_.add_css_class("nb-picker-name");
  pickerName_.set_single_line_mode(true);
  views::setSymbol(pickerChevron_, "chevron.down", 9);
  pickerChevron_.add_css_class("nb-picker-chevron");
  pickerLabel_.append(pickerName_);
  pickerLabel_.append(pickerChevron_);
  picker_.add_css_class("nb-topbar-picker");
  picker_.set_has_frame(false);
  picker_.set_always_show_arrow(false);
  picker_.set_child(pickerLabel_);
  AccessibleText::decorative(pickerChevron_);
  picker_.set_hexpand(false);
  picker_.set_valign(Gtk::Align::CENTER);
  // The workspace menu is built when GTK asks for the picker's popup rather than at construction,
  // from the model's workspaces at that moment.
  picker_.set_create_popup_func([this] {
    TabBarMenuView::installOn(picker_, model_.workspaceMenu(TabBarModel::Bar::topBar));
  });
  auto pickerMotion = Gtk::EventControllerMotion::create();
  pickerMotion->signal_enter().connect([this](double, double) {
    workspacePickerHovered_ = true;
    picker_.add_css_class("nb-hover");
  });
  pickerMotion->signal_leave().connect([this] {
    workspacePickerHovered_ = false;
    picker_.remove_css_class("nb-hover");
  });
  picker_.add_controller(pickerMotion);
  leading_.append(picker_);
}

void WorkspaceTopBar::buildNewTabButton() {
  newTab_.add_css_class("nb-topbar-newtab");
  newTab_.set_has_frame(false);
  newTab_.set_size_request(24, 22);
  newTab_.set_valign(Gtk::Align::CENTER);
  newTab_.set_tooltip_text(NewTabControl::tooltip());
  views::setSymbol(newTabIcon_, "plus", 11);
  newTab_.set_child(newTabIcon_);
  // The name and the description carry the new-tab title and its shortcut text, and the icon is
  // marked decorative, so a screen reader announces the button by its words alone.
  AccessibleText::name(newTab_, NewTabControl::title());
  AccessibleText::describe(newTab_, NewTabControl::title(), NewTabControl::shortcutText());
  AccessibleText::decorative(newTabIcon_);
  newTab_.signal_clicked().connect([this] { model_.newTab(); });
  views::trackHover(newTab_, newTabHovered_);
}

void WorkspaceTopBar::buildScrollButton(Gtk::Button& button, const char* symbol, const char* help,
                                        int direction) {
  button.add_css_class("nb-topbar-scroll");
  button.set_has_frame(false);
  button.set_valign(Gtk::Align::CENTER);
  // The pointer's way to the hidden tabs; the keyboard reaches them by moving the focus.
  button.set_focusable(false);
  button.set_tooltip_text(help);
  // The accessible label is set through a hand-built string GValue, because update_property takes
  // a Glib::ValueBase; it repeats the tooltip text.
  Glib::Value<Glib::ustring> name;
  name.init(Glib::Value<Glib::ustring>::value_type());
  name.set(help);
  button.update_property(Gtk::Accessible::Property::LABEL, name);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  views::setSymbol(*icon, symbol, 11);
  button.set_child(*icon);
  // Hidden until showOverflow finds the strip wider than its view.
  button.set_visible(false);
  button.signal_clicked().connect([this, direction] {
    auto adjustment = scroller_.get_hadjustment();
    // A page at a time, keeping a little of what was shown for orientation.
    const double step = std::max(40.0, adjustment->get_page_size() * 0.8);
    // The new value is kept between lower and upper minus page_size, the scrollable range, so a
    // step past either end stops at that end.
    adjustment->set_value(std::clamp(adjustment->get_value() + direction * step,
                                     adjustment->get_lower(),
                                     adjustment->get_upper() - adjustment->get_page_size()));
  });
}

// At most one idle callback is pending; calls made while it is connected do nothing. Returning
// false removes it after one run, which lets connected() report false again.
void WorkspaceTopBar::scheduleOverflow() {
  if (overflowUpdate_.connected()) return;
  overflowUpdate_ = Glib::signal_idle().connect([this] {
    showOverflow();
    return false;
  });
}

void WorkspaceTopBar::showOverflow() {
  auto adjustment = scroller_.get_hadjustment();
  // hidden is how far the strip can scroll: a 900-pixel strip in a 600-pixel view gives 300. The
  // half-pixel margins absorb fractional sizes.
  const double hidden = adjustment->get_upper() - adjustment->get_page_size();
  const bool overflows = hidden > 0.5;
  scrollBack_.set_visible(overflows);
  scrollForward_.set_visible(overflows);
  // Back is enabled once the strip is scrolled past its start, and forward until it is within half
  // a pixel of its end. At value 300 of 300, only back works.
  scrollBack_.set_sensitive(adjustment->get_value() > 0.5);
  scrollForward_.set_sensitive(adjustment->get_value() < hidden - 0.5);
}

void WorkspaceTopBar::scheduleRender() {
  // renderer_ calls render() on a later main-loop turn, once however many times this is called in
  // between.
  renderer_.schedule();
}

void WorkspaceTopBar::renderNow() {
  // Bypasses the scheduler; a render already queued still runs afterwards.
  render();
}

bool WorkspaceTopBar::focusActiveTab() {
  // Renders first, so the pills match the active workspace before one of them is asked to take the
  // focus; the result is whatever items_.focusActive returns.
  render();
  return items_.focusActive(model_.controller().activeWorkspace());
}

void WorkspaceTopBar::render() {
  // Each render rereads the tab bar style, so a change of style updates the toggle's icon, tooltip
  // and accessible texts and the picker's visibility together.
  const SettingsStore::TabBarStyle style = model_.settings().tabBarStyle.get();
  views::setSymbol(toggleIcon_, TabBarModel::sidebarToggleSymbol(style), 13);
  toggle_.set_tooltip_text(TabBarModel::sidebarToggleHelp(style));
  AccessibleText::name(toggle_, TabBarModel::sidebarToggleTitle(style));
  // The tool tip repeats the name before the keys: a reader says the keys alone after it.
  AccessibleText::describe(toggle_, TabBarModel::sidebarToggleTitle(style),
                           CommandShortcuts::toggleSidebar().displayText());
  picker_.set_visible(TabBarModel::showsWorkspacePicker(style));

  // A copy of the active workspace: its name labels the picker, and items_ lays out its tabs as
  // pills.
  const WorkspaceStore::Workspace workspace = model_.controller().activeWorkspace();
  pickerName_.set_text(workspace.name);
  AccessibleText::name(picker_, workspace.name);

  // The factory makes a TabItem bound to this bar for a given tab; items_ decides when to call it.
  items_.show(workspace, [this](const Tab& tab) { return std::make_unique<TabItem>(*this, tab); });
}

WorkspaceTopBar::TabItem* WorkspaceTopBar::item(const std::string& tabId) const {
  return items_.find(tabId);
}

std::vector<std::string> WorkspaceTopBar::itemOrder() const {
  return items_.order();
}

void WorkspaceTopBar::pointerEnteredItem(const std::string& tabId) {
  // Hover tracking lives in items_: each pill reports entering and leaving here by tab id, and the
  // active workspace is passed along.
  items_.pointerEntered(tabId, model_.controller().activeWorkspace());
}

void WorkspaceTopBar::pointerLeftItem(const std::string& tabId) {
  items_.pointerLeft(tabId, model_.controller().activeWorkspace());
}

// MARK: - Tab item

WorkspaceTopBar::TabItem::TabItem(WorkspaceTopBar& owner, const Tab& tab)
    : Glib::ObjectBase("NbTopBarTab"),
      views::TabItemView(
          owner.model_, tab, std::make_unique<ClampedWidthLabel>(titleMinWidth, titleMaxWidth),
          kItemLook, [&owner](const std::string& id) { owner.pointerEnteredItem(id); },
          [&owner](const std::string& id) { owner.pointerLeftItem(id); }) {
  // The title is a ClampedWidthLabel held between titleMinWidth and titleMaxWidth, and the pill's
  // pointer callbacks route to the owning bar by tab id.
  set_valign(Gtk::Align::CENTER);
  // Fixes the close button at 14 by 14, the same as its minimum size in kCss.
  closeButton().set_size_request(14, 14);
}

}  // namespace nb
