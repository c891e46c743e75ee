// The advertising world the generator builds before it is written to the database. Pure data and
// pure logic: the same options and seed always give the same world. Each data slice adds its
// records in its own step (sim/world_*.cpp), in the order of the slices' dependencies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/ads_records.hpp"

namespace talvex::sim {

// The records live in domain/; the generator names them as its own.
using domain::Account;
using domain::ad_type_key;
using domain::ad_type_name;
using domain::AdGroup;
using domain::AdType;
using domain::Asset;
using domain::Brand;
using domain::Campaign;
using domain::Creative;
using domain::Keyword;
using domain::parse_ad_type;
using domain::Portfolio;
using domain::Product;
using domain::ProductAd;
using domain::Profile;
using domain::Serving;
using domain::Shop;
using domain::StorePage;
using domain::Target;
using domain::World;

struct Marketplace {
  const char *marketplace_id;
  const char *country_code;
  const char *currency;
  const char *timezone;
  const char *region; // NA, EU, FE
  const char *domain;
  double per_usd; // rough price level, so amounts look local (never used to convert figures)
};
const Marketplace *find_marketplace(const std::string &country_or_id);
// Smallest amount in hundredths: 100 for currencies without minor units (JPY), else 1.
std::int64_t money_step(const std::string &currency);
const std::vector<Marketplace> &marketplaces();

struct EnterpriseSeed {
  std::string enterprise_id; // the identity company id
  std::string label;         // short word used in generated names
  bool primary = true;       // primary: the full hand-made demo set; otherwise a small one
};

struct WorldOptions {
  std::uint64_t seed = 20240501;
  std::int64_t now_ms = 0; // the clock at seeding; facts end with this local day's past hours
  int days = 90;           // completed days of facts before today
  int detail_days = 0;     // of those, the most recent with keyword-level rows (0: all)
  // Extra generated shops for the primary enterprise (0 for the demo; many for "large").
  int extra_shops = 0;
  int campaigns_per_extra_account = 0;
  // One more shop whose single US account holds this many lean Sponsored Products campaigns (one
  // ad group, one target, one product ad each): the largest campaign list (0: none).
  int lean_account_campaigns = 0;
  std::vector<EnterpriseSeed> enterprises;
};
WorldOptions demo_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                          std::uint64_t seed);
WorldOptions large_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                           std::uint64_t seed);

World build_world(const WorldOptions &options);

// Amazon-style numeric id for the n-th entity of a kind: 18 digits, unique per (kind, n).
std::string platform_id(std::uint64_t seed, int kind, std::uint64_t n);

} // namespace talvex::sim
