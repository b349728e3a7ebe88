#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/async/Executor.hpp"
#include "platform/widgethost/BackgroundQueue.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetBoard.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetTimelineController.hpp"
#include "platform/widgethost/WidgetWindow.hpp"

namespace nb {

// Shows the placed widgets of one extension: one window and one timeline controller per
// placed widget. Where the compositor places every window (Wayland), the widgets show together
// in one window instead (WidgetBoard), in the same layout; their own windows stay hidden. Providers
// run on a worker thread; their answers, the reload timers and the drawing run on `executor` (the
// GLib main loop in the host program). Main thread.
class WidgetHost {
 public:
  WidgetHost(const WidgetExtension& extension, PlacedWidgetStore& store, Executor& executor);
  ~WidgetHost();
  WidgetHost(const WidgetHost&) = delete;
  WidgetHost& operator=(const WidgetHost&) = delete;

  // Brings the windows in line with the store: the widgets are placed anew in the work area
  // (so a column closes up when one goes, and the store keeps the new places), new placements
  // get a window, removed ones lose theirs, moved ones move, and a window the desktop closed
  // shows again; a placement whose kind the extension does not offer, or in a family the widget
  // does not support, is logged and left out.
  void syncWithStore();
  // True when the widgets show together in one window; set before the first sync. It starts
  // true where the compositor places the windows.
  bool together;
  // The window that shows the widgets together, once the first sync made it.
  WidgetBoard* board() const { return board_.get(); }
  // Asks every placed widget's provider for a new timeline now.
  void reloadAllTimelines();

  // The shown windows, in placing order.
  std::vector<WidgetWindow*> windows() const;
  const WidgetTimelineController* controller(int placedId) const;

  // Called with each window the host makes, before it is presented (the program adds it to
  // its application).
  std::function<void(WidgetWindow&)> onWindowCreated;
  // Called with the window that shows the widgets together, before it is first shown.
  std::function<void(Gtk::Window&)> onBoardCreated;
  // Where the widgets go: the primary monitor's work area, the fallback without one.
  std::function<WorkArea()> workArea;

 private:
  struct Shown {
    PlacedWidget placed;
    std::shared_ptr<const WidgetConfiguration> widget;
    std::unique_ptr<WidgetWindow> window;
    std::shared_ptr<WidgetTimelineController> controller;
  };

  void show(const PlacedWidget& placed, const WorkArea& area);

  const WidgetExtension& extension_;
  PlacedWidgetStore& store_;
  Executor& executor_;
  std::map<int, Shown> shown_;
  std::vector<int> order_;
  std::unique_ptr<WidgetBoard> board_;
  // Last member: joined first, so no provider answer is posted once the rest is gone.
  std::unique_ptr<BackgroundQueue> providers_;
};

}  // namespace nb
