#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Date.hpp"

namespace nb {

// One moment of a widget's content. A widget's own entry type derives from this; the host
// only reads the date at which the entry becomes current.
class TimelineEntry {
 public:
  virtual ~TimelineEntry() = default;
  virtual Date date() const = 0;
};

using TimelineEntryPtr = std::shared_ptr<const TimelineEntry>;

// When the host asks the provider for the next timeline.
struct TimelineReloadPolicy {
  enum class Kind {
    atEnd,  // once the last entry's date has passed
    after,  // once `date` has passed
    never,  // only when the host decides to
  };
  Kind kind = Kind::atEnd;
  Date date;

  static TimelineReloadPolicy afterDate(Date d) { return {Kind::after, d}; }
  static TimelineReloadPolicy atEndOfTimeline() { return {Kind::atEnd, Date()}; }
  static TimelineReloadPolicy neverReload() { return {Kind::never, Date()}; }
};

struct Timeline {
  std::vector<TimelineEntryPtr> entries;  // in date order
  TimelineReloadPolicy policy;
};

}  // namespace nb
