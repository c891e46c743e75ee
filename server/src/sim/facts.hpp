// The fact model: impressions, clicks, spend, sales and orders of every serving keyword and
// product target per local day (and per hour for today), as a pure function of the seed, the
// entity and the day. Amounts are integers in hundredths of the account currency so that sums in
// SQL are exact and every aggregate agrees with every other.
//
// Shapes: a weekday rhythm, seasonality (January dip, Prime Day, the Q4 ramp and Cyber week),
// slow campaign trends, keywords that never convert, campaigns held by their daily budget (their
// traffic stops during the day) and campaigns allowed to overspend by up to a quarter.
// Attribution: sales and orders grow with the window (1d ≤ 7d ≤ 14d ≤ 30d); Sponsored Brands
// and Display deliver only the 14-day window, the others are missing (not zero).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/world.hpp"

namespace talvex::sim {

enum class EntityKind : int { Keyword = 1, Target = 2 };

inline constexpr int kWindowCount = 4;
inline constexpr std::array<const char *, kWindowCount> kWindows = {"1d", "7d", "14d", "30d"};
// Index of an attribution window text, or -1.
int window_index(const std::string &window);

struct EntityTraits {
  double impressions = 0; // expected impressions on an ordinary day
  double serve_rate = 1;  // share of days the entity wins any auction
  double ctr = 0;
  double cvr = 0;         // 0: never converts
  double cpc = 0;         // hundredths
  double order_value = 0; // hundredths
};

// Traits of one keyword or target; `bid` and `price` in hundredths, `per_usd` the price level.
EntityTraits entity_traits(std::uint64_t seed, EntityKind kind, std::int64_t id, AdType type,
                           const std::string &match_or_kind, std::int64_t bid, std::int64_t price,
                           double per_usd);
double expected_daily_spend(const EntityTraits &t);

struct Metrics {
  std::int64_t impressions = 0, clicks = 0, spend = 0;
  std::array<std::optional<std::int64_t>, kWindowCount> sales{}, orders{};
};

struct FactEntity {
  EntityKind kind;
  std::int64_t id;
  std::int64_t ad_group_id;
  EntityTraits traits;
  std::int64_t from_day, until_day; // absolute local days, inclusive
};

struct FactProduct {
  std::int64_t product_ad_id;
  std::int64_t ad_group_id;
  std::int64_t from_day, until_day;
};

struct FactCampaign {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  AdType type = AdType::SP;
  std::int64_t budget = 0; // daily, hundredths
  bool overspends = false;
  std::int64_t from_day = 0, until_day = 0;
  std::int64_t money_step = 1; // 100 for currencies without minor units (JPY)
  std::vector<FactEntity> entities;
  std::vector<FactProduct> products;
};

struct FactRow {
  EntityKind kind;
  std::int64_t entity_id;
  std::int64_t ad_group_id;
  Metrics m;
};

struct CampaignDay {
  std::int64_t day = 0;
  std::vector<FactRow> rows;
  double served_fraction = 1; // < 1 when the budget ran out during the day
};

// All facts of a campaign on one local day.
CampaignDay campaign_day(std::uint64_t seed, const FactCampaign &c, std::int64_t day);

struct HourRow {
  int hour;
  FactRow row;
};
// Hourly rows of the day for hours [0, upto_hour); over all 24 hours they sum to the day exactly.
void hourly_rows(std::uint64_t seed, const FactCampaign &c, const CampaignDay &day, int upto_hour,
                 std::vector<HourRow> &out);

struct ProductRow {
  std::int64_t product_ad_id;
  std::int64_t ad_group_id;
  Metrics m;
};
// The day's traffic of each ad group shared among its serving product ads; per ad group the
// product rows sum exactly to the entity rows.
void product_rows(std::uint64_t seed, const FactCampaign &c, const CampaignDay &day,
                  std::vector<ProductRow> &out);

// Splits `total` into parts proportional to `weights` (largest remainder, ties to the lower
// index); the parts sum to `total`. When every weight is 0 the fallback weights are used.
std::vector<std::int64_t> split_integer(std::int64_t total, const std::vector<double> &weights);

// Splits a metric set along weights, keeping clicks within impressions, orders within clicks and
// the attribution windows nested; the parts sum to the whole in every field.
std::vector<Metrics> split_metrics(const Metrics &whole, const std::vector<double> &weights);

// Day multiplier shared by every entity of a campaign (weekday, season, trend, noise).
double day_factor(std::uint64_t seed, std::int64_t campaign_id, std::int64_t day);

} // namespace talvex::sim
