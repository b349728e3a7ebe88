#pragma once

namespace Gtk {
class Widget;
}

namespace nb {

// A piece of user interface that a scene puts into a window. The view owns its widget for as
// long as it lives; the window holds the view as long as it shows it. Code that only declares
// scenes sees no toolkit type beyond this forward declaration.
class View {
 public:
  virtual ~View() = default;
  virtual Gtk::Widget& widget() = 0;
  // Whether the view may reach under its window's title strip when the window's chrome asks
  // for full-size content. The strip is the window's drag area and takes every click on it,
  // so a view with controls along its top edge (a row of tabs) answers false and starts
  // below the strip.
  virtual bool reachesUnderTitleArea() const { return true; }

 protected:
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
};

}  // namespace nb
