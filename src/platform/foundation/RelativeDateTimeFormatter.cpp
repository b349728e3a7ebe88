/*
 * Turns the gap between two dates into one localized phrase such as "in 3 hr.". localizedString
 * picks the largest unit of which at least one whole has passed and signs that whole count by
 * direction. It then hands the count to ICU's relative date formatter, built for the stored style
 * and locale; an empty locale means ICU's default.
 */
#include "platform/foundation/RelativeDateTimeFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace nb {

RelativeDateTimeFormatter::RelativeDateTimeFormatter(UnitsStyle style, std::string locale)
    : style_(style), locale_(std::move(locale)) {}

std::string RelativeDateTimeFormatter::localizedString(Date date, Date relativeTo) const {
  const double seconds = date.timeIntervalSince(relativeTo);
  // A NaN or infinite gap is treated as zero, so it reads as zero seconds.
  const double magnitude = std::fabs(std::isfinite(seconds) ? seconds : 0);
  struct Step {
    double length;
    URelativeDateTimeUnit unit;
  };
  // Largest unit first; a unit is used once at least one whole of it has passed.
  static constexpr Step steps[] = {
      {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
      {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
      {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
  };
  double count = std::trunc(magnitude);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Step& s : steps) {
    // Example: 90 seconds meets the minute step (60) first, so count is trunc(1.5) = 1 and unit
    // minute; 45 seconds meets no step and stays 45 seconds.
    if (magnitude >= s.length) {
      count = std::trunc(magnitude / s.length);
      unit = s.unit;
      break;
    }
  }
  // A date before the reference is in the past ("ago"); the same instant reads "in 0 sec.".
  const double offset = seconds < 0 ? -count : count;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc =
      locale_.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale_.c_str());
  icu::RelativeDateTimeFormatter format(
      loc, nullptr, style_ == UnitsStyle::abbreviated ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
      UDISPCTX_CAPITALIZATION_NONE, status);
  // An ICU failure yields an empty string, not an exception.
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format.formatNumeric(offset, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nb
