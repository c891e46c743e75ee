#include "store/ads_metrics.hpp"

#include <stdexcept>

namespace talvex::store::metrics {
namespace {

// Per level: the table and the id column. Campaign sums read the per-campaign roll-up.
struct Source {
  const char *table;
  const char *id;
  const char *extra; // further condition on the fact rows
};

Source source_of(Level l) {
  switch (l) {
  case Level::Account: return {"ads_fact_campaign_daily", "f.account_id", "1"};
  case Level::Campaign: return {"ads_fact_campaign_daily", "f.campaign_id", "1"};
  case Level::AdGroup: return {"ads_facts", "f.ad_group_id", "1"};
  case Level::Keyword: return {"ads_facts", "f.entity_id", "f.entity_kind = 1"};
  case Level::Target: return {"ads_facts", "f.entity_id", "f.entity_kind = 2"};
  case Level::ProductAd: return {"ads_fact_product_daily", "f.product_ad_id", "1"};
  }
  throw std::invalid_argument("unknown level");
}

constexpr const char *kWindowCols[] = {"1d", "7d", "14d", "30d"};

Json id_list(const std::vector<std::int64_t> &ids) {
  Json a = Json::array();
  for (auto id : ids)
    a.push_back(id);
  return a;
}

} // namespace

std::vector<Row> aggregate(Connection &c, const Query &q) {
  if (q.window < 0 || q.window > 3)
    throw std::invalid_argument("attribution window out of range");
  const Source s = source_of(q.level);
  const std::string w = kWindowCols[q.window];
  const std::string day_col = q.by_day ? "f.day" : "''";
  // Only fixed fragments are joined; every outside value is bound.
  const std::string sql =
      "SELECT f.account_id, " + std::string(s.id) + ", " + day_col +
      ", SUM(f.impressions), SUM(f.clicks), SUM(f.spend), "
      "CASE WHEN COUNT(f.sales_" + w + ") = COUNT(*) THEN SUM(f.sales_" + w + ") END, "
      "CASE WHEN COUNT(f.orders_" + w + ") = COUNT(*) THEN SUM(f.orders_" + w + ") END "
      "FROM " + s.table + " f JOIN ads_accounts a ON a.id = f.account_id "
      "JOIN ads_campaigns cp ON cp.id = f.campaign_id "
      "WHERE a.enterprise_id = ?1 AND f.day BETWEEN ?2 AND ?3 AND " + s.extra +
      " AND (?4 = '[]' OR f.account_id IN (SELECT value FROM json_each(?4)))"
      " AND (?5 = '[]' OR f.campaign_id IN (SELECT value FROM json_each(?5)))"
      " AND (?6 IS NULL OR cp.campaign_type = ?6)"
      " GROUP BY f.account_id, " + s.id + (q.by_day ? ", f.day" : "") +
      " ORDER BY f.account_id, " + s.id + (q.by_day ? ", f.day" : "");
  std::vector<Row> out;
  auto st = c.query(sql, q.enterprise_id, q.from, q.to, id_list(q.account_ids).dump(),
                    id_list(q.campaign_ids).dump(), q.campaign_type);
  while (st.step()) {
    Row r;
    r.account_id = st.int64(0);
    r.id = st.int64(1);
    r.day = st.text(2);
    r.impressions = st.int64(3);
    r.clicks = st.int64(4);
    r.spend = st.int64(5);
    r.sales = st.opt_int64(6);
    r.orders = st.opt_int64(7);
    out.push_back(std::move(r));
  }
  return out;
}

Row sum(const std::vector<Row> &rows) {
  Row t;
  bool sales = true, orders = true;
  std::int64_t s = 0, o = 0;
  for (const Row &r : rows) {
    t.impressions += r.impressions;
    t.clicks += r.clicks;
    t.spend += r.spend;
    if (r.sales) s += *r.sales; else sales = false;
    if (r.orders) o += *r.orders; else orders = false;
  }
  if (sales) t.sales = s;
  if (orders) t.orders = o;
  return t;
}

Json to_json(const Row &r) {
  Json j{{"impressions", r.impressions}, {"clicks", r.clicks}, {"spend", r.spend / 100.0}};
  if (r.sales) j["sales"] = *r.sales / 100.0;
  if (r.orders) j["orders"] = *r.orders;
  if (r.impressions > 0) j["ctr"] = static_cast<double>(r.clicks) / r.impressions;
  if (r.clicks > 0) j["cpc"] = r.spend / 100.0 / r.clicks;
  if (r.sales && *r.sales > 0) j["acos"] = static_cast<double>(r.spend) / *r.sales;
  if (r.sales && r.spend > 0) j["roas"] = static_cast<double>(*r.sales) / r.spend;
  return j;
}

} // namespace talvex::store::metrics
