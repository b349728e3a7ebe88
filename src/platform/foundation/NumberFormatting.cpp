#include "platform/foundation/NumberFormatting.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace nb {

namespace {

icu::Locale localeOf(const std::optional<std::string>& locale) {
  return locale ? icu::Locale(locale->c_str()) : icu::Locale::getDefault();
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> NumberFormatting::currency(double value,
                                                      const std::string& currencyCode,
                                                      int minimumFractionDigits,
                                                      int maximumFractionDigits,
                                                      const std::optional<std::string>& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createCurrencyInstance(localeOf(locale), status));
  if (U_FAILURE(status) || !format) return std::nullopt;
  icu::UnicodeString code = icu::UnicodeString::fromUTF8(currencyCode);
  format->setCurrency(code.getTerminatedBuffer(), status);
  if (U_FAILURE(status)) return std::nullopt;
  format->setMinimumFractionDigits(minimumFractionDigits);
  format->setMaximumFractionDigits(maximumFractionDigits);
  icu::UnicodeString out;
  format->format(value, out);
  if (out.isEmpty()) return std::nullopt;
  return utf8(out);
}

std::string NumberFormatting::fixed(double value, int digits) {
  if (!std::isfinite(value)) {
    // to_chars writes these as "inf"/"nan" like printf.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
  }
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  if (r.ec != std::errc()) return shortest(value);
  return std::string(buf, r.ptr);
}

std::string NumberFormatting::shortest(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string RelativeDateFormatting::shortDescription(double secondsFromNow,
                                                     const std::optional<std::string>& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(localeOf(locale), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  // The largest unit in which the distance is at least one, as the platform's formatter
  // chooses it.
  const double magnitude = std::fabs(secondsFromNow);
  struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  static constexpr Unit units[] = {
      {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
      {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
      {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
  };
  double amount = secondsFromNow;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Unit& u : units) {
    if (magnitude >= u.seconds) {
      amount = std::trunc(secondsFromNow / u.seconds);
      unit = u.unit;
      break;
    }
  }
  if (unit == UDAT_REL_UNIT_SECOND) amount = std::trunc(secondsFromNow);
  icu::UnicodeString out;
  formatter.formatNumeric(amount, unit, out, status);
  if (U_FAILURE(status)) return {};
  return utf8(out);
}

}  // namespace nb
