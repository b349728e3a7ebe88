#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/async/Executor.hpp"
#include "platform/foundation/Date.hpp"

namespace nb {
namespace {

struct Instant {
  double seconds;
  const char* text;
};

// Independently known instants, written and read both ways.
const Instant kInstants[] = {
    {0, "1970-01-01T00:00:00Z"},
    {1741100966, "2025-03-04T15:09:26Z"},
    {1714571110, "2024-05-01T13:45:10Z"},
    {951782400, "2000-02-29T00:00:00Z"},  // leap day of a year divisible by 400
    {1709164800, "2024-02-29T00:00:00Z"},
    {-1, "1969-12-31T23:59:59Z"},
    {-86400, "1969-12-31T00:00:00Z"},
    {-2208988800, "1900-01-01T00:00:00Z"},
    {-62135596800, "0001-01-01T00:00:00Z"},  // the distant past
    {253402300799, "9999-12-31T23:59:59Z"},
};

TEST(DateISO8601, WritesAndReadsKnownInstants) {
  for (const Instant& i : kInstants) {
    EXPECT_EQ(Date(i.seconds).iso8601(), i.text);
    std::optional<Date> read = Date::fromISO8601(i.text);
    ASSERT_TRUE(read) << i.text;
    EXPECT_EQ(read->timeIntervalSince1970(), i.seconds) << i.text;
  }
  EXPECT_EQ(Date::distantPast().iso8601(), "0001-01-01T00:00:00Z");
}

TEST(DateISO8601, DropsTheFractionRoundingDown) {
  EXPECT_EQ(Date(1741100966.999).iso8601(), "2025-03-04T15:09:26Z");
  EXPECT_EQ(Date(0.5).iso8601(), "1970-01-01T00:00:00Z");
  // Before 1970 rounding down goes to the earlier second, not towards zero.
  EXPECT_EQ(Date(-0.5).iso8601(), "1969-12-31T23:59:59Z");
  EXPECT_EQ(Date(-62135596799.25).iso8601(), "0001-01-01T00:00:00Z");
}

TEST(DateISO8601, WritesYearsOutsideFourDigitsWithoutFailing) {
  EXPECT_EQ(Date(-62135596801).iso8601(), "0000-12-31T23:59:59Z");
  EXPECT_EQ(Date(-62167219201).iso8601(), "-0001-12-31T23:59:59Z");
  EXPECT_EQ(Date(253402300800).iso8601(), "10000-01-01T00:00:00Z");
}

TEST(DateISO8601, RefusesToWriteTimesThatAreNoDate) {
  for (double t :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_THROW(Date(t).iso8601(), std::domain_error) << t;
  }
}

TEST(DateISO8601, ReadsNumericOffsets) {
  struct Case {
    const char* text;
    double seconds;
  } cases[] = {
      {"2025-03-04T16:09:26+01:00", 1741100966},          {"2025-03-04T10:09:26-05:00", 1741100966},
      {"2025-03-04T20:39:26+05:30", 1741100966},          {"2025-03-04T15:09:26+00:00", 1741100966},
      {"2025-03-04T15:09:26-00:00", 1741100966},          {"1970-01-01T00:00:00+23:59", -86340},
      {"0001-01-01T00:00:00+01:00", -62135596800 - 3600},
  };
  for (const Case& c : cases) {
    std::optional<Date> d = Date::fromISO8601(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->timeIntervalSince1970(), c.seconds) << c.text;
  }
}

TEST(DateISO8601, RefusesEveryOtherForm) {
  const char* refused[] = {
      "",
      "2025-03-04T15:09:26.123Z",  // fractions of a second
      "2025-03-04T15:09:26.0Z",
      "2025-03-04T15:09:26,5Z",
      "2025-03-04T15:09:26.5+01:00",
      "2025-03-04T15:09:26",   // no zone
      "2025-03-04 15:09:26Z",  // other separators and letters
      "2025-03-04t15:09:26Z",
      "2025-03-04T15:09:26z",
      "2025/03/04T15:09:26Z",
      "20250304T150926Z",
      "2025-03-04",
      "2025-03-04T15:09Z",
      "2025-3-04T15:09:26Z",
      "+2025-03-04T15:09:26Z",
      " 2025-03-04T15:09:26Z",
      "2025-03-04T15:09:26Z ",
      "2025-03-04T15:09:26+0100",  // offsets without colon or out of range
      "2025-03-04T15:09:26+01",
      "2025-03-04T15:09:26+24:00",
      "2025-03-04T15:09:26+01:60",
      "2025-03-04T15:09:26*01:00",
      "2025-00-04T15:09:26Z",  // ranges
      "2025-13-04T15:09:26Z",
      "2025-03-00T15:09:26Z",
      "2025-03-32T15:09:26Z",
      "2025-04-31T15:09:26Z",
      "2025-02-29T00:00:00Z",  // not a leap year
      "1900-02-29T00:00:00Z",  // divisible by 100, not by 400
      "2025-03-04T24:00:00Z",
      "2025-03-04T15:60:26Z",
      "2025-03-04T15:09:60Z",  // no leap seconds
      "2025-03-04T1a:09:26Z",
      "2025-03-04T-1:09:26Z",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(Date::fromISO8601(text)) << text;
  }
}

// An offset that moves a local time out of the years 0000 to 9999 in UTC would give a date
// that iso8601() writes in a form the reader refuses; the reader refuses it up front, and
// everything it accepts at the edges writes back readably.
TEST(DateISO8601, ReadsOnlyWhatItCanWriteBackReadably) {
  struct Case {
    const char* text;
    std::optional<const char*> written;  // none: refused
  } cases[] = {
      {"9999-12-31T23:58:59-16:34", std::nullopt},
      {"0000-01-01T00:00:00+00:01", std::nullopt},
      {"9999-12-31T23:59:59-00:01", std::nullopt},
      {"9999-12-31T00:01:00-23:59", std::nullopt},
      {"9999-12-31T00:00:00-23:59", "9999-12-31T23:59:00Z"},
      {"0000-01-01T23:58:00+23:59", std::nullopt},
      {"9999-12-31T23:59:59-00:00", "9999-12-31T23:59:59Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
      {"9999-12-31T23:59:59+23:59", "9999-12-31T00:00:59Z"},
      {"0000-01-01T00:01:00+00:01", "0000-01-01T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"0000-01-01T00:00:00-23:59", "0000-01-01T23:59:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Date> d = Date::fromISO8601(c.text);
    ASSERT_EQ(d.has_value(), c.written.has_value());
    if (!d) continue;
    EXPECT_EQ(d->iso8601(), *c.written);
    EXPECT_EQ(Date::fromISO8601(d->iso8601()), d);
  }
}

TEST(DateISO8601, EveryDayOfALeapYearSurvivesTheRoundTrip) {
  const double start = 1704067200;  // 2024-01-01T00:00:00Z
  for (int day = 0; day < 366; ++day) {
    Date d(start + day * 86400.0 + 45296);  // 12:34:56 each day
    std::optional<Date> back = Date::fromISO8601(d.iso8601());
    ASSERT_TRUE(back) << d.iso8601();
    EXPECT_EQ(*back, d);
  }
  EXPECT_EQ(Date(start + 365 * 86400.0).iso8601(), "2024-12-31T00:00:00Z");
}

// A main executor whose wall clock the test sets.
class WallClockExecutor final : public Executor {
 public:
  double wall = 0;
  void post(std::function<void()>) override {}
  TimerId postAfter(Duration, std::function<void()>) override { return 0; }
  void cancelTimer(TimerId) override {}
  SteadyClock::time_point now() const override { return {}; }
  double wallClockSeconds() const override { return wall; }
};

TEST(DateNow, FollowsTheMainExecutorsWallClock) {
  WallClockExecutor executor;
  executor.wall = 1'700'000'000.0;
  {
    ScopedMainExecutor scope(executor);
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1'700'000'000.0);
    executor.wall += 1.5;
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1'700'000'001.5);
  }
  // Without a main executor: the system clock, with its fraction of a second.
  auto system =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(Date::now().timeIntervalSince1970(), system, 5.0);
}

TEST(DateArithmetic, ComparesAndMeasuresIntervals) {
  Date a(100.25);
  Date b = a.addingTimeInterval(0.5);
  EXPECT_LT(a, b);
  EXPECT_EQ(b.timeIntervalSince(a), 0.5);
  EXPECT_EQ(a.timeIntervalSince(b), -0.5);
}

}  // namespace
}  // namespace nb
