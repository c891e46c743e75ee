#include "api/entity_metrics.hpp"

#include <unordered_map>

#include "http/services.hpp"
#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"

namespace talvex::api::entities {

namespace {

constexpr const char *kFlat[] = {"impressions", "clicks", "ctr",    "spend",
                                 "sales",       "orders", "acos",   "roas"};

std::string day_query(http::Ctx &c, const char *name, const std::string &fallback) {
  auto v = c.query(name);
  if (!v || v->empty())
    return fallback;
  if (!sim::parse_day(*v))
    throw http::ApiError(400, "invalid_field", std::string(name) + " is a day YYYY-MM-DD",
                         {{"field", name}});
  return *v;
}

} // namespace

void attach_keyword_metrics(http::Ctx &c, const store::entities::Filter &f, Json &rows) {
  if (rows.empty())
    return;
  const std::int64_t today = store::now_ms() / 86400000;
  store::metrics::Query q;
  q.enterprise_id = f.enterprise_id;
  if (f.account_id)
    q.account_ids = {*f.account_id};
  if (f.campaign_id)
    q.campaign_ids = {*f.campaign_id};
  q.campaign_type = f.campaign_type;
  q.to = day_query(c, "to", sim::format_day(today));
  q.from = day_query(c, "from", sim::format_day(today - 29));
  q.level = store::metrics::Level::Keyword;
  if (auto w = c.query("attributionWindow"); w && !w->empty()) {
    q.window = sim::window_index(*w);
    if (q.window < 0)
      throw http::ApiError(400, "invalid_field", "attributionWindow is 1d, 7d, 14d or 30d",
                           {{"field", "attributionWindow"}});
  }
  const auto figures = c.services.db.read(
      [&](store::Connection &db) { return store::metrics::aggregate(db, q); });
  std::unordered_map<std::int64_t, const store::metrics::Row *> by_id;
  for (const auto &r : figures)
    by_id[r.id] = &r;
  for (Json &row : rows) {
    const auto found = by_id.find(std::stoll(row["id"].get<std::string>()));
    // No fact rows: the figures are unknown, never zero.
    Json m = found == by_id.end() ? Json(nullptr) : store::metrics::to_json(*found->second);
    for (const char *k : kFlat)
      row[k] = m.is_object() && m.contains(k) ? m[k] : Json(nullptr);
    row["metrics"] = std::move(m);
  }
}

} // namespace talvex::api::entities
