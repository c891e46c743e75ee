#pragma once
// The one aggregation of the fact tables. Campaign lists, detail charts, reports, the dashboard,
// rules and alerts all read their figures here, so that the same scope and days give the same
// totals on every page.
//
// Days are the account's local report days. Today's hours so far are included at every level
// except product ads (their rows arrive once a day completes). Money is in hundredths of the
// account currency; accounts are never summed across currencies here: group by account (or the
// caller sums per currency).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::metrics {

enum class Level { Account, Campaign, AdGroup, Keyword, Target, ProductAd };

struct Query {
  std::int64_t enterprise_id = 0;
  std::vector<std::int64_t> account_ids;    // empty: every account of the enterprise
  std::vector<std::int64_t> campaign_ids;   // empty: every campaign
  std::optional<std::string> campaign_type; // "sponsoredProducts" | "sponsoredBrands" | ...
  std::string from, to;                     // local days YYYY-MM-DD, inclusive
  int window = 2;                           // index into sim::kWindows ("1d","7d","14d","30d")
  Level level = Level::Campaign;
  bool by_day = false; // one row per id and day, in day order
  // One page read in SQL instead of every group: rows ordered by day (when by_day) then id,
  // `limit` of them from `offset`. Needs exactly one account.
  std::optional<std::int64_t> limit;
  std::int64_t offset = 0;
};

struct Row {
  std::int64_t account_id = 0;
  std::int64_t id = 0; // id at the level (the account id for Level::Account)
  std::string day;     // set when by_day
  std::int64_t impressions = 0, clicks = 0, spend = 0;
  // Absent when any fact row of the group lacks the window (Sponsored Brands and Display deliver
  // only 14 days): a partial sum would set one type's sales against every type's spend.
  std::optional<std::int64_t> sales, orders;
};

// Rows of groups that have facts; a group without any fact row is absent, never zero. Ordered by
// account, id, then day (paged: day, then id). Throws std::invalid_argument on a window outside 0..3.
std::vector<Row> aggregate(Connection &c, const Query &q);

// The keyword or target days of one account (Level::Keyword or Level::Target, exactly one
// account), handed over one (entity, day) group at a time rather than held: a month of a large
// account is tens of thousands of rows. The same groups and sums as aggregate() with by_day, in
// no particular order; nothing for an account outside the enterprise. Throws
// std::invalid_argument for another level or account count, or a window outside 0..3.
void each_entity_day(Connection &c, const Query &q, const std::function<void(const Row &)> &fn);

// Per-campaign totals of the accounts of the enterprise (one when given) over from..to: the same
// sums as aggregate() at Level::Campaign, read in the roll-up's key order and added up here, which
// spares SQLite a sort of every campaign-day of a large account. Campaigns without facts are absent.
std::unordered_map<std::int64_t, Row> campaign_totals(Connection &c, std::int64_t enterprise_id,
                                                      std::optional<std::int64_t> account_id,
                                                      const std::string &from,
                                                      const std::string &to, int window);

// Per-entity totals of one account's keywords, targets or product ads over periods of whole
// local days: for each period, the same sums as aggregate() at that level, ordered by id. The
// periods' days are read in one pass over the fact rows' key order and added up here, so no
// period length makes SQLite group and sort. Entities without facts in a period are absent from
// it. `only` reads one entity, by key seeks. Throws std::invalid_argument for other levels or a
// window outside 0..3.
struct Period {
  std::string from, to; // local days YYYY-MM-DD, inclusive
};
std::vector<std::vector<Row>> entity_totals(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id, Level level,
                                            const std::vector<Period> &periods, int window,
                                            std::optional<std::int64_t> only = std::nullopt);

// Sums rows that share a currency (e.g. the campaigns of one account); sales and orders stay
// absent if they are absent in any row.
Row sum(const std::vector<Row> &rows);

// {impressions, clicks, spend, sales?, orders?, ctr?, cpc?, acos?, roas?}: money in currency
// units, ctr and acos as fractions, roas as a ratio. A ratio appears only when its divisor is
// above 0; sales and orders (and acos, roas) only when known.
Json to_json(const Row &r);

} // namespace talvex::store::metrics
