#include "Nimbaro/assistant/FlowLayoutManagerView.hpp"

#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>

namespace nb {

Glib::RefPtr<FlowLayoutManagerView> FlowLayoutManagerView::create(double spacing) {
  return Glib::make_refptr_for_instance<FlowLayoutManagerView>(new FlowLayoutManagerView(spacing));
}

FlowLayoutManagerView::FlowLayoutManagerView(double spacing)
    : Glib::ObjectBase(typeid(FlowLayoutManagerView)) {
  layout_.spacing = spacing;
}

Gtk::SizeRequestMode FlowLayoutManagerView::get_request_mode_vfunc(const Gtk::Widget&) const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

std::vector<FlowLayout::Size> FlowLayoutManagerView::childSizes(const Gtk::Widget& widget) const {
  std::vector<FlowLayout::Size> sizes;
  for (const Gtk::Widget* child = widget.get_first_child(); child;
       child = child->get_next_sibling()) {
    if (!child->should_layout()) continue;
    Gtk::Requisition minimum, natural;
    child->get_preferred_size(minimum, natural);
    sizes.push_back({double(natural.get_width()), double(natural.get_height())});
  }
  return sizes;
}

void FlowLayoutManagerView::measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation,
                                          int for_size, int& minimum, int& natural,
                                          int& minimum_baseline, int& natural_baseline) const {
  minimum_baseline = natural_baseline = -1;
  const auto sizes = childSizes(widget);
  // As narrow as the widest child; the whole row when there is room.
  double widest = 0, row = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    widest = std::max(widest, sizes[i].width);
    row += sizes[i].width + (i ? layout_.spacing : 0);
  }
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = int(std::ceil(widest));
    natural = int(std::ceil(row));
    return;
  }
  const auto heightAt = [&](double width) {
    return int(std::ceil(layout_.sizeThatFits(width, sizes).height));
  };
  if (for_size >= 0) {
    minimum = natural = heightAt(for_size);
    return;
  }
  // Asked without a width, the least height is the one the rows need at the least width (GTK
  // checks that none of the widths it may grant needs more), the natural one that of a single
  // row. The least width is the widest child's, or the width the widget asks for when that is
  // more: many chips, one to a row at the widest chip's width, would ask for a panel taller
  // than the screen.
  int requestedWidth = -1, requestedHeight = -1;
  widget.get_size_request(requestedWidth, requestedHeight);
  minimum = heightAt(std::max(std::ceil(widest), double(requestedWidth)));
  natural = std::max(minimum, heightAt(row));
}

void FlowLayoutManagerView::allocate_vfunc(const Gtk::Widget& widget, int width, int height, int) {
  const auto sizes = childSizes(widget);
  const auto points = layout_.placeSubviews({0, 0, double(width), double(height)}, sizes);
  std::size_t i = 0;
  for (Gtk::Widget* child = const_cast<Gtk::Widget&>(widget).get_first_child(); child;
       child = child->get_next_sibling()) {
    if (!child->should_layout()) continue;
    if (i >= points.size()) break;
    Gtk::Allocation a(int(points[i].x), int(points[i].y), int(sizes[i].width),
                      int(sizes[i].height));
    child->size_allocate(a, -1);
    ++i;
  }
}

}  // namespace nb
