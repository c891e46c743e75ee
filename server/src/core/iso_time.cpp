/*
 * Parses a restricted ISO-8601 text into epoch milliseconds with a small cursor over the string.
 * The date is read and range-checked first, then an optional time, optional seconds and fraction,
 * and the zone, which is required once a time is given. Finally the civil date becomes a day count
 * and the zone offset is subtracted.
 */
#include "core/iso_time.hpp"

namespace talvex {
namespace {

// Gives the number of days since 1970-01-01 for a Gregorian date. It counts March as the first
// month, so the leap day ends the year; for example, 1970-01-01 gives 0.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

struct Reader {
  std::string_view s;
  size_t i = 0;
  // Reads exactly n digits; on failure the cursor does not move.
  bool digits(size_t n, int &out) {
    if (i + n > s.size())
      return false;
    out = 0;
    for (size_t k = 0; k < n; ++k) {
      const char ch = s[i + k];
      if (ch < '0' || ch > '9')
        return false;
      out = out * 10 + (ch - '0');
    }
    i += n;
    return true;
  }
  bool lit(char ch) {
    if (i < s.size() && s[i] == ch) {
      ++i;
      return true;
    }
    return false;
  }
  bool done() const { return i == s.size(); }
};

} // namespace

std::optional<int64_t> parse_iso_instant(std::string_view text) {
  Reader r{text};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  if (!r.digits(4, y) || !r.lit('-') || !r.digits(2, mo) || !r.lit('-') || !r.digits(2, d))
    return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Day limits come from the table, plus one for February in a leap year, so 2024-02-29 passes and
  // 2023-02-29 fails.
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0))
    return std::nullopt;
  int64_t offset_s = 0;
  if (!r.done()) {
    if (!(r.lit('T') || r.lit(' ')) || !r.digits(2, h) || !r.lit(':') || !r.digits(2, mi))
      return std::nullopt;
    if (r.lit(':')) {
      if (!r.digits(2, sec))
        return std::nullopt;
      if (r.lit('.')) {
        int places = 0, frac = 0;
        // Any number of fraction digits is accepted, but only the first three count: ".5" becomes
        // 500 ms and ".1239" becomes 123 ms.
        while (r.i < text.size() && text[r.i] >= '0' && text[r.i] <= '9') {
          if (places < 3)
            frac = frac * 10 + (text[r.i] - '0');
          ++places;
          ++r.i;
        }
        if (places == 0)
          return std::nullopt;
        for (int k = places; k < 3; ++k)
          frac *= 10;
        ms = frac;
      }
    }
    // A seconds value of 60 is rejected like any other out-of-range field.
    if (h > 23 || mi > 59 || sec > 59)
      return std::nullopt;
    if (!r.lit('Z')) {
      const bool plus = r.lit('+');
      if (!plus && !r.lit('-'))
        return std::nullopt;
      int oh = 0, om = 0;
      if (!r.digits(2, oh) || !r.lit(':') || !r.digits(2, om) || oh > 23 || om > 59)
        return std::nullopt;
      // Local time minus the offset gives UTC, so 09:00+02:00 becomes 07:00Z.
      offset_s = (plus ? 1 : -1) * (oh * 3600 + om * 60);
    }
    if (!r.done())
      return std::nullopt;
  }
  const int64_t secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) *
                           86400 +
                       h * 3600 + mi * 60 + sec - offset_s;
  return secs * 1000 + ms;
}

} // namespace talvex
