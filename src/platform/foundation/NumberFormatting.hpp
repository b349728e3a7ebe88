#pragma once

#include <optional>
#include <string>

namespace nb {

// Locale-independent number texts (currency in a locale: CurrencyFormatter).
struct NumberFormatting {
  NumberFormatting() = delete;

  // `value` with `digits` decimals and a "." separator whatever the locale ("%.2f" of C).
  static std::string fixed(double value, int digits);
  // The shortest decimal text that reads back as the same double ("12.5", "1e+300", "nan").
  static std::string shortest(double value);
};

}  // namespace nb
