#pragma once

#include <memory>
#include <optional>
#include <string>

namespace nb {

// A currency number formatter of one locale (the current one by default) and currency code,
// with the currency style's fraction digits unless told otherwise. Made per use; not shared
// between threads.
class CurrencyFormatter {
 public:
  explicit CurrencyFormatter(std::string currencyCode, std::string locale = "");
  ~CurrencyFormatter();
  CurrencyFormatter(const CurrencyFormatter&) = delete;
  CurrencyFormatter& operator=(const CurrencyFormatter&) = delete;

  void setMaximumFractionDigits(int digits);
  void setMinimumFractionDigits(int digits);
  // The text of `value`; none when the formatter cannot be made or gives no text.
  std::optional<std::string> string(double value) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
