// TEMPORARY local stand-in, not committed.
#include "store/ads_metrics.hpp"
#include <map>
#include <tuple>
namespace talvex::store::metrics {
std::vector<Row> aggregate(Connection &c, const Query &q) {
  static const char *sales[] = {"sales_1d", "sales_7d", "sales_14d", "sales_30d"};
  static const char *orders[] = {"orders_1d", "orders_7d", "orders_14d", "orders_30d"};
  std::string sql = std::string("SELECT f.account_id, f.campaign_id, f.day, f.impressions, f.clicks, f.spend, f.") +
                    sales[q.window] + ", f." + orders[q.window] +
                    " FROM ads_fact_campaign_daily f JOIN ads_accounts a ON a.id = f.account_id "
                    "WHERE a.enterprise_id = ? AND f.day BETWEEN ? AND ?";
  auto s = c.query(sql, q.enterprise_id, q.from, q.to);
  std::map<std::tuple<std::int64_t, std::int64_t, std::string>, Row> g;
  std::map<std::tuple<std::int64_t, std::int64_t, std::string>, bool> unknown;
  auto has = [](const std::vector<std::int64_t> &v, std::int64_t x) {
    if (v.empty()) return true;
    for (auto y : v) if (y == x) return true;
    return false;
  };
  while (s.step()) {
    std::int64_t acc = s.int64(0), cid = s.int64(1);
    if (!has(q.account_ids, acc) || !has(q.campaign_ids, cid)) continue;
    std::int64_t id = q.level == Level::Account ? acc : cid;
    auto key = std::make_tuple(acc, id, q.by_day ? s.text(2) : std::string());
    Row &r = g[key];
    r.account_id = acc; r.id = id; r.day = std::get<2>(key);
    r.impressions += s.int64(3); r.clicks += s.int64(4); r.spend += s.int64(5);
    auto sa = s.opt_int64(6), o = s.opt_int64(7);
    if (!sa || !o) unknown[key] = true;
    else { r.sales = r.sales.value_or(0) + *sa; r.orders = r.orders.value_or(0) + *o; }
  }
  std::vector<Row> out;
  for (auto &[k, r] : g) {
    if (unknown[k]) { r.sales.reset(); r.orders.reset(); }
    else if (!r.sales) { r.sales = 0; r.orders = 0; }
    out.push_back(r);
  }
  return out;
}
Json to_json(const Row &r) {
  Json j{{"impressions", r.impressions}, {"clicks", r.clicks}, {"spend", r.spend / 100.0}};
  if (r.sales) j["sales"] = *r.sales / 100.0;
  if (r.orders) j["orders"] = *r.orders;
  if (r.impressions > 0) j["ctr"] = double(r.clicks) / r.impressions;
  if (r.clicks > 0) j["cpc"] = r.spend / 100.0 / r.clicks;
  if (r.sales && *r.sales > 0) j["acos"] = double(r.spend) / *r.sales;
  if (r.sales && r.spend > 0) j["roas"] = double(*r.sales) / r.spend;
  return j;
}
}
