/*
 * Converts between day numbers counted from 1970-01-01 and calendar dates, formats and strictly
 * parses days and UTC timestamps, and reads IANA TZif files into TimeZone objects. A zone holds
 * its transition instants, each linked to an offset type, and, from the version 2+ footer, an
 * optional POSIX rule for instants after the last transition. offset_at chooses the UTC offset for
 * an instant, and local uses it to give the local day, hour and minute. find_zone loads each name
 * at most once from TZDIR or /usr/share/zoneinfo and caches the result, failures included, under
 * one mutex.
 */
#include "sim/time.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace talvex::sim {

// Howard Hinnant's civil-date algorithms.
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
  // Counting January and February with the previous year puts the leap day last, so the day of
  // year from March needs no leap test. An era is 400 years of 146097 days, and the y - 399 branch
  // makes the division floor for negative years. For example, 2000-03-01 gives 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Civil civil_from_days(std::int64_t z) {
  // This reverses days_from_civil: 0 gives 1970-01-01 and 11017 gives 2000-03-01.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{static_cast<int>(y + (m <= 2)), m, d};
}

int weekday(std::int64_t days) {
  // Day 0 was a Thursday (4). For days before -4 the C++ % is negative, and the second branch
  // brings the result back into 0..6. For example, -5 gives (0 % 7) + 6 = 6, a Saturday.
  return static_cast<int>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

std::string format_day(std::int64_t days) {
  const Civil c = civil_from_days(days);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.year, c.month, c.day);
  return buf;
}

std::optional<std::int64_t> parse_day(std::string_view t) {
  // Positions are fixed, so a sign, spaces or one-digit fields are all rejected.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-')
    return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8}, lens[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < lens[i]; ++k) {
      const char c = t[starts[i] + k];
      if (c < '0' || c > '9')
        return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  // This is only a coarse range check. The round trip below rejects dates such as 2023-02-30,
  // which days_from_civil would turn into March 2.
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31)
    return std::nullopt;
  const std::int64_t days = days_from_civil(parts[0], parts[1], parts[2]);
  const Civil back = civil_from_days(days);
  if (back.year != parts[0] || static_cast<int>(back.month) != parts[1] ||
      static_cast<int>(back.day) != parts[2])
    return std::nullopt;
  return days;
}

std::string format_utc_ms(std::int64_t ms) {
  // Floor division keeps milli and sod non-negative before 1970. For example, -1 ms gives secs -1,
  // milli 999, day -1 and sod 86399, which is "1969-12-31T23:59:59.999Z".
  std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const int milli = static_cast<int>(ms - secs * 1000);
  std::int64_t day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const std::int64_t sod = secs - day * 86400;
  const Civil c = civil_from_days(day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day,
                static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60),
                static_cast<int>(sod % 60), milli);
  return buf;
}

namespace {

std::int64_t read_be(std::string_view b, std::size_t at, int width) {
  // Reads width bytes big-endian, and callers check the sizes first. 4-byte values are
  // sign-extended through int32 so that pre-1970 v1 times stay negative.
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i)
    v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  if (width == 4)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

// Parses "[+-]hh[:mm[:ss]]" into seconds; advances pos.
bool parse_hms(std::string_view s, std::size_t &pos, int &out) {
  // Minutes and seconds are optional and not range-checked, and the sign covers all fields. For
  // example, "-5:30" gives -19800.
  int sign = 1;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
    sign = s[pos++] == '-' ? -1 : 1;
  int fields[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (pos >= s.size() || s[pos] != ':')
        break;
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
      fields[f] = fields[f] * 10 + (s[pos++] - '0');
    if (pos == start)
      return false;
  }
  out = sign * (fields[0] * 3600 + fields[1] * 60 + fields[2]);
  return true;
}

bool skip_name(std::string_view s, std::size_t &pos) {
  // A POSIX zone abbreviation is either quoted as <...> (for example <+03>) or written as at least
  // three letters.
  if (pos < s.size() && s[pos] == '<') {
    const auto close = s.find('>', pos);
    if (close == std::string_view::npos)
      return false;
    pos = close + 1;
    return true;
  }
  const std::size_t start = pos;
  while (pos < s.size() && ((s[pos] >= 'A' && s[pos] <= 'Z') || (s[pos] >= 'a' && s[pos] <= 'z')))
    ++pos;
  return pos - start >= 3;
}

// "Mm.w.d[/time]"
bool parse_mrule(std::string_view s, std::size_t &pos, int out[4]) {
  // Only the M form is accepted, so Julian-day forms fail. The week is 1..5, with 5 meaning the
  // last week, and the weekday is 0..6 from Sunday. Without "/time" the switch happens at 7200 s,
  // which is 02:00 local.
  if (pos >= s.size() || s[pos] != 'M')
    return false;
  ++pos;
  int vals[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != '.')
        return false;
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
      vals[i] = vals[i] * 10 + (s[pos++] - '0');
    if (pos == start)
      return false;
  }
  int secs = 7200;
  if (pos < s.size() && s[pos] == '/') {
    ++pos;
    if (!parse_hms(s, pos, secs))
      return false;
  }
  if (vals[0] < 1 || vals[0] > 12 || vals[1] < 1 || vals[1] > 5 || vals[2] > 6)
    return false;
  out[0] = vals[0];
  out[1] = vals[1];
  out[2] = vals[2];
  out[3] = secs;
  return true;
}

