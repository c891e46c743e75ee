/*
 * Reads what the cross-account overview shows from SQLite. period_figures walks each account's
 * campaign daily fact rows once and folds every row into a per-day row and a per-campaign row,
 * then derives the account total from the day rows. empty_row and add carry the sums; sales and
 * orders stay known only while every folded row delivers them. connected_accounts lists the active
 * accounts and campaign_names resolves campaign ids to names, both scoped to the enterprise.
 */
#include "store/ads_overview.hpp"

#include <array>
#include <stdexcept>
#include <unordered_map>

#include "store/ads_store.hpp"

namespace talvex::store::overview {

namespace {
// An empty text becomes nullopt and an absent value stays absent, so callers test only for
// presence.
std::optional<std::string> known(std::optional<std::string> v) {
  if (v && v->empty())
    return std::nullopt;
  return v;
}
// One statement per attribution window: the column names are constants, never text from outside.
constexpr std::array<const char *, 4> kPeriodRows = {
    "SELECT day, campaign_id, impressions, clicks, spend, sales_1d, orders_1d FROM "
    "ads_fact_campaign_daily WHERE account_id = ?1 AND day BETWEEN ?2 AND ?3",
    "SELECT day, campaign_id, impressions, clicks, spend, sales_7d, orders_7d FROM "
    "ads_fact_campaign_daily WHERE account_id = ?1 AND day BETWEEN ?2 AND ?3",
    "SELECT day, campaign_id, impressions, clicks, spend, sales_14d, orders_14d FROM "
    "ads_fact_campaign_daily WHERE account_id = ?1 AND day BETWEEN ?2 AND ?3",
    "SELECT day, campaign_id, impressions, clicks, spend, sales_30d, orders_30d FROM "
    "ads_fact_campaign_daily WHERE account_id = ?1 AND day BETWEEN ?2 AND ?3",
};

// Sales and orders start at 0 rather than absent: add keeps a window known only while it is
// already known, so starting absent would make every sum absent.
metrics::Row empty_row(std::int64_t account_id, std::int64_t id) {
  metrics::Row r;
  r.account_id = account_id;
  r.id = id;
  r.sales = 0;
  r.orders = 0;
  return r;
}

// Adds one fact row; a window is known only while every row added delivers it.
void add(metrics::Row &r, std::int64_t impressions, std::int64_t clicks, std::int64_t spend,
         const std::optional<std::int64_t> &sales, const std::optional<std::int64_t> &orders) {
  r.impressions += impressions;
  r.clicks += clicks;
  r.spend += spend;
  // With r.sales = 5 and a row's sales 3 the sum is 8; one row without the window makes it
  // nullopt, and it stays nullopt for every later row.
  r.sales = r.sales && sales ? std::optional(*r.sales + *sales) : std::nullopt;
  r.orders = r.orders && orders ? std::optional(*r.orders + *orders) : std::nullopt;
}

} // namespace

std::vector<AccountFigures> period_figures(Connection &c, const std::vector<std::int64_t> &accounts,
                                           const std::string &from, const std::string &to,
                                           int window) {
  // Checked before kPeriodRows is indexed; a window outside 0..3 throws std::invalid_argument.
  if (window < 0 || window >= static_cast<int>(kPeriodRows.size()))
    throw std::invalid_argument("attribution window out of range");
  std::vector<AccountFigures> out;
  out.reserve(accounts.size());
  // Cleared for each account, so a campaign's position refers only to the current account's
  // campaigns vector.
  std::unordered_map<std::int64_t, std::size_t> slot; // campaign id → position in campaigns
  for (std::int64_t account : accounts) {
    AccountFigures f;
    slot.clear();
    auto s = c.query(kPeriodRows[static_cast<std::size_t>(window)], account, from, to);
    // Rows come in key order (day, then campaign), so a day's group closes when the day changes.
    while (s.step()) {
      const std::string day = s.text(0);
      const std::int64_t campaign = s.int64(1), impressions = s.int64(2), clicks = s.int64(3),
                         spend = s.int64(4);
      const auto sales = s.opt_int64(5), orders = s.opt_int64(6);
      // A day gets one entry only if its rows are adjacent in the result; rows of one day arriving
      // apart would open a second entry for it.
      if (f.days.empty() || f.days.back().day != day) {
        // Day rows carry the account id as their id, as Level::Account rows do.
        f.days.push_back(empty_row(account, account));
        f.days.back().day = day;
      }
      add(f.days.back(), impressions, clicks, spend, sales, orders);
      // try_emplace stores the next position only for a campaign not yet seen, so each campaign
      // gets exactly one row.
      auto [it, fresh] = slot.try_emplace(campaign, f.campaigns.size());
      if (fresh)
        f.campaigns.push_back(empty_row(account, campaign));
      add(f.campaigns[it->second], impressions, clicks, spend, sales, orders);
    }
    // An account without fact rows keeps total absent and empty days and campaigns rather than
    // zeros; the total is summed from the day rows, so an unknown window in any day leaves it
    // unknown.
    if (!f.days.empty()) {
      f.total = empty_row(account, account);
      for (const metrics::Row &d : f.days)
        add(*f.total, d.impressions, d.clicks, d.spend, d.sales, d.orders);
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<AccountHead> connected_accounts(Connection &c, std::int64_t enterprise_id) {
  auto s = c.query("SELECT id, account_name, profile_id, currency_code, timezone, is_active, "
                   "auth_status FROM ads_accounts WHERE enterprise_id = ? AND is_active = 1 "
                   "ORDER BY id",
                   enterprise_id);
  std::vector<AccountHead> out;
  while (s.step()) {
    AccountHead a;
    a.id = s.int64(0);
    a.name = s.text(1);
    a.profile_id = known(s.opt_text(2));
    a.currency = known(s.opt_text(3));
    a.timezone = known(s.opt_text(4));
    a.usable = ads::account_usable(s.int64(5) != 0, s.opt_text(6));
    out.push_back(std::move(a));
  }
  return out;
}

std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t enterprise_id,
                                                   const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, std::string> out;
  if (ids.empty())
    return out;
  // The ids go in as one JSON array text such as "[3,17]" read by json_each, so any number of ids
  // binds to a single parameter; ids outside the enterprise are simply absent from the map.
  std::string list = "[";
  for (std::int64_t id : ids)
    list += (list.size() > 1 ? "," : "") + std::to_string(id);
  list += "]";
  auto s = c.query("SELECT id, campaign_name FROM ads_campaigns WHERE enterprise_id = ?1 AND id IN "
                   "(SELECT value FROM json_each(?2))",
                   enterprise_id, list);
  while (s.step())
    out.emplace(s.int64(0), s.text(1));
  return out;
}

} // namespace talvex::store::overview
