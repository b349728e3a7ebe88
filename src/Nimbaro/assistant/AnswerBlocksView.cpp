#include "Nimbaro/assistant/AnswerBlocksView.hpp"

namespace nb {

AnswerBlocksView::AnswerBlocksView() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {}

void AnswerBlocksView::setScrolledArea(Gtk::ScrolledWindow& area) {
  scrolled_.disconnect();
  vertical_ = area.get_vadjustment();
  scrolled_ = vertical_->signal_value_changed().connect([this] { queue_draw(); });
}

void AnswerBlocksView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The view's top and bottom in the column's own coordinates (the area's viewport moves the
  // column up by the scrolled distance), with a page more on either side.
  double top = 0, bottom = get_height();
  if (vertical_) {
    const double page = vertical_->get_page_size();
    top = vertical_->get_value() - page;
    bottom = vertical_->get_value() + 2 * page;
  }
  for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(gobj()), &bounds)) continue;
    if (bounds.origin.y + bounds.size.height < top || bounds.origin.y > bottom) continue;
    snapshot_child(*child, snapshot);
  }
}

}  // namespace nb
