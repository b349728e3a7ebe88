#pragma once

#include <gtkmm.h>

namespace nb {

// The column of the answer's labels, one under the other, inside the answer's scrolled area:
// it draws only the labels that stand in or near the area's view. GTK's software renderer
// draws every node it is given, whether on screen or not, so a long answer of many labels
// would cost its whole length at every frame; here it costs what is in view.
class AnswerBlocksView : public Gtk::Box {
 public:
  AnswerBlocksView();
  // The area it scrolls in: a change of its position draws the column again.
  void setScrolledArea(Gtk::ScrolledWindow& area);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  Glib::RefPtr<Gtk::Adjustment> vertical_;
  sigc::connection scrolled_;
};

}  // namespace nb
