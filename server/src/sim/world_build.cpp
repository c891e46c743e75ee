/*
 * Deterministic naming and money helpers for the world generator. Each result depends only on its
 * arguments, so the same seed always rebuilds the same values.
 */
#include <algorithm>
#include <cmath>

#include "sim/world_build.hpp"

namespace talvex::sim {

std::string asin_for(std::uint64_t seed, std::uint64_t n) {
  static constexpr char kAlnum[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
  std::string a = "B0";
  std::uint64_t h = hkey(seed, 0xa51, n);
  for (int i = 0; i < 8; ++i) {
    a += kAlnum[h % 34];
    h = mix64(h);
  }
  return a;
}

std::string hex_id(std::uint64_t h, int len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < len; ++i) {
    s += kHex[h & 15];
    h >>= 4;
    if (h == 0)
      h = mix64(static_cast<std::uint64_t>(i) + 77);
  }
  return s;
}

std::string uuid_like(std::uint64_t h) {
  const std::string x = hex_id(h, 16) + hex_id(mix64(h), 16);
  return x.substr(0, 8) + "-" + x.substr(8, 4) + "-" + x.substr(12, 4) + "-" + x.substr(16, 4) +
         "-" + x.substr(20, 12);
}

std::string initials(const std::string &name) {
  std::string out;
  bool word_start = true;
  for (char c : name) {
    if (c == ' ') {
      word_start = true;
    } else if (word_start && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      out += static_cast<char>(c >= 'a' ? c - 32 : c);
      word_start = false;
    } else {
      word_start = false;
    }
  }
  return out.empty() ? std::string("SH") : out;
}

std::int64_t money(double usd, double per_usd, std::int64_t step) {
  // Example: 1.25 USD at 150 per USD with step 100 gives 18750, then 187.5 rounds to 188, giving
  // 18800. The result is never below step.
  const double v = usd * per_usd * 100.0;
  return std::max(step,
                  static_cast<std::int64_t>(std::llround(v / static_cast<double>(step))) * step);
}

} // namespace talvex::sim
