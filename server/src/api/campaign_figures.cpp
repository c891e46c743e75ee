/*
 * Turns query parameters into a Period and reads campaign figures for it from store::metrics.
 * period_of parses and checks from, to and attributionWindow, throwing 400 ApiErrors, and
 * required_period also insists on the dates. metrics and chart each fill an m::Query at campaign
 * level and run m::aggregate, while totals goes through m::campaign_totals. chart fills days
 * without rows with no_traffic, so the days from..to each get exactly one point.
 */
#include "api/campaign_figures.hpp"

#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"

namespace talvex::api::campaign_figures {

namespace m = store::metrics;

namespace {

// Largest allowed gap between the day numbers: to - from must stay below it, so from day 0 to day
// 365 (366 inclusive days) passes and day 366 is refused.
constexpr std::int64_t kMaxDays = 366;

// Nothing for an absent or empty parameter; a present text that sim::parse_day rejects throws 400
// naming the field.
std::optional<std::int64_t> day_of(const http::Ctx &c, const char *name) {
  const auto v = c.query(name);
  if (!v || v->empty())
    return std::nullopt;
  const auto d = sim::parse_day(*v);
  if (!d)
    throw http::ApiError(400, "invalid_field", std::string(name) + " must be a date YYYY-MM-DD",
                         {{"field", name}});
  return d;
}

// Absent or empty means the index of "14d"; a negative index from sim::window_index is how an
// unknown window shows up.
int window_of(const http::Ctx &c) {
  const auto v = c.query("attributionWindow");
  if (!v || v->empty())
    return sim::window_index("14d");
  const int w = sim::window_index(*v);
  if (w < 0)
    throw http::ApiError(400, "invalid_field", "attributionWindow must be 1d, 7d, 14d or 30d",
                         {{"field", "attributionWindow"}});
  return w;
}

} // namespace

std::optional<Period> period_of(const http::Ctx &c) {
  const auto from = day_of(c, "from");
  const auto to = day_of(c, "to");
  // The window is parsed before the dates are checked, so a bad attributionWindow is refused even
  // when no period is asked for.
  const int window = window_of(c);
  if (!from && !to)
    return std::nullopt;
  // Exactly one date was given: the error names the one that is missing.
  if (!from || !to)
    throw http::ApiError(400, "invalid_field", "from and to go together",
                         {{"field", from ? "to" : "from"}});
  if (*from > *to)
    throw http::ApiError(400, "invalid_field", "from is after to", {{"field", "from"}});
  if (*to - *from >= kMaxDays)
    throw http::ApiError(400, "invalid_field", "a period has at most 366 days",
                         {{"field", "from"}});
  // The dates are written back from their day numbers, so the Period always holds the formatted
  // text.
  return Period{sim::format_day(*from), sim::format_day(*to), window};
}

Period required_period(const http::Ctx &c) {
  const auto p = period_of(c);
  if (!p)
    throw http::ApiError(400, "invalid_field", "from and to are required", {{"field", "from"}});
  return *p;
}

std::map<std::int64_t, Json> metrics(store::Connection &c, std::int64_t enterprise_id,
                                     const std::vector<std::int64_t> &ids,
                                     std::optional<std::int64_t> account_id,
                                     const std::optional<std::string> &campaign_type,
                                     const Period &p) {
  m::Query q;
  q.enterprise_id = enterprise_id;
  // account_ids is set only when an account is given.
  if (account_id)
    q.account_ids = {*account_id};
  q.campaign_ids = ids;
  q.campaign_type = campaign_type;
  q.from = p.from;
  q.to = p.to;
  q.window = p.window;
  q.level = m::Level::Campaign;
  std::map<std::int64_t, Json> out;
  // Campaigns without facts get no entry here; callers fill them in (detail uses no_traffic).
  for (const m::Row &r : m::aggregate(c, q))
    out[r.id] = m::to_json(r);
  return out;
}

std::unordered_map<std::int64_t, m::Row> totals(store::Connection &c, std::int64_t enterprise_id,
                                                std::optional<std::int64_t> account_id,
                                                const Period &p) {
  return m::campaign_totals(c, enterprise_id, account_id, p.from, p.to, p.window);
}

// sales and orders keep the Row's defaults unless the type is sponsoredProducts or the window is
// 14d, where they become 0: a sponsoredBrands campaign at "7d" leaves them unset, at "14d" it
// reports 0.
m::Row no_traffic_row(const std::string &campaign_type, int window) {
  m::Row r;
  // Conversions of SB and SD are delivered for 14 days only: elsewhere they are unknown.
  if (campaign_type == "sponsoredProducts" || window == sim::window_index("14d")) {
    r.sales = 0;
    r.orders = 0;
  }
  return r;
}

Json no_traffic(const std::string &campaign_type, int window) {
  return m::to_json(no_traffic_row(campaign_type, window));
}

Json chart(store::Connection &c, std::int64_t enterprise_id, std::int64_t campaign_id,
           std::int64_t account_id, const std::string &campaign_type, const Period &p) {
  m::Query q;
  q.enterprise_id = enterprise_id;
  q.account_ids = {account_id};
  q.campaign_ids = {campaign_id};
  q.from = p.from;
  q.to = p.to;
  q.window = p.window;
  q.level = m::Level::Campaign;
  q.by_day = true;
  std::map<std::string, Json> by_day;
  for (const m::Row &r : m::aggregate(c, q))
    by_day[r.day] = m::to_json(r);
  Json out = Json::array();
  // Dereferenced unchecked: the Period's dates come from period_of, which formatted them from
  // valid days.
  const std::int64_t first = *sim::parse_day(p.from), last = *sim::parse_day(p.to);
  // Inclusive on both ends, so from equal to to gives a single point.
  for (std::int64_t d = first; d <= last; ++d) {
    const std::string day = sim::format_day(d);
    const auto it = by_day.find(day);
    // The date is set after choosing the point, so aggregated and zero-traffic points both carry
    // it.
    Json point = it != by_day.end() ? it->second : no_traffic(campaign_type, p.window);
    point["date"] = day;
    out.push_back(std::move(point));
  }
  return out;
}

} // namespace talvex::api::campaign_figures
