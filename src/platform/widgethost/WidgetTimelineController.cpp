#include "platform/widgethost/WidgetTimelineController.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nb {

namespace {

// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
constexpr double kEarliestDate = -62135596800.0;
constexpr double kEndOfLatestDate = 253402300800.0;

}  // namespace

std::optional<Date> WidgetTimelineController::trustedDate(Date date) {
  const double t = date.timeIntervalSince1970();
  if (!std::isfinite(t) || t < kEarliestDate || t >= kEndOfLatestDate) return std::nullopt;
  return date;
}

std::shared_ptr<WidgetTimelineController> WidgetTimelineController::make(
    Executor& executor, const TimelineProvider& provider, TimelineProviderContext context,
    Runner runProvider, Show show) {
  return std::make_shared<WidgetTimelineController>(executor, provider, context,
                                                    std::move(runProvider), std::move(show));
}

WidgetTimelineController::WidgetTimelineController(Executor& executor,
                                                   const TimelineProvider& provider,
                                                   TimelineProviderContext context,
                                                   Runner runProvider, Show show)
    : executor_(executor),
      provider_(provider),
      context_(context),
      runProvider_(std::move(runProvider)),
      show_(std::move(show)) {}

WidgetTimelineController::~WidgetTimelineController() {
  cancel(reloadTimer_);
  cancel(entryTimer_);
}

void WidgetTimelineController::start() {
  ++generation_;
  display(provider_.placeholder(context_));
  requestSnapshot();
}

void WidgetTimelineController::stop() {
  ++generation_;
  cancel(reloadTimer_);
  cancel(entryTimer_);
  nextReload_.reset();
}

void WidgetTimelineController::reloadTimeline() {
  ++generation_;
  cancel(reloadTimer_);
  requestTimeline();
}

void WidgetTimelineController::display(const TimelineEntryPtr& entry) {
  if (!entry) return;
  shown_ = entry;
  show_(entry);
}

void WidgetTimelineController::requestSnapshot() {
  std::weak_ptr<WidgetTimelineController> weak = weak_from_this();
  const std::uint64_t generation = generation_;
  // Providers answer on the worker thread; the host may be gone by then.
  std::shared_ptr<Executor::Anchor> executor = executor_.anchor();
  const TimelineProvider* provider = &provider_;
  const TimelineProviderContext context = context_;
  runProvider_([=] {
    provider->getSnapshot(context, [=](TimelineEntryPtr entry) {
      executor->post([=] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        // A timeline that came first wins over a late snapshot.
        if (!self->haveTimeline_) self->display(entry);
        self->requestTimeline();
      });
    });
  });
}

void WidgetTimelineController::requestTimeline() {
  std::weak_ptr<WidgetTimelineController> weak = weak_from_this();
  const std::uint64_t generation = generation_;
  // Providers answer on the worker thread; the host may be gone by then.
  std::shared_ptr<Executor::Anchor> executor = executor_.anchor();
  const TimelineProvider* provider = &provider_;
  const TimelineProviderContext context = context_;
  nextReload_.reset();
  runProvider_([=] {
    provider->getTimeline(context, [=](Timeline timeline) {
      executor->post([=]() mutable {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        self->apply(std::move(timeline));
      });
    });
  });
}

void WidgetTimelineController::apply(Timeline timeline) {
  std::erase(timeline.entries, nullptr);
  const Date now(executor_.wallClockSeconds());
  // Entries in the order of the dates they become current at; an entry without a date it can
  // be shown at is current at once.
  std::vector<std::pair<Date, TimelineEntryPtr>> dated;
  for (TimelineEntryPtr& e : timeline.entries) {
    dated.emplace_back(trustedDate(e->date()).value_or(now), std::move(e));
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  timeline.entries.clear();
  entryDates_.clear();
  for (auto& [at, e] : dated) {
    entryDates_.push_back(at);
    timeline.entries.push_back(std::move(e));
  }
  haveTimeline_ = true;
  timeline_ = std::move(timeline);
  showCurrentEntry();

  cancel(reloadTimer_);
  std::optional<Date> reload;
  switch (timeline_.policy.kind) {
    case TimelineReloadPolicy::Kind::after:
      reload = trustedDate(timeline_.policy.date);
      break;
    case TimelineReloadPolicy::Kind::atEnd:
      // The end is the latest date an entry names; entries without one have no end.
      for (const TimelineEntryPtr& e : timeline_.entries) {
        const std::optional<Date> at = trustedDate(e->date());
        if (at && (!reload || *at > *reload)) reload = at;
      }
      break;
    case TimelineReloadPolicy::Kind::never:
      break;
  }
  if (reload) {
    // A provider that names a date already past is asked again after a pause, not in a loop.
    const Date earliest = now.addingTimeInterval(kShortestReload);
    if (*reload < earliest) reload = earliest;
  }
  nextReload_ = reload;
  if (reload) {
    std::weak_ptr<WidgetTimelineController> weak = weak_from_this();
    scheduleAt(
        *reload,
        [weak] {
          if (auto self = weak.lock()) {
            self->reloadTimer_.reset();
            self->requestTimeline();
          }
        },
        reloadTimer_);
  }
}

void WidgetTimelineController::showCurrentEntry() {
  cancel(entryTimer_);
  if (timeline_.entries.empty()) return;
  const Date now(executor_.wallClockSeconds());
  // The last entry whose date has come; before the first one's date, the first.
  TimelineEntryPtr current = timeline_.entries.front();
  std::optional<Date> next;
  for (std::size_t i = 0; i < timeline_.entries.size(); ++i) {
    if (entryDates_[i] <= now) {
      current = timeline_.entries[i];
    } else {
      next = entryDates_[i];
      break;
    }
  }
  if (current != shown_) display(current);
  if (next && *next > now) {
    std::weak_ptr<WidgetTimelineController> weak = weak_from_this();
    scheduleAt(
        *next,
        [weak] {
          if (auto self = weak.lock()) {
            self->entryTimer_.reset();
            self->showCurrentEntry();
          }
        },
        entryTimer_);
  }
}

void WidgetTimelineController::scheduleAt(Date date, std::function<void()> fn,
                                          std::optional<Executor::TimerId>& slot) {
  cancel(slot);
  double seconds = date.timeIntervalSince1970() - executor_.wallClockSeconds();
  // Only trusted dates come here; a timer for a date that is none would fire at once.
  if (!std::isfinite(seconds)) return;
  if (seconds < 0) seconds = 0;
  // A day is as far ahead as a timer is set; a later date is looked at again then.
  constexpr double kLongest = 86400;
  const bool reached = seconds <= kLongest;
  std::function<void()> fire = fn;
  if (!reached) {
    seconds = kLongest;
    std::weak_ptr<WidgetTimelineController> weak = weak_from_this();
    std::optional<Executor::TimerId>* target = &slot;
    fire = [weak, date, fn, target] {
      if (auto self = weak.lock()) self->scheduleAt(date, fn, *target);
    };
  }
  slot = executor_.postAfter(
      std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)),
      std::move(fire));
}

void WidgetTimelineController::cancel(std::optional<Executor::TimerId>& slot) {
  if (slot) {
    executor_.cancelTimer(*slot);
    slot.reset();
  }
}

}  // namespace nb
