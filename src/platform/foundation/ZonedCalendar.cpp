/*
 * Reads dates as wall-clock time in a named zone through ICU. The constructor settles on a zone
 * once and keeps only its ID, and components() builds a new Gregorian calendar from that ID on
 * each call.
 */
#include "platform/foundation/ZonedCalendar.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace nb {

namespace {

std::unique_ptr<icu::TimeZone> makeZone(const std::string& id, bool& requested) {
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  // ICU gives its unknown zone, not null, for an ID it does not know, so both are checked before
  // falling back to the machine's zone.
  requested = zone && *zone != icu::TimeZone::getUnknown();
  if (!requested) zone.reset(icu::TimeZone::createDefault());
  return zone;
}

std::string idOf(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string out;
  id.toUTF8String(out);
  return out;
}

}  // namespace

ZonedCalendar::ZonedCalendar(const std::string& zoneIdentifier) {
  auto zone = makeZone(zoneIdentifier, usesRequested_);
  zone_ = idOf(*zone);
}

ZonedCalendar::Components ZonedCalendar::components(Date date) const {
  bool requested = false;
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the released zone.
  icu::GregorianCalendar calendar(makeZone(zone_, requested).release(), status);
  Components out;
  if (U_FAILURE(status)) return out;
  // ICU counts time in milliseconds since 1970.
  calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
  out.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
  out.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
  out.minute = calendar.get(UCAL_MINUTE, status);
  // Any ICU error gives the default components: Sunday, 00:00.
  if (U_FAILURE(status)) return Components{};
  return out;
}

}  // namespace nb