// Local day of the rule's switch in a given year.
std::int64_t rule_day(int year, const int r[4]) {
  // Finds the first matching weekday of the month, then moves ahead w-1 weeks. Week 5 can pass the
  // month's end, so stepping back by 7 gives the last such weekday. For example, M3.2.0 in 2024
  // starts on Friday March 1, adds 2 to reach March 3, then 7 to reach March 10.
  const std::int64_t first = days_from_civil(year, static_cast<unsigned>(r[0]), 1);
  const int wd_first = weekday(first);
  std::int64_t day = first + ((r[2] - wd_first + 7) % 7) + 7 * (r[1] - 1);
  const std::int64_t next_month = r[0] == 12
                                      ? days_from_civil(year + 1, 1, 1)
                                      : days_from_civil(year, static_cast<unsigned>(r[0] + 1), 1);
  while (day >= next_month)
    day -= 7;
  return day;
}

} // namespace

TimeZone TimeZone::fixed(std::string name, std::int32_t offset_seconds) {
  // A zone with no transitions and no rule, so offset_at always returns this offset.
  TimeZone z;
  z.name_ = std::move(name);
  z.initial_offset_ = offset_seconds;
  return z;
}

std::optional<TimeZone> TimeZone::from_tzif(std::string name, std::string_view b) {
  // The header is 44 bytes: magic, version and reserved bytes, then six 32-bit counts starting at
  // byte 20. Negative counts are rejected.
  auto header = [&](std::size_t at, std::int64_t counts[6]) {
    if (b.size() < at + 44 || b.substr(at, 4) != "TZif")
      return false;
    for (int i = 0; i < 6; ++i)
      counts[i] = read_be(b, at + 20 + 4 * i, 4);
    for (int i = 0; i < 6; ++i)
      if (counts[i] < 0)
        return false;
    return true;
  };
  std::int64_t c[6];
  if (!header(0, c))
    return std::nullopt;
  const char version = b[4];
  std::size_t at = 44;
  int width = 4;
  auto block_size = [&](const std::int64_t *k, int w) {
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    return static_cast<std::size_t>(k[3] * w + k[3] + k[4] * 6 + k[5] + k[2] * (w + 4) + k[1] +
                                    k[0]);
  };
  // Version 2+ files repeat the data with 64-bit times after the v1 block. The v1 block is skipped
  // and only the second header and block are read.
  if (version >= '2') {
    at += block_size(c, 4);
    if (!header(at, c))
      return std::nullopt;
    at += 44;
    width = 8;
  }
  const std::int64_t isutcnt = c[0], isstdcnt = c[1], leapcnt = c[2], timecnt = c[3],
                     typecnt = c[4], charcnt = c[5];
  // At least one offset type is required. Checking the whole block size once keeps every read
  // below within bounds.
  if (typecnt == 0 || b.size() < at + block_size(c, width))
    return std::nullopt;
  TimeZone z;
  z.name_ = std::move(name);
  for (std::int64_t i = 0; i < timecnt; ++i)
    z.transitions_.push_back(read_be(b, at + i * width, width));
  at += timecnt * width;
  for (std::int64_t i = 0; i < timecnt; ++i) {
    const auto idx = static_cast<std::uint8_t>(b[at + i]);
    if (idx >= typecnt)
      return std::nullopt;
    z.type_index_.push_back(idx);
  }
  at += timecnt;
  // Each type record is 6 bytes. Only the 4-byte UTC offset is kept, and the isdst flag and
  // abbreviation index are skipped.
  for (std::int64_t i = 0; i < typecnt; ++i)
    z.type_offsets_.push_back(static_cast<std::int32_t>(read_be(b, at + i * 6, 4)));
  // Skips the abbreviations, leap records and indicators to reach the footer.
  at += typecnt * 6 + charcnt + leapcnt * (width + 4) + isstdcnt + isutcnt;
  // Type 0 gives the offset before the first transition, and also for files with neither
  // transitions nor a rule.
  z.initial_offset_ = z.type_offsets_[0];

  // The footer is a newline, a POSIX TZ string and another newline. A standard-only string (for
  // example "JST-9") gives a fixed rule offset. A DST string is used only with two M rules;
  // otherwise the rule is turned off.
  if (width == 8 && at < b.size() && b[at] == '\n') {
    const auto end = b.find('\n', at + 1);
    if (end != std::string_view::npos) {
      const std::string_view tz = b.substr(at + 1, end - at - 1);
      std::size_t pos = 0;
      int std_off = 0;
      if (skip_name(tz, pos) && parse_hms(tz, pos, std_off)) {
        z.has_rule_ = true;
        z.rule_std_ = -std_off; // POSIX offsets count west of Greenwich
        if (pos < tz.size() && skip_name(tz, pos)) {
          // Without an explicit DST offset, DST is one hour ahead of standard. For
          // "CET-1CEST,M3.5.0,M10.5.0/3" this gives rule_std_ 3600 and rule_dst_ 7200.
          int dst_off = std_off - 3600;
          if (pos < tz.size() && tz[pos] != ',') {
            if (!parse_hms(tz, pos, dst_off))
              z.has_rule_ = false;
          }
          z.rule_dst_ = -dst_off;
          if (z.has_rule_ && pos < tz.size() && tz[pos] == ',') {
            ++pos;
            if (parse_mrule(tz, pos, z.rule_start_) && pos < tz.size() && tz[pos] == ',') {
              ++pos;
              z.rule_has_dst_ = parse_mrule(tz, pos, z.rule_end_);
            }
          }
          if (!z.rule_has_dst_)
            z.has_rule_ = false; // unsupported rule form: use transitions
        }
      }
    }
  }
  return z;
}

