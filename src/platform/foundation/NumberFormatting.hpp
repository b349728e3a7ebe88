#pragma once

#include <optional>
#include <string>

namespace nb {

// Locale-aware and locale-independent number texts.
struct NumberFormatting {
  NumberFormatting() = delete;

  // `value` as an amount of `currencyCode` in the user's current locale (or `locale` when
  // given, "en_US"), with exactly the given numbers of fraction digits; none when the
  // formatter cannot be made or yields nothing.
  static std::optional<std::string> currency(double value, const std::string& currencyCode,
                                             int minimumFractionDigits, int maximumFractionDigits,
                                             const std::optional<std::string>& locale = {});
  // `value` with `digits` decimals and a "." separator whatever the locale ("%.2f" of C).
  static std::string fixed(double value, int digits);
  // The shortest decimal text that reads back as the same double ("12.5", "1e+300", "nan").
  static std::string shortest(double value);
};

// How long ago (or ahead) a date lies from another, in the user's language and short units
// ("5 min. ago", "in 2 hr.").
struct RelativeDateFormatting {
  RelativeDateFormatting() = delete;

  static std::string shortDescription(double secondsFromNow,
                                      const std::optional<std::string>& locale = {});
};

}  // namespace nb
