#include "platform/widgethost/WidgetHost.hpp"

#include <algorithm>

#include "platform/widgethost/MonitorWorkArea.hpp"
#include "platform/widgethost/WidgetHostLog.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"

namespace nb {

WidgetHost::WidgetHost(const WidgetExtension& extension, PlacedWidgetStore& store,
                       Executor& executor)
    : extension_(extension),
      store_(store),
      executor_(executor),
      providers_(std::make_unique<BackgroundQueue>()) {
  workArea = [] { return MonitorWorkArea::primary().value_or(WidgetPlacement::kFallbackArea); };
}

WidgetHost::~WidgetHost() {
  for (auto& [id, s] : shown_) s.controller->stop();
  providers_.reset();
}

void WidgetHost::syncWithStore() {
  const std::vector<PlacedWidget> placed =
      store_.arrange(workArea ? workArea() : WidgetPlacement::kFallbackArea);
  for (auto it = shown_.begin(); it != shown_.end();) {
    auto now = std::find_if(placed.begin(), placed.end(), [&](const PlacedWidget& p) {
      return p.id == it->second.placed.id && p.kind == it->second.placed.kind &&
             p.family == it->second.placed.family;
    });
    if (now != placed.end()) {
      it->second.placed = *now;
      it->second.window->moveTo(now->x, now->y);
      ++it;
      continue;
    }
    it->second.controller->stop();
    it->second.window->hide();
    std::erase(order_, it->first);
    it = shown_.erase(it);
  }
  for (const PlacedWidget& p : placed) {
    if (!shown_.contains(p.id)) show(p);
  }
}

void WidgetHost::show(const PlacedWidget& placed) {
  std::shared_ptr<const WidgetConfiguration> widget = extension_.widget(placed.kind);
  if (!widget) {
    widgetHostLog().error("Widget %d: the extension offers no widget of kind %{public}s", placed.id,
                          placed.kind.c_str());
    return;
  }
  const std::vector<WidgetFamily> families = widget->supportedFamilies();
  if (std::find(families.begin(), families.end(), placed.family) == families.end()) {
    widgetHostLog().error("Widget %d: %{public}s does not come in the %{public}s size", placed.id,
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
  auto& stored = shown_[placed.id] = std::move(s);
  stored.controller->start();
  window->present();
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