std::int32_t TimeZone::offset_at(std::int64_t t) const {
  if (!transitions_.empty() && t < transitions_.front())
    return initial_offset_;
  // Inside the transition range, and everywhere when there is no rule, the offset comes from the
  // transition table. Past the last transition the rule decides.
  if (!transitions_.empty() && (t < transitions_.back() || !has_rule_)) {
    // Last transition at or before t.
    std::size_t lo = 0, hi = transitions_.size();
    // The search keeps transitions_[lo] <= t, and the check above makes lo = 0 valid at the start.
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (transitions_[mid] <= t)
        lo = mid;
      else
        hi = mid;
    }
    return type_offsets_[type_index_[lo]];
  }
  if (!has_rule_)
    return initial_offset_;
  if (!rule_has_dst_)
    return rule_std_;
  // The year comes from local standard time. The start is a standard wall time and the end is a
  // DST wall time, so each is turned into UTC with its own offset. In the southern hemisphere
  // start comes after end, so DST is everything outside [end, start).
  const std::int64_t local_std = t + rule_std_;
  const int year =
      civil_from_days(local_std >= 0 ? local_std / 86400 : (local_std - 86399) / 86400).year;
  const std::int64_t start = rule_day(year, rule_start_) * 86400 + rule_start_[3] - rule_std_;
  const std::int64_t end = rule_day(year, rule_end_) * 86400 + rule_end_[3] - rule_dst_;
  const bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
  return dst ? rule_dst_ : rule_std_;
}

LocalTime TimeZone::local(std::int64_t unix_ms) const {
  // Floors seconds and days so that instants before 1970 still give hours 0..23. For example, 0 ms
  // with offset 32400 gives day 0, 09:00.
  const std::int64_t secs = unix_ms >= 0 ? unix_ms / 1000 : (unix_ms - 999) / 1000;
  const std::int32_t off = offset_at(secs);
  const std::int64_t local = secs + off;
  const std::int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const std::int64_t sod = local - day * 86400;
  return LocalTime{day, static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60), off};
}

namespace {

bool safe_zone_name(std::string_view n) {
  // The name is joined into a file path, so a leading '/', "..", names over 64 characters and any
  // characters outside letters, digits, '/', '_', '-' and '+' are all rejected.
  if (n.empty() || n.size() > 64 || n.front() == '/' || n.find("..") != std::string_view::npos)
    return false;
  for (char c : n) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '_' || c == '-' || c == '+';
    if (!ok)
      return false;
  }
  return true;
}

} // namespace

const TimeZone *find_zone(std::string_view name) {
  // The lock covers both lookup and loading, so each name's file is read at most once. The map
  // holds unique_ptrs, so the returned addresses never move.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<TimeZone>, std::less<>> cache;
  std::lock_guard lock(mu);
  if (auto it = cache.find(name); it != cache.end())
    return it->second.get();
  std::unique_ptr<TimeZone> zone;
  if (name == "UTC" || name == "Etc/UTC") {
    zone = std::make_unique<TimeZone>(TimeZone::fixed(std::string(name), 0));
  } else if (safe_zone_name(name)) {
    // An empty TZDIR is treated as unset.
    const char *dir = std::getenv("TZDIR");
    std::ifstream in(std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" +
                         std::string(name),
                     std::ios::binary);
    if (in) {
      std::ostringstream buf;
      buf << in.rdbuf();
      if (auto z = TimeZone::from_tzif(std::string(name), buf.str()))
        zone = std::make_unique<TimeZone>(std::move(*z));
    }
  }
  auto *raw = zone.get();
  cache.emplace(std::string(name), std::move(zone)); // unknown names are cached as null too
  return raw;
}

const TimeZone &zone_or_utc(std::string_view name) {
  if (const TimeZone *z = find_zone(name))
    return *z;
  // "UTC" is built in without a file, so this second lookup never returns null.
  return *find_zone("UTC");
}

} // namespace talvex::sim
