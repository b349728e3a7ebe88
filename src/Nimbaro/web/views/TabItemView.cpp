#include "Nimbaro/web/views/TabItemView.hpp"

#include <string_view>
#include <utility>

#include "Nimbaro/web/TabBarMenuView.hpp"
#include "Nimbaro/web/TabIcon.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "Nimbaro/web/views/TabItemInput.hpp"
#include "Nimbaro/web/views/TabItemKeys.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/SymbolImage.hpp"

namespace nb::views {

namespace {

// The item is one stop of the keyboard, its parts none: a box passes the focus on to its
// children and never takes it itself. gtkmm does not wrap this vfunc, so it is set on the item's
// own class: each subclass of TabItemView names a type of its own (Glib::ObjectBase's name).
gboolean focusItemItself(GtkWidget* item, GtkDirectionType direction) {
  // The keyboard in the item's open menu moves within the menu.
  if (GtkWidget* child = gtk_widget_get_focus_child(item)) {
    return gtk_widget_child_focus(child, direction);
  }
  if (gtk_widget_is_focus(item)) return FALSE;
  return gtk_widget_grab_focus(item);
}

}  // namespace

TabItemView::TabItemView(const TabBarModel& model, const WorkspaceStore::Tab& tab,
                         std::unique_ptr<Gtk::Label> title, const Look& look, PointerMoved entered,
                         PointerMoved left)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, look.spacing),
      model_(model),
      bar_(look.bar),
      iconSize_(look.iconSize),
      tab_(tab),
      title_(std::move(title)) {
  add_css_class(look.itemClass);
  // Read as a tab of its bar, named by its title, selected while it is the active one.
  AccessibleText::role(*this, Gtk::Accessible::Role::TAB);
  AccessibleText::labelledBy(*this, *title_);
  AccessibleText::decorative(icon_);
  AccessibleText::decorative(closeIcon_);

  icon_.add_css_class("nb-tab-icon");
  append(icon_);

  title_->add_css_class("nb-tab-title");
  append(*title_);

  close_.add_css_class(look.closeClass);
  close_.set_has_frame(false);
  close_.set_valign(Gtk::Align::CENTER);
  closeIcon_.set_from_icon_name(SymbolImage::iconNameOrFallback("xmark"));
  closeIcon_.set_pixel_size(look.closeIconSize);
  close_.set_child(closeIcon_);
  AccessibleText::name(close_, "Close tab " + tab.title);
  // Closes without activating the tab first.
  close_.signal_clicked().connect([this] { (void)model_.controller().closeTab(tab_.id); });
  // The item itself is the keyboard's stop; its menu and Ctrl+W close it from there.
  close_.set_focusable(false);
  append(close_);

  TabItemInput{
      .clicked = [this](int presses) { clicked(presses); },
      .contextMenu = [this](double x, double y) { openContextMenu(x, y); },
      .entered = [this, entered = std::move(entered)] { entered(tab_.id); },
      .left = [this, left = std::move(left)] { left(tab_.id); },
  }
      .attach(*this, close_, tab_.id, model_.controller());
  TabItemKeys{
      .activate = [this] { clicked(1); },
      .openMenu = [this] { openContextMenu(get_width() / 2.0, get_height() / 2.0); },
  }
      .attach(*this);

  menu_.set_parent(*this);
  menu_.set_has_arrow(false);
  if (std::string_view(G_OBJECT_TYPE_NAME(gobj())).starts_with("gtkmm__CustomObject_")) {
    GTK_WIDGET_GET_CLASS(gobj())->focus = focusItemItself;
  }
}

TabItemView::~TabItemView() {
  menu_.unparent();
}

void TabItemView::update(const WorkspaceStore::Tab& tab, bool active, bool hovered) {
  tab_ = tab;
  active_ = active;
  hovered_ = hovered;
  const std::string symbol = tabIconName(tab);
  if (symbol != iconSymbol_) {
    iconSymbol_ = symbol;
    setSymbol(icon_, iconSymbol_, iconSize_);
  }
  // Shown verbatim.
  if (title_->get_text().raw() != tab.title) {
    title_->set_text(tab.title);
    AccessibleText::name(close_, "Close tab " + tab.title);
  }
  AccessibleText::selected(*this, active);
  setClass(*this, "nb-active", active);
  setClass(*this, "nb-hover", hovered && !active);
  // Invisible but in its place, so neither the title moves nor the item's width changes when
  // it shows.
  close_.set_opacity(active || hovered ? 1.0 : 0.0);
}

void TabItemView::clicked(int presses) {
  model_.clickTab(tab_, presses);
}

std::vector<TabBarModel::MenuItem> TabItemView::contextMenuItems() const {
  return model_.tabContextMenu(bar_, tab_.id);
}

void TabItemView::openContextMenu(double x, double y) {
  TabBarMenuView::popUp(menu_, *this, contextMenuItems(), x, y);
}

}  // namespace nb::views
