// A date read from ISO-8601 text is written in the canonical form, which reads back as the
// same date; the writer either writes any time (a double of seconds) or refuses it with
// domain_error, and what it writes of the four-digit years reads back as that whole second.
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "FuzzTarget.hpp"
#include "platform/foundation/Date.hpp"

NB_FUZZ_TARGET(iso8601_dates) {
  using nb::Date;
  using nb::fuzz::escaped;

  if (const std::optional<Date> read = Date::fromISO8601(input)) {
    const std::string written = read->iso8601();
    NB_FUZZ_EXPECT(written.size() == 20 && written.back() == 'Z',
                   escaped(input) + " written as " + written);
    NB_FUZZ_EXPECT(Date::fromISO8601(written) == read, escaped(input) + " written as " + written);
    if (input.size() == 20) NB_FUZZ_EXPECT(written == input, escaped(input));
  }

  if (input.size() >= sizeof(double)) {
    double seconds = 0;
    std::memcpy(&seconds, input.data(), sizeof seconds);
    std::string written;
    try {
      written = Date(seconds).iso8601();
    } catch (const std::domain_error&) {
      NB_FUZZ_EXPECT(!std::isfinite(seconds) || std::fabs(seconds) > 4611686018427387904.0,
                     "refused " + std::to_string(seconds));
      return;
    }
    const double whole = std::floor(seconds);
    constexpr double kFirst = -62167219200.0;  // 0000-01-01T00:00:00Z
    constexpr double kLast = 253402300799.0;   // 9999-12-31T23:59:59Z
    const std::optional<Date> back = Date::fromISO8601(written);
    if (whole >= kFirst && whole <= kLast) {
      NB_FUZZ_EXPECT(back == Date(whole), std::to_string(seconds) + " written as " + written);
    } else {
      NB_FUZZ_EXPECT(!back, std::to_string(seconds) + " written as " + written);
    }
  }
}
