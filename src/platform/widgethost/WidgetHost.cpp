/*
 * Keeps the shown widgets in step with the store. Each sync arranges the placements in the current
 * work area, updates or drops the existing entries, then makes a window and a timeline controller
 * for each new id. shown_ is keyed by placement id, and order_ keeps the ids in creation order for
 * windows(). With a board, frames go into it; otherwise each window is presented.
 */
#include "platform/widgethost/WidgetHost.hpp"

#include <algorithm>

#include "platform/ui/FloatingPanel.hpp"
#include "platform/widgethost/MonitorWorkArea.hpp"
#include "platform/widgethost/WidgetHostLog.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"

namespace nb {

WidgetHost::WidgetHost(const WidgetExtension& extension, PlacedWidgetStore& store,
                       Executor& executor)
    : together(!FloatingPanel::clientPlacesWindows()),
      extension_(extension),
      store_(store),
      executor_(executor),
      providers_(std::make_unique<BackgroundQueue>()) {
  // Set here, but it can be replaced, like together, before the first sync.
  workArea = [] { return MonitorWorkArea::primary().value_or(WidgetPlacement::kFallbackArea); };
}

WidgetHost::~WidgetHost() {
  for (auto& [id, s] : shown_) {
    s.controller->stop();
    if (board_) board_->remove(*s.window);
  }
  // The provider queue is reset here, before the member destructors run.
  providers_.reset();
}

void WidgetHost::syncWithStore() {
  const WorkArea area = workArea ? workArea() : WidgetPlacement::kFallbackArea;
  const std::vector<PlacedWidget> placed = store_.arrange(area);
  for (auto it = shown_.begin(); it != shown_.end();) {
    // An entry survives only when id, kind and family all match; a changed kind or family under
    // the same id is dropped and shown anew by the loop below.
    auto now = std::find_if(placed.begin(), placed.end(), [&](const PlacedWidget& p) {
      return p.id == it->second.placed.id && p.kind == it->second.placed.kind &&
             p.family == it->second.placed.family;
    });
    if (now != placed.end()) {
      it->second.placed = *now;
      it->second.window->moveTo(now->x, now->y);
      if (board_) {
        board_->put(*it->second.window, area);
      } else if (!it->second.window->get_visible()) {
        // Closed by the desktop (its close button, the compositor): the widget is still placed.
        it->second.window->present();
      }
      ++it;
      continue;
    }
    // The controller stops before its window is hidden and destroyed with the erased entry; its
    // draw callback holds a raw pointer to that window.
    it->second.controller->stop();
    if (board_) board_->remove(*it->second.window);
    it->second.window->hide();
    // Keeps order_ matching shown_, since windows() looks each id up with at().
    std::erase(order_, it->first);
    it = shown_.erase(it);
  }
  // Made before new widgets are shown, so show() can put them into it.
  if (together && !board_) {
    board_ = std::make_unique<WidgetBoard>();
    if (onBoardCreated) onBoardCreated(*board_);
  }
  for (const PlacedWidget& p : placed) {
    if (!shown_.contains(p.id)) show(p, area);
  }
  if (board_) board_->update();
}

void WidgetHost::show(const PlacedWidget& placed, const WorkArea& area) {
  std::shared_ptr<const WidgetConfiguration> widget = extension_.widget(placed.kind);
  // Nothing enters shown_, so each later sync tries this placement again and logs again.
  if (!widget) {
    widgetHostLog().error("Widget %d: the extension offers no widget of kind %s", placed.id,
                          placed.kind.c_str());
    return;
  }
  const std::vector<WidgetFamily> families = widget->supportedFamilies();
  if (std::find(families.begin(), families.end(), placed.family) == families.end()) {
    widgetHostLog().error("Widget %d: %s does not come in the %s size", placed.id,
                          placed.kind.c_str(),
                          std::string(widgetFamilyName(placed.family)).c_str());
    return;
  }
  Shown s;
  s.placed = placed;
  s.widget = widget;
  s.window =
      std::make_unique<WidgetWindow>(placed, widget->containerBackground(), widget->displayName());
  WidgetWindow* window = s.window.get();
  // The raw pointers stay valid because the window and the configuration live in the same Shown
  // entry as the controller.
  const WidgetConfiguration* config = widget.get();
  const WidgetFamily family = placed.family;
  BackgroundQueue* queue = providers_.get();
  s.controller = WidgetTimelineController::make(
      executor_, widget->provider(),
      TimelineProviderContext{placed.family, false, widgetSize(placed.family)},
      [queue](std::function<void()> job) { queue->enqueue(std::move(job)); },
      [window, config, family](const TimelineEntryPtr& entry) {
        window->showContent(config->makeView(*entry, family));
      });
  if (onWindowCreated) onWindowCreated(*window);
  order_.push_back(placed.id);
  // Stored before start(), so the map owns the controller, window and widget before any timeline
  // work begins.
  auto& stored = shown_[placed.id] = std::move(s);
  stored.controller->start();
  // With a board, the window's frame is lent to it and the window itself is never presented.
  if (board_) {
    board_->put(*window, area);
  } else {
    window->present();
  }
}

void WidgetHost::reloadAllTimelines() {
  for (auto& [id, s] : shown_) s.controller->reloadTimeline();
}

std::vector<WidgetWindow*> WidgetHost::windows() const {
  std::vector<WidgetWindow*> out;
  for (int id : order_) out.push_back(shown_.at(id).window.get());
  return out;
}

const WidgetTimelineController* WidgetHost::controller(int placedId) const {
  auto it = shown_.find(placedId);
  return it == shown_.end() ? nullptr : it->second.controller.get();
}

}  // namespace nb
