/*
 * Wraps an ICU currency NumberFormat behind a private Impl. The constructor builds it for the
 * given or default locale and sets the currency code. Any ICU failure leaves the format null;
 * after that the setters do nothing and string() returns none.
 */
#include "platform/foundation/CurrencyFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace nb {

struct CurrencyFormatter::Impl {
  std::unique_ptr<icu::NumberFormat> format;
};

CurrencyFormatter::CurrencyFormatter(std::string currencyCode, std::string locale)
    : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc =
      locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale.c_str());
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(loc, status));
  // Returning here leaves impl_->format null, which is the one failure state the other methods
  // test.
  if (U_FAILURE(status) || !format) return;
  icu::UnicodeString code = icu::UnicodeString::fromUTF8(currencyCode);
  // getTerminatedBuffer() supplies the null-terminated UTF-16 code that setCurrency reads.
  format->setCurrency(code.getTerminatedBuffer(), status);
  if (U_FAILURE(status)) return;
  impl_->format = std::move(format);
}

CurrencyFormatter::~CurrencyFormatter() = default;

void CurrencyFormatter::setMaximumFractionDigits(int digits) {
  if (impl_->format) impl_->format->setMaximumFractionDigits(digits);
}

void CurrencyFormatter::setMinimumFractionDigits(int digits) {
  if (impl_->format) impl_->format->setMinimumFractionDigits(digits);
}

std::optional<std::string> CurrencyFormatter::string(double value) const {
  if (!impl_->format) return std::nullopt;
  icu::UnicodeString text;
  impl_->format->format(value, text);
  if (text.isEmpty()) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nb
