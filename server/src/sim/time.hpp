// Calendar days and IANA time zones for the advertising domain: report days are the local days
// of each marketplace, so "today" and the hour of day depend on the profile's time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::sim {

// Days since 1970-01-01 (negative before).
std::int64_t days_from_civil(int y, unsigned m, unsigned d);
struct Civil {
  int year;
  unsigned month;
  unsigned day;
};
Civil civil_from_days(std::int64_t days);
// 0 = Sunday … 6 = Saturday.
int weekday(std::int64_t days);
// "YYYY-MM-DD".
std::string format_day(std::int64_t days);
// Strict: four digits, '-', two digits, '-', two digits, and a real calendar date.
std::optional<std::int64_t> parse_day(std::string_view text);
// ISO-8601 UTC text with milliseconds, e.g. "2024-05-01T10:00:00.123Z".
std::string format_utc_ms(std::int64_t unix_ms);

struct LocalTime {
  std::int64_t day; // local calendar day
  int hour;         // 0..23
  int minute;
  std::int32_t offset_seconds;
};

// A time zone read from the system's TZif data (TZDIR or /usr/share/zoneinfo).
class TimeZone {
public:
  // Parses TZif bytes (version 1, 2 or 3). Returns nothing on malformed data.
  static std::optional<TimeZone> from_tzif(std::string name, std::string_view bytes);
  // A fixed offset zone ("UTC").
  static TimeZone fixed(std::string name, std::int32_t offset_seconds);

  const std::string &name() const { return name_; }
  std::int32_t offset_at(std::int64_t unix_s) const;
  LocalTime local(std::int64_t unix_ms) const;

private:
  std::string name_;
  std::vector<std::int64_t> transitions_;
  std::vector<std::uint8_t> type_index_;
  std::vector<std::int32_t> type_offsets_;
  std::int32_t initial_offset_ = 0;
  // POSIX TZ rule from the TZif footer, for instants past the last transition.
  bool has_rule_ = false;
  bool rule_has_dst_ = false;
  std::int32_t rule_std_ = 0, rule_dst_ = 0;
  int rule_start_[4] = {}, rule_end_[4] = {}; // month, week, weekday, seconds after local midnight
};

// Looks up a zone by IANA name, loading and caching it; nothing for unknown or unsafe names.
// Thread-safe; returned pointers stay valid for the life of the process.
const TimeZone *find_zone(std::string_view name);
// The zone, or UTC when the name is unknown.
const TimeZone &zone_or_utc(std::string_view name);

} // namespace talvex::sim
