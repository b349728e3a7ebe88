#pragma once

#include <unicode/uloc.h>

#include <string>

namespace nb::test {

// ICU's default locale set to `locale` for the object's lifetime, as the user's language
// would set it, without the C library's locales being installed.
class ScopedICULocale {
 public:
  explicit ScopedICULocale(const char* locale) : saved_(uloc_getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale, &status);
  }
  ~ScopedICULocale() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(saved_.c_str(), &status);
  }
  ScopedICULocale(const ScopedICULocale&) = delete;
  ScopedICULocale& operator=(const ScopedICULocale&) = delete;

 private:
  std::string saved_;
};

}  // namespace nb::test
