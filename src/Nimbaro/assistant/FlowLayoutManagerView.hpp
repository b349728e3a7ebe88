#pragma once

#include <gtkmm/layoutmanager.h>

#include "Nimbaro/assistant/FlowLayout.hpp"

namespace nb {

// A GTK layout manager that places a widget's children with FlowLayout: each child at its
// natural size, wrapping into rows of the granted width. For height-for-width it reports the
// rows' height at the width it is offered.
class FlowLayoutManagerView : public Gtk::LayoutManager {
 public:
  static Glib::RefPtr<FlowLayoutManagerView> create(double spacing);

 protected:
  explicit FlowLayoutManagerView(double spacing);

  Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& widget) const override;
  void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int for_size,
                     int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;

 private:
  std::vector<FlowLayout::Size> childSizes(const Gtk::Widget& widget) const;
  FlowLayout layout_;
};

}  // namespace nb
