/*
 * Connects a tab item's pointer input to the callbacks of TabItemInput: primary clicks, secondary
 * presses, enter and leave, dragging the tab by its id and dropping another tab onto it. Each
 * controller keeps its own copy of the std::function it calls, so the TabItemInput can be a
 * temporary once attach returns. `item` and `close` are captured by reference. A drop is checked
 * and carried out by TabReorderDropDelegate; this code only works out which half of the item it
 * landed on.
 */
#include "Nimbaro/web/views/TabItemInput.hpp"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widgetpaintable.h>

#include "Nimbaro/web/TabReorderDropDelegate.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "platform/ui/TabDragSource.hpp"
#include "platform/ui/TabDropTarget.hpp"

namespace nb {

void TabItemInput::attach(Gtk::Widget& item, const Gtk::Widget& close, const std::string& tabId,
                          WorkspaceController& controller) const {
  // A double click is told apart on the second press; a single one when it is released.
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  click->signal_pressed().connect(
      [&item, &close, clicked = clicked](int presses, double x, double y) {
        // Presses on the close button or its image are left to the button.
        if (views::pointIsOn(item, x, y, close)) return;
        if (presses == 2 && clicked) clicked(2);
      });
  click->signal_released().connect(
      [&item, &close, clicked = clicked](int presses, double x, double y) {
        if (views::pointIsOn(item, x, y, close)) return;
        // The release after a second press carries presses == 2, so a double click fires one
        // single click, not two.
        if (presses == 1 && clicked) clicked(1);
      });
  item.add_controller(click);

  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  secondary->signal_pressed().connect([contextMenu = contextMenu](int, double x, double y) {
    if (contextMenu) contextMenu(x, y);
  });
  item.add_controller(secondary);

  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([entered = entered](double, double) {
    if (entered) entered();
  });
  motion->signal_leave().connect([left = left] {
    if (left) left();
  });
  item.add_controller(motion);

  // The drag offers the tab's id, captured by value.
  auto drag = TabDragSource::make([tabId] { return tabId; });
  drag->signal_drag_begin().connect([&item, source = drag.get()](const Glib::RefPtr<Gdk::Drag>&) {
    // The drag icon is a paintable of the item itself, with its hot spot at the top-left corner.
    source->set_icon(Gtk::WidgetPaintable::create(item), 0, 0);
  });
  item.add_controller(drag);

  WorkspaceController* target = &controller;
  item.add_controller(TabDropTarget::makePlaced(
      [tabId, target, &item](const std::string& dropped, double x, double y) {
        TabReorderDropDelegate delegate(tabId, *target);
        TabReorderDropDelegate::DropInfo info{
            {TabReorderDropDelegate::ItemProvider::plainText(dropped)}};
        // When the delegate refuses the drop, false is returned and nothing moves.
        if (!delegate.validateDrop(info)) return false;
        // Along the bar: a row of pills (the top bar) or a column of rows (the sidebar).
        const auto* bar = dynamic_cast<const Gtk::Box*>(item.get_parent());
        const bool column = bar && bar->get_orientation() == Gtk::Orientation::VERTICAL;
        const bool rightToLeft = item.get_direction() == Gtk::TextDirection::RTL;
        // In a right-to-left row the start is the right edge, so the distance is measured from
        // there: width 100 and x 30 give along 70.
        const double along = column ? y : (rightToLeft ? item.get_width() - x : x);
        const auto side =
            TabReorderDropDelegate::sideOf(along, column ? item.get_height() : item.get_width());
        return delegate.performDrop(info, side);
      }));
}

}  // namespace nb
