#pragma once

#include <string>

#include "platform/foundation/Date.hpp"

namespace nb {

// A Gregorian calendar in one time zone, for reading a date as that zone's wall clock
// (daylight-saving changes included).
class ZonedCalendar {
 public:
  struct Components {
    int weekday = 1;  // 1 = Sunday … 7 = Saturday
    int hour = 0;     // 0–23
    int minute = 0;
  };

  // The calendar of the zone `zoneIdentifier` ("America/New_York"); when the zone is unknown,
  // the machine's current zone.
  explicit ZonedCalendar(const std::string& zoneIdentifier);

  // The zone actually used (the machine's when the asked one was unknown).
  const std::string& zoneIdentifier() const { return zone_; }
  bool usesRequestedZone() const { return usesRequested_; }

  // The wall-clock weekday, hour and minute of `date` in the zone.
  Components components(Date date) const;

 private:
  std::string zone_;
  bool usesRequested_ = false;
};

}  // namespace nb
