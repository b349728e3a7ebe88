#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace nb {

// A point in time: seconds since 1970-01-01 00:00:00 UTC, with sub-second precision.
class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : t_(secondsSince1970) {}

  // The main executor's wall clock when one is installed (virtual under ManualExecutor),
  // otherwise the system clock.
  static Date now();
  // 0001-01-01T00:00:00Z.
  static constexpr Date distantPast() { return Date(-62135596800.0); }

  constexpr double timeIntervalSince1970() const { return t_; }
  constexpr double timeIntervalSince(Date other) const { return t_ - other.t_; }
  constexpr Date addingTimeInterval(double seconds) const { return Date(t_ + seconds); }

  // ISO-8601 internet date-time in UTC with whole seconds: "2025-03-04T15:09:26Z".
  // The fraction of a second is dropped (rounded down, also before 1970). Years before 1 are
  // written with a sign ("-0001"), years after 9999 with more digits. Throws
  // std::domain_error for a time that is not finite or lies beyond any calendar use
  // (more than 2^62 seconds away).
  std::string iso8601() const;
  // Reads "YYYY-MM-DDTHH:MM:SSZ" or with a numeric offset "+hh:mm"/"-hh:mm". Text with a
  // fraction of a second, or in any other form, gives none; so does a time whose offset moves
  // it out of the years 0000 to 9999 in UTC, which iso8601() could not write readably. Every
  // date read here is written by iso8601() in a form that reads back as the same date.
  static std::optional<Date> fromISO8601(std::string_view text);

  constexpr auto operator<=>(const Date&) const = default;

 private:
  double t_ = 0;
};

}  // namespace nb
