/*
 * Formats a Date with an ICU SimpleDateFormat built anew on every call from the stored pattern,
 * locale and time zone. An empty locale or time zone means ICU's default.
 */
#include "platform/foundation/DateFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace nb {

DateFormatter::DateFormatter(std::string pattern, std::string locale, std::string timeZone)
    : pattern_(std::move(pattern)), locale_(std::move(locale)), timeZone_(std::move(timeZone)) {}

std::string DateFormatter::string(Date date) const {
  const double seconds = date.timeIntervalSince1970();
  // NaN or infinite seconds give an empty string before ICU is called.
  if (!std::isfinite(seconds)) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc =
      locale_.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale_.c_str());
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern_), loc, status);
  if (U_FAILURE(status)) return {};
  if (!timeZone_.empty()) {
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_)));
  }
  icu::UnicodeString text;
  // ICU takes milliseconds since 1970, hence the factor of 1000.
  format.format(seconds * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nb
