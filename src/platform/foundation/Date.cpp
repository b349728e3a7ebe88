/*
 * Converts between Date's seconds since 1970 and ISO-8601 UTC text by way of whole-day counts.
 * daysFromCivil and civilFromDays map proleptic Gregorian dates to and from days since 1970-01-01,
 * and static_asserts check them at compile time. iso8601() splits the floored seconds into days
 * and time of day. fromISO8601() validates each field and rejects instants outside the four-digit
 * UTC years.
 */
#include "platform/foundation/Date.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/async/Executor.hpp"

namespace nb {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, for any year (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so February ends the year and a leap day never shifts the month
  // offsets. January and February therefore belong to the previous year.
  y -= m <= 2 ? 1 : 0;
  // Subtracting 399 first makes the division round toward minus infinity: y = -1 gives era -1, not
  // 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year; for 1 January it is (153*10+2)/5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

constexpr Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Adds the year back for January and February, undoing the March-based shift.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);

// The instants whose UTC form has a four-digit year: 0000-01-01T00:00:00Z to
// 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstReadableSecond = daysFromCivil(0, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastReadableSecond = daysFromCivil(10000, 1, 1) * kSecondsPerDay - 1;
static_assert(kLastReadableSecond == 253402300799);
static_assert(daysFromCivil(1, 1, 1) * kSecondsPerDay == -62135596800);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).day == 31);

constexpr bool isLeapYear(std::int64_t y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

constexpr unsigned daysInMonth(std::int64_t y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; fromISO8601() checks the month before calling this.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` decimal digits at text[pos].
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  // Out-of-range text gives none, and callers read at most four digits, so the int cannot
  // overflow.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

Date Date::now() {
  if (Executor* executor = currentMainExecutor()) return Date(executor->wallClockSeconds());
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return Date(std::chrono::duration<double>(since).count());
}

std::string Date::iso8601() const {
  // The bound keeps the int64 conversion below from overflowing.
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!std::isfinite(t_) || std::fabs(t_) > kLimit) {
    throw std::domain_error("date cannot be written as ISO-8601: " + std::to_string(t_));
  }
  // floor rather than truncation: -0.5 becomes -1, that is 1969-12-31T23:59:59Z.
  const auto seconds = static_cast<std::int64_t>(std::floor(t_));
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // Division truncates toward zero, so a negative remainder is moved into the previous day: -1
  // gives days 0 and rest -1, then days -1 and rest 86399.
  if (rest < 0) {
    rest += kSecondsPerDay;
    days -= 1;
  }
  const Civil c = civilFromDays(days);
  const int hour = static_cast<int>(rest / 3600);
  const int minute = static_cast<int>(rest / 60 % 60);
  const int second = static_cast<int>(rest % 60);

  char year[32];
  // Negative years get a sign and at least four digits; years above 9999 simply print wider.
  if (c.year < 0) {
    std::snprintf(year, sizeof year, "-%04lld", static_cast<long long>(-c.year));
  } else {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(c.year));
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-%02u-%02uT%02d:%02d:%02dZ", year, c.month, c.day, hour,
                minute, second);
  return buffer;
}

std::optional<Date> Date::fromISO8601(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS then "Z" (20 characters) or "+hh:mm"/"-hh:mm" (25 characters).
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  // The length is already 20 or 25, so every index checked here is in range.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  auto year = digits(text, 0, 4);
  auto month = digits(text, 5, 2);
  auto day = digits(text, 8, 2);
  auto hour = digits(text, 11, 2);
  auto minute = digits(text, 14, 2);
  auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12) return std::nullopt;
  // The parsed year decides February: 2024-02-29 passes, 2023-02-29 does not.
  if (*day < 1 || static_cast<unsigned>(*day) > daysInMonth(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::int64_t offset = 0;
  if (text.size() == 20) {
    if (text[19] != 'Z') return std::nullopt;
  } else {
    char sign = text[19];
    if ((sign != '+' && sign != '-') || text[22] != ':') return std::nullopt;
    auto offHours = digits(text, 20, 2);
    auto offMinutes = digits(text, 23, 2);
    if (!offHours || !offMinutes || *offHours > 23 || *offMinutes > 59) return std::nullopt;
    // The offset is seconds east of UTC: "-01:30" gives -5400, which is then added back to reach
    // UTC.
    offset = (*offHours * 3600 + *offMinutes * 60) * (sign == '-' ? -1 : 1);
  }

  const std::int64_t days = daysFromCivil(*year, *month, *day);
  const std::int64_t local = days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
  // An offset can move the instant out of the four-digit years ("9999-12-31T23:59:59-01:00"),
  // where iso8601() would write a form that this reader refuses: what is read here must be
  // written back readable, so such text is refused too.
  const std::int64_t utc = local - offset;
  if (utc < kFirstReadableSecond || utc > kLastReadableSecond) return std::nullopt;
  // Only whole seconds reach this point, so the double holds the value exactly.
  return Date(static_cast<double>(utc));
}

}  // namespace nb
