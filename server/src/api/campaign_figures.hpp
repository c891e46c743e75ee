#pragma once
// Campaign figures over a period of account-local days, from the one aggregation of the facts
// (store/ads_metrics.hpp): list rows, detail and chart all sum the same rows, so they agree to
// the cent.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "http/router.hpp"
#include "store/ads_metrics.hpp"
#include "store/database.hpp"

namespace talvex::api::campaign_figures {

struct Period {
  std::string from, to; // YYYY-MM-DD, inclusive, in each account's local days
  int window = 2;       // index of "1d","7d","14d","30d"
};

// `from`, `to` and `attributionWindow` (default "14d") of the query: nothing when neither date is
// given; 400 for a malformed date or window, `from` after `to`, or more than 366 days.
std::optional<Period> period_of(const http::Ctx &c);
// The same, but the dates are required.
Period required_period(const http::Ctx &c);

// `metrics` of each campaign among `ids` (empty: every campaign of the enterprise, optionally of
// one account and type); a campaign without facts gets zero traffic.
std::map<std::int64_t, Json> metrics(store::Connection &c, std::int64_t enterprise_id,
                                     const std::vector<std::int64_t> &ids,
                                     std::optional<std::int64_t> account_id,
                                     const std::optional<std::string> &campaign_type,
                                     const Period &p);

// Totals per campaign of the enterprise's accounts (or one), from the same roll-up as metrics();
// the campaign list's read, where every campaign of an account is wanted.
std::unordered_map<std::int64_t, store::metrics::Row>
totals(store::Connection &c, std::int64_t enterprise_id, std::optional<std::int64_t> account_id,
       const Period &p);

// The figures of a campaign without facts in the period: zero traffic; sales and orders only
// where the window is delivered for its type.
store::metrics::Row no_traffic_row(const std::string &campaign_type, int window);
Json no_traffic(const std::string &campaign_type, int window);

// One point per day from..to: {date, impressions, clicks, spend, sales?, orders?}.
Json chart(store::Connection &c, std::int64_t enterprise_id, std::int64_t campaign_id,
           std::int64_t account_id, const std::string &campaign_type, const Period &p);

} // namespace talvex::api::campaign_figures
