#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/Executor.hpp"
#include "platform/widgethost/Timeline.hpp"
#include "platform/widgethost/TimelineProvider.hpp"

namespace nb {

// Drives one placed widget's provider the way a desktop widget host does: the placeholder at
// once, then a snapshot, then a timeline; shows the entry whose date is current; asks for a
// new timeline once the timeline's reload date has passed, and switches entries when a later
// entry's date comes. Provider calls go through `runProvider` (off the main thread in the
// host); their answers and all timers come back on `executor`, whose wall clock is the one
// reload dates are measured against. The extension's dates are not trusted: a date that is not
// finite or lies outside the years 0001 to 9999 counts as none (an entry without one is
// current from the moment its timeline arrives; a reload without one is left to the host), and
// timelines are never asked for closer than kShortestReload apart. Main thread (the
// executor's) only.
class WidgetTimelineController : public std::enable_shared_from_this<WidgetTimelineController> {
 public:
  // The shortest wait between two timelines, whatever reload date a provider names.
  static constexpr double kShortestReload = 60;

  using Runner = std::function<void(std::function<void()>)>;
  using Show = std::function<void(const TimelineEntryPtr&)>;

  static std::shared_ptr<WidgetTimelineController> make(Executor& executor,
                                                        const TimelineProvider& provider,
                                                        TimelineProviderContext context,
                                                        Runner runProvider, Show show);
  ~WidgetTimelineController();

  // Shows the placeholder and asks for the snapshot and the first timeline.
  void start();
  // Stops every timer and ignores answers still on their way.
  void stop();
  // Asks for a new timeline now (a widget was added, the host was told to reload).
  void reloadTimeline();

  const TimelineEntryPtr& shownEntry() const { return shown_; }
  // The date, if it is one this host goes by.
  static std::optional<Date> trustedDate(Date date);
  // When the next timeline will be asked for; none while one is on its way or never.
  std::optional<Date> nextReloadDate() const { return nextReload_; }

  WidgetTimelineController(Executor& executor, const TimelineProvider& provider,
                           TimelineProviderContext context, Runner runProvider, Show show);

 private:
  void requestSnapshot();
  void requestTimeline();
  void apply(Timeline timeline);
  void showCurrentEntry();
  void scheduleAt(Date date, std::function<void()> fn, std::optional<Executor::TimerId>& slot);
  void cancel(std::optional<Executor::TimerId>& slot);
  void display(const TimelineEntryPtr& entry);

  Executor& executor_;
  const TimelineProvider& provider_;
  TimelineProviderContext context_;
  Runner runProvider_;
  Show show_;

  std::uint64_t generation_ = 0;  // answers of an older generation are dropped
  bool haveTimeline_ = false;
  Timeline timeline_;
  std::vector<Date> entryDates_;  // when each entry of timeline_ becomes current
  TimelineEntryPtr shown_;
  std::optional<Date> nextReload_;
  std::optional<Executor::TimerId> reloadTimer_;
  std::optional<Executor::TimerId> entryTimer_;
};

}  // namespace nb
