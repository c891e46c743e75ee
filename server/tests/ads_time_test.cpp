/*
 * Checks the calendar and clock helpers against fixed cases. It covers day numbers and their text
 * form, strict date parsing, conversion of a UTC instant to local day and hour per zone, and zone
 * lookup that returns null for unknown or path-like names and falls back to UTC by name.
 */
#include <gtest/gtest.h>

#include "sim/time.hpp"

using namespace talvex::sim;

namespace {
// Builds epoch milliseconds from a civil date: days times 86400 plus the hour and minute seconds,
// all times 1000. For example, 10:30 adds 10*3600 + 30*60 = 37800 s, which is 37800000 ms past
// that day's midnight.
std::int64_t utc_ms(int y, unsigned m, unsigned d, int h, int min = 0) {
  return (days_from_civil(y, m, d) * 86400 + h * 3600 + min * 60) * 1000;
}
} // namespace

TEST(AdsTime, DaysRoundTripAndStrictParsing) {
  EXPECT_EQ(format_day(days_from_civil(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(weekday(days_from_civil(2024, 5, 1)), 3); // a Wednesday
  EXPECT_EQ(parse_day("2024-12-31"), days_from_civil(2024, 12, 31));
  // Each of these must be refused: an impossible day, 29 February in a non-leap year, an unpadded
  // month, month 13, missing dashes, trailing characters and an empty string.
  for (const char *bad :
       {"2024-02-30", "2023-02-29", "2024-2-01", "2024-13-01", "20240501", "2024-05-01x", ""})
    EXPECT_FALSE(parse_day(bad).has_value()) << bad;
  // The added 123 ms must show up as the three-digit fraction.
  EXPECT_EQ(format_utc_ms(utc_ms(2024, 5, 1, 10) + 123), "2024-05-01T10:00:00.123Z");
}

TEST(AdsTime, LocalDayAndHourFollowTheZone) {
  struct Case {
    const char *zone;
    std::int64_t at;
    const char *day;
    int hour;
  } cases[] = {
      // Still 29 February in Los Angeles at 05:00 UTC on 1 March.
      {"America/Los_Angeles", utc_ms(2024, 3, 1, 5), "2024-02-29", 21},
      // Daylight saving: PDT (UTC-7) in July.
      {"America/Los_Angeles", utc_ms(2024, 7, 10, 12), "2024-07-10", 5},
      {"Asia/Tokyo", utc_ms(2024, 5, 1, 20), "2024-05-02", 5},
      {"Europe/London", utc_ms(2024, 3, 31, 0, 30), "2024-03-31",
       0}, // before the switch at 01:00 UTC
      {"Europe/London", utc_ms(2024, 3, 31, 1, 30), "2024-03-31", 2}, // BST
      {"Europe/Paris", utc_ms(2024, 10, 27, 0, 30), "2024-10-27", 2},
      {"Europe/Paris", utc_ms(2024, 10, 27, 1, 30), "2024-10-27", 2}, // back to CET
      // Far beyond the stored transitions the zone's rule takes over.
      {"America/Los_Angeles", utc_ms(2047, 7, 1, 12), "2047-07-01", 5},
      {"America/Los_Angeles", utc_ms(2047, 12, 1, 12), "2047-12-01", 4},
      {"Australia/Sydney", utc_ms(2047, 1, 10, 0), "2047-01-10", 11},
      {"UTC", utc_ms(2024, 1, 1, 23), "2024-01-01", 23},
  };
  for (const Case &c : cases) {
    const TimeZone *z = find_zone(c.zone);
    // ASSERT_NE ends the test here, so an unknown zone is never dereferenced.
    ASSERT_NE(z, nullptr) << c.zone;
    const LocalTime t = z->local(c.at);
    EXPECT_EQ(format_day(t.day), c.day) << c.zone;
    EXPECT_EQ(t.hour, c.hour) << c.zone << " " << c.day;
  }
}

TEST(AdsTime, UnknownAndUnsafeZoneNamesAreRefused) {
  for (const char *bad :
       {"Mars/Olympus", "../../etc/passwd", "/etc/localtime", "America/../Asia/Tokyo", ""})
    EXPECT_EQ(find_zone(bad), nullptr) << bad;
  // An unknown name gives the UTC zone rather than null.
  EXPECT_EQ(zone_or_utc("Mars/Olympus").name(), "UTC");
}
