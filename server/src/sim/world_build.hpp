#pragma once
// What the world generator's steps (sim/world_*.cpp, one per data slice) share while they build
// one world: the options, the world so far, the plan each account was made from, and the naming
// and money helpers. Internal to the generator.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/rng.hpp"
#include "sim/time.hpp"
#include "sim/world.hpp"

namespace talvex::sim {

struct Category {
  const char *code;
  std::vector<const char *> lines; // product lines, also ad group themes
  std::vector<const char *> heads; // keyword stems
  std::vector<const char *> mods;  // keyword modifiers ("" = the bare stem)
  std::vector<const char *> negatives;
  std::vector<const char *> category_names;
};
const Category &category(const char *code);

// Hand-made shops of the main demo enterprise; the world they make covers every state the pages
// distinguish (connected, needing authorization, disconnected, never connected, no seller id).
struct AccountPlan {
  const char *country;
  std::vector<const char *> extra_profiles;
  bool bound_profile = true;
  const char *auth = "active"; // "active", "reauth_required", "revoked"
  bool active = true;
  int stop_days_ago = 0;
  std::vector<int> sp, sb, sd; // campaign variants
};

struct ShopPlan {
  std::string name;
  const char *country;
  std::string seller_id;
  const char *browser_profile;
  const char *category;
  std::vector<AccountPlan> accounts;
};
const std::vector<ShopPlan> &primary_shops();

std::string asin_for(std::uint64_t seed, std::uint64_t n);
std::string hex_id(std::uint64_t h, int len);
std::string uuid_like(std::uint64_t h);
std::string initials(const std::string &name);
// Whole hundredths of a local currency for an amount in dollars, in steps of `step`.
std::int64_t money(double usd, double per_usd, std::int64_t step);

// What the later steps need to know of how an account was planned.
struct AccountBuild {
  const Category *category = nullptr;
  AccountPlan plan;
  int shop_kind = 1;                       // 1: hand-made shop, 2: generated extra shop, 3: lean
  std::size_t own_profile = 0;             // index in world.profiles of its own marketplace's
  std::vector<std::int64_t> product_ids;   // its catalogue, in order
  std::vector<std::int64_t> portfolio_ids; // its portfolios that are not archived
};

struct WorldBuild {
  const WorldOptions &options;
  World world;
  std::vector<AccountBuild> accounts; // by account id - 1

  AccountBuild &of(const Account &a) { return accounts[static_cast<std::size_t>(a.id - 1)]; }
  const Profile &own_profile(const Account &a) const {
    return world.profiles[accounts[static_cast<std::size_t>(a.id - 1)].own_profile];
  }
  std::int64_t today_of(const std::string &tz) const {
    return zone_or_utc(tz).local(options.now_ms).day;
  }
};

} // namespace talvex::sim
