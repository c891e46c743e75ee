// Deterministic hashing and pseudo-random numbers for the data generator.
// Everything here is integer arithmetic or exact conversions, so the same seed gives the same
// world on every machine and every run (no std::*_distribution, whose output differs between
// standard libraries).
#pragma once

#include <cstdint>
#include <string_view>

namespace talvex::sim {

inline constexpr std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

inline constexpr std::uint64_t hash_str(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s)
    h = (h ^ c) * 0x100000001b3ULL;
  return mix64(h);
}

// Combines any number of integer keys into one well-mixed hash.
inline constexpr std::uint64_t hkey(std::uint64_t a) { return mix64(a); }
template <typename... Rest>
inline constexpr std::uint64_t hkey(std::uint64_t a, std::uint64_t b, Rest... rest) {
  return hkey(mix64(a) ^ (b + 0x632be59bd9b4e019ULL + (a << 6) + (a >> 2)), rest...);
}

// Uniform double in [0, 1) from the top 53 bits of a hash.
inline constexpr double unit(std::uint64_t h) {
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// A small sequential generator (SplitMix64) for places where a stream of draws is handier.
class Rng {
public:
  explicit constexpr Rng(std::uint64_t seed) : state_(seed) {}
  constexpr std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  constexpr double uniform() { return unit(next()); }
  constexpr double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Integer in [lo, hi], both inclusive.
  constexpr std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  constexpr bool chance(double p) { return uniform() < p; }
  template <typename T, std::size_t N> constexpr const T &pick(const T (&items)[N]) {
    return items[next() % N];
  }

private:
  std::uint64_t state_;
};

} // namespace talvex::sim
