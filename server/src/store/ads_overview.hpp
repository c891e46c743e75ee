#pragma once
// What the cross-account overview needs besides the figures: the connected accounts and the
// names of the campaigns it lists.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/ads_metrics.hpp"
#include "store/database.hpp"

namespace talvex::store::overview {

struct AccountHead {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> profile_id, currency, timezone;
  bool usable = false; // authorized: its facts keep arriving
};

// Every connected account of the enterprise in id order, those needing re-authorization
// included. An empty currency, time zone or profile reads as unknown.
std::vector<AccountHead> connected_accounts(Connection &c, std::int64_t enterprise_id);

// One account's figures over a period, summed as metrics::aggregate() sums them at the account
// level, by account and day, and by campaign; groups without fact rows are absent.
struct AccountFigures {
  std::optional<metrics::Row> total;
  std::vector<metrics::Row> days;      // day order
  std::vector<metrics::Row> campaigns; // in no particular order
};

// The figures of each given account over from..to (local days, inclusive) in `window`, in one
// walk of the per-campaign roll-up in its key order: no grouping or sorting in SQL, which at ten
// thousand campaigns per account is most of the cost of three separate aggregations.
std::vector<AccountFigures> period_figures(Connection &c, const std::vector<std::int64_t> &accounts,
                                           const std::string &from, const std::string &to,
                                           int window);

// Names of the given campaigns of the enterprise.
std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t enterprise_id,
                                                   const std::vector<std::int64_t> &ids);

} // namespace talvex::store::overview
