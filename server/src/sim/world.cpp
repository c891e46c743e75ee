/*
 * Holds the fixed marketplace table and lookups over it, the demo and large option presets, and
 * the generator of numeric platform ids. build_world copies the run settings into a WorldBuild and
 * calls each data slice's generate step, in the order domain::data_slices() lists them. Each step
 * adds records to the shared world. The finished world is moved out to the caller.
 */
#include "sim/world.hpp"

#include "domain/data_slice.hpp"
#include "sim/rng.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {

const std::vector<Marketplace> &marketplaces() {
  // Amazon reports each marketplace in one fixed zone; the European ones in Paris time except
  // the UK.
  static const std::vector<Marketplace> all = {
      {"ATVPDKIKX0DER", "US", "USD", "America/Los_Angeles", "NA", "amazon.com", 1.0},
      {"A2EUQ1WTGCTBG2", "CA", "CAD", "America/Los_Angeles", "NA", "amazon.ca", 1.37},
      {"A1AM78C64UM0Y8", "MX", "MXN", "America/Los_Angeles", "NA", "amazon.com.mx", 17.0},
      {"A1F83G8C2ARO7P", "UK", "GBP", "Europe/London", "EU", "amazon.co.uk", 0.79},
      {"A1PA6795UKMFR9", "DE", "EUR", "Europe/Paris", "EU", "amazon.de", 0.92},
      {"A13V1IB3VIYZZH", "FR", "EUR", "Europe/Paris", "EU", "amazon.fr", 0.92},
      {"APJ6JRA9NG5V4", "IT", "EUR", "Europe/Paris", "EU", "amazon.it", 0.92},
      {"A1RKKUPIHCS9HS", "ES", "EUR", "Europe/Paris", "EU", "amazon.es", 0.92},
      {"A1VC38T7YXB528", "JP", "JPY", "Asia/Tokyo", "FE", "amazon.co.jp", 150.0},
      {"A39IBJ37TRP1C6", "AU", "AUD", "Australia/Sydney", "FE", "amazon.com.au", 1.52},
  };
  return all;
}

// Matches either the marketplace id or the country code (the UK uses "UK", not "GB"). The returned
// pointer points into the static table and stays valid.
const Marketplace *find_marketplace(const std::string &key) {
  for (const Marketplace &m : marketplaces())
    if (key == m.marketplace_id || key == m.country_code)
      return &m;
  return nullptr;
}

// JPY has no minor unit, so its step of 100 hundredths is one yen.
std::int64_t money_step(const std::string &currency) { return currency == "JPY" ? 100 : 1; }

std::string platform_id(std::uint64_t seed, int kind, std::uint64_t n) {
  // The kind fills the leading digits, n modulo 10^9 fills the next nine, and the last eight are a
  // hash of seed, kind and n. For example, kind 1 and n 42 give 1000000042 followed by eight hash
  // digits.
  const std::uint64_t v = static_cast<std::uint64_t>(kind) * 100000000000000000ULL +
                          (n % 1000000000ULL) * 100000000ULL +
                          hkey(seed, 0x1d, kind, n) % 100000000ULL;
  return std::to_string(v);
}

WorldOptions demo_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                          std::uint64_t seed) {
  WorldOptions s;
  s.seed = seed;
  s.now_ms = now_ms;
  // detail_days stays 0 here, so every one of the 90 days gets keyword-level rows.
  s.days = 90;
  s.enterprises = std::move(enterprises);
  return s;
}

WorldOptions large_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                           std::uint64_t seed) {
  // Starts from the demo preset, so seed, clock and 90 days match, and only the extra volume is
  // added.
  WorldOptions s = demo_options(std::move(enterprises), now_ms, seed);
  s.extra_shops = 70;
  s.campaigns_per_extra_account = 140;
  s.lean_account_campaigns = 10000;
  // Keyword, target and product detail for the last 31 days (every preset of the date range)
  // keeps the seed fast; older days are served by the per-campaign roll-up.
  s.detail_days = 31;
  return s;
}

World build_world(const WorldOptions &options) {
  WorldBuild b{.options = options, .world = {}, .accounts = {}};
  b.world.seed = options.seed;
  b.world.now_ms = options.now_ms;
  b.world.days = options.days;
  b.world.detail_days = options.detail_days;
  // Slices without a generate step are skipped. Later slices may rely on records added by earlier
  // ones in b.
  for (const domain::DataSlice &slice : domain::data_slices())
    if (slice.generate)
      slice.generate(b);
  return std::move(b.world);
}

} // namespace talvex::sim
