#include "store/ads_metrics.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "sim/time.hpp"

namespace talvex::store::metrics {
namespace {

// Column names per attribution window; the window is an index, never text from outside.
constexpr std::array<const char *, 4> kSales = {"sales_1d", "sales_7d", "sales_14d", "sales_30d"};
constexpr std::array<const char *, 4> kOrders = {"orders_1d", "orders_7d", "orders_14d",
                                                 "orders_30d"};

struct Source {
  const char *table;
  const char *id;
  const char *extra_filter; // "" or " AND ..."
};

// Campaign and account sums read the per-campaign roll-up; finer levels the entity rows (the
// view adds today's hours).
Source source_of(Level level) {
  switch (level) {
  case Level::Account:
    return {"ads_fact_campaign_daily", "account_id", ""};
  case Level::Campaign:
    return {"ads_fact_campaign_daily", "campaign_id", ""};
  case Level::AdGroup:
    return {"ads_facts", "ad_group_id", ""};
  case Level::Keyword:
    return {"ads_facts", "entity_id", " AND entity_kind = 1"};
  case Level::Target:
    return {"ads_facts", "entity_id", " AND entity_kind = 2"};
  case Level::ProductAd:
    return {"ads_fact_product_daily", "product_ad_id", ""};
  }
  throw std::invalid_argument("unknown metrics level");
}

std::string id_list(const std::vector<std::int64_t> &ids) {
  Json a = Json::array();
  for (std::int64_t id : ids)
    a.push_back(id);
  return a.dump();
}

double units(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

Row read_row(const Statement &s) {
  Row r;
  r.account_id = s.int64(0);
  r.id = s.int64(1);
  r.day = s.text(2);
  r.impressions = s.int64(3);
  r.clicks = s.int64(4);
  r.spend = s.int64(5);
  r.sales = s.opt_int64(6);
  r.orders = s.opt_int64(7);
  return r;
}

// The days from..to as a JSON list, when both are days and the range is not long; an inverted
// range gives an empty list.
std::optional<std::string> days_of(const std::string &from, const std::string &to) {
  const auto first = sim::parse_day(from), last = sim::parse_day(to);
  if (!first || !last || *last - *first > 400)
    return std::nullopt;
  Json days = Json::array();
  for (std::int64_t d = *first; d <= *last; ++d)
    days.push_back(sim::format_day(d));
  return days.dump();
}

// Keyword or target days of one account, straight from the tables. Completed days hold one fact
// row per entity and day and today only hourly rows, so the completed arm needs no grouping and
// walks the primary key (account, day, kind, entity): same sums as the facts view, without its
// grouping. `tail` orders or pages the union.
Statement entity_day_rows(Connection &c, const Query &q, int kind, const char *tail) {
  const std::string sales = kSales[static_cast<std::size_t>(q.window)];
  const std::string orders = kOrders[static_cast<std::size_t>(q.window)];
  // The days named one by one let the key (account, day, kind, entity) reach the kind's rows
  // directly; a range of days also walks every row of the other kind.
  const auto days = days_of(q.from, q.to);
  std::string filter =
      std::string(" WHERE account_id = ?3 AND ") +
      (days ? "day IN (SELECT value FROM json_each(?7))" : "day BETWEEN ?1 AND ?2") +
      " AND entity_kind = ?4";
  if (!q.campaign_ids.empty())
    filter += " AND campaign_id IN (SELECT value FROM json_each(?5))";
  if (q.campaign_type)
    filter += " AND campaign_id IN (SELECT id FROM ads_campaigns WHERE account_id = ?3 AND "
              "campaign_type = ?6)";
  const std::string sql =
      "SELECT account_id, entity_id, day, impressions, clicks, spend, " + sales + ", " + orders +
      " FROM ads_fact_daily" + filter +
      " UNION ALL SELECT account_id, entity_id, day, SUM(impressions), SUM(clicks), SUM(spend), "
      "SUM(" + sales + "), SUM(" + orders + ") FROM ads_fact_hourly" + filter +
      " GROUP BY account_id, day, entity_kind, entity_id" + tail;
  Statement s = c.query(sql);
  s.bind(1, q.from).bind(2, q.to).bind(3, q.account_ids.front()).bind(4, kind);
  if (!q.campaign_ids.empty())
    s.bind(5, id_list(q.campaign_ids));
  if (q.campaign_type)
    s.bind(6, *q.campaign_type);
  if (days)
    s.bind(7, *days);
  return s;
}

// A page of keyword or target days in the page's order: the read stops after offset + limit rows
// instead of grouping and sorting the whole range.
std::vector<Row> entity_day_page(Connection &c, const Query &q, int kind) {
  Statement s = entity_day_rows(c, q, kind, " ORDER BY 3, 2 LIMIT ?9 OFFSET ?10");
  s.bind(9, *q.limit).bind(10, q.offset);
  std::vector<Row> out;
  while (s.step())
    out.push_back(read_row(s));
  return out;
}

// Adds a row of the same group; a window absent from either stays absent.
void add_into(Row &into, const Row &r) {
  into.impressions += r.impressions;
  into.clicks += r.clicks;
  into.spend += r.spend;
  into.sales = into.sales && r.sales ? std::optional(*into.sales + *r.sales) : std::nullopt;
  into.orders = into.orders && r.orders ? std::optional(*into.orders + *r.orders) : std::nullopt;
}

// Every keyword or target group of one account, summed here: SQLite's grouping and sorting of a
// month of a large account's rows cost several times the read itself. Same rows and order as the
// general query (id, then day). Days are sorted in a compact form (the day as an index into the
// range's few distinct days), which keeps the memory touched per request small.
std::vector<Row> entity_groups(Connection &c, const Query &q, int kind) {
  struct Fact {
    std::int64_t id;
    std::int32_t day;
    bool has_sales, has_orders;
    std::int64_t impressions, clicks, spend, sales, orders;
  };
  Statement s = entity_day_rows(c, q, kind, "");
  const std::int64_t account = q.account_ids.front();
  if (!q.by_day) {
    // A period per entity: summed as the rows come, a few thousand groups at most.
    std::unordered_map<std::int64_t, Row> sums;
    while (s.step()) {
      Row r = read_row(s);
      r.day.clear();
      auto [it, fresh] = sums.try_emplace(r.id);
      if (fresh)
        it->second = std::move(r);
      else
        add_into(it->second, r);
    }
    std::vector<Row> out;
    out.reserve(sums.size());
    for (auto &[id, r] : sums)
      out.push_back(std::move(r));
    std::sort(out.begin(), out.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    return out;
  }
  std::vector<std::string> days; // distinct, in the order met
  std::vector<Fact> facts;
  while (s.step()) {
    std::int32_t day = 0;
    std::string d = s.text(2);
    // Completed days arrive in day order; today's hours come last.
    auto it = std::find(days.rbegin(), days.rend(), d);
    if (it == days.rend()) {
      days.push_back(std::move(d));
      day = static_cast<std::int32_t>(days.size() - 1);
    } else {
      day = static_cast<std::int32_t>(days.rend() - it - 1);
    }
    facts.push_back({s.int64(1), day, !s.is_null(6), !s.is_null(7), s.int64(3), s.int64(4),
                     s.int64(5), s.is_null(6) ? 0 : s.int64(6), s.is_null(7) ? 0 : s.int64(7)});
  }
  // Day indices ranked in the days' text order.
  {
    std::vector<std::int32_t> order(days.size()), rank(days.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = static_cast<std::int32_t>(i);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return days[a] < days[b]; });
    std::vector<std::string> sorted(days.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank[static_cast<std::size_t>(order[r])] = static_cast<std::int32_t>(r);
      sorted[r] = std::move(days[static_cast<std::size_t>(order[r])]);
    }
    days = std::move(sorted);
    for (Fact &f : facts)
      f.day = rank[static_cast<std::size_t>(f.day)];
  }
  std::sort(facts.begin(), facts.end(), [](const Fact &a, const Fact &b) {
    return a.id != b.id ? a.id < b.id : a.day < b.day;
  });
  std::size_t groups = 0;
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (i == 0 || facts[i].id != facts[i - 1].id || facts[i].day != facts[i - 1].day)
      ++groups;
  std::vector<Row> out;
  out.reserve(groups);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const Fact &f = facts[i];
    Row r;
    r.impressions = f.impressions, r.clicks = f.clicks, r.spend = f.spend;
    if (f.has_sales)
      r.sales = f.sales;
    if (f.has_orders)
      r.orders = f.orders;
    if (i > 0 && f.id == facts[i - 1].id && f.day == facts[i - 1].day) {
      add_into(out.back(), r);
      continue;
    }
    r.account_id = account;
    r.id = f.id;
    r.day = days[static_cast<std::size_t>(f.day)];
    out.push_back(std::move(r));
  }
  return out;
}

bool account_of_enterprise(Connection &c, std::int64_t enterprise_id, std::int64_t account_id) {
  return c.scalar_int("SELECT 1 FROM ads_accounts WHERE id = ? AND enterprise_id = ?", account_id,
                      enterprise_id)
      .has_value();
}

} // namespace

std::vector<Row> aggregate(Connection &c, const Query &q) {
  if (q.window < 0 || q.window >= static_cast<int>(kSales.size()))
    throw std::invalid_argument("attribution window out of range");
  if (q.limit && q.account_ids.size() != 1)
    throw std::invalid_argument("a paged read covers one account");
  const bool entity_level = q.level == Level::Keyword || q.level == Level::Target;
  if (entity_level && q.account_ids.size() == 1 && (!q.limit || q.by_day)) {
    if (!account_of_enterprise(c, q.enterprise_id, q.account_ids.front()))
      return {};
    const int kind = q.level == Level::Keyword ? 1 : 2;
    return q.limit ? entity_day_page(c, q, kind) : entity_groups(c, q, kind);
  }
  const Source src = source_of(q.level);
  const std::string sales = kSales[static_cast<std::size_t>(q.window)];
  const std::string orders = kOrders[static_cast<std::size_t>(q.window)];
  const std::string id = src.id;

  // Every piece of SQL below is a constant of this file; outside values are bound parameters.
  std::string sql = "SELECT account_id, " + id + ", " + (q.by_day ? "day" : "''") +
                    ", SUM(impressions), SUM(clicks), SUM(spend), "
                    "CASE WHEN COUNT(*) = COUNT(" + sales + ") THEN SUM(" + sales + ") END, "
                    "CASE WHEN COUNT(*) = COUNT(" + orders + ") THEN SUM(" + orders + ") END "
                    "FROM " + src.table +
                    " WHERE day BETWEEN ?1 AND ?2"
                    " AND account_id IN (SELECT id FROM ads_accounts WHERE enterprise_id = ?3";
  if (!q.account_ids.empty())
    sql += " AND id IN (SELECT value FROM json_each(?4))";
  sql += ")";
  // One account as a plain comparison as well: SQLite pushes it into the facts view's arms (it
  // does not push the subquery), so the read stays on that account's rows.
  if (q.account_ids.size() == 1)
    sql += " AND account_id = ?7";
  if (!q.campaign_ids.empty())
    sql += " AND campaign_id IN (SELECT value FROM json_each(?5))";
  if (q.campaign_type)
    sql += " AND campaign_id IN (SELECT id FROM ads_campaigns WHERE enterprise_id = ?3 AND "
           "campaign_type = ?6)";
  sql += src.extra_filter;
  // At the account level the id is the account: naming it twice would hide the key order from
  // SQLite, which then sorts every group instead of reading them in order.
  const std::string group = q.level == Level::Account ? "account_id" : "account_id, " + id;
  sql += " GROUP BY " + group + (q.by_day ? ", day" : "");
  if (q.limit)
    sql += std::string(" ORDER BY ") + (q.by_day ? "day, " : "") + id + " LIMIT ?8 OFFSET ?9";
  else
    sql += " ORDER BY " + group + (q.by_day ? ", day" : "");

  Statement s = c.query(sql);
  s.bind(1, q.from).bind(2, q.to).bind(3, q.enterprise_id);
  if (!q.account_ids.empty())
    s.bind(4, id_list(q.account_ids));
  if (!q.campaign_ids.empty())
    s.bind(5, id_list(q.campaign_ids));
  if (q.campaign_type)
    s.bind(6, *q.campaign_type);
  if (q.account_ids.size() == 1)
    s.bind(7, q.account_ids.front());
  if (q.limit)
    s.bind(8, *q.limit).bind(9, q.offset);

  std::vector<Row> out;
  while (s.step())
    out.push_back(read_row(s));
  return out;
}

void each_entity_day(Connection &c, const Query &q, const std::function<void(const Row &)> &fn) {
  if (q.window < 0 || q.window >= static_cast<int>(kSales.size()))
    throw std::invalid_argument("attribution window out of range");
  if ((q.level != Level::Keyword && q.level != Level::Target) || q.account_ids.size() != 1)
    throw std::invalid_argument("entity days are read for keywords or targets of one account");
  if (!account_of_enterprise(c, q.enterprise_id, q.account_ids.front()))
    return;
  // Completed days hold only daily rows and today only hourly ones: each group comes once.
  Statement s = entity_day_rows(c, q, q.level == Level::Keyword ? 1 : 2, "");
  Row r;
  while (s.step()) {
    r = read_row(s);
    fn(r);
  }
}

std::unordered_map<std::int64_t, Row> campaign_totals(Connection &c, std::int64_t enterprise_id,
                                                      std::optional<std::int64_t> account_id,
                                                      const std::string &from,
                                                      const std::string &to, int window) {
  if (window < 0 || window >= static_cast<int>(kSales.size()))
    throw std::invalid_argument("attribution window out of range");
  std::vector<std::int64_t> accounts;
  {
    auto s = c.query("SELECT id FROM ads_accounts WHERE enterprise_id = ?1 "
                     "AND (?2 IS NULL OR id = ?2) ORDER BY id",
                     enterprise_id, account_id);
    while (s.step())
      accounts.push_back(s.int64(0));
  }
  const std::string sql = std::string("SELECT campaign_id, impressions, clicks, spend, ") +
                          kSales[static_cast<std::size_t>(window)] + ", " +
                          kOrders[static_cast<std::size_t>(window)] +
                          " FROM ads_fact_campaign_daily WHERE account_id = ?1 AND day BETWEEN ?2 "
                          "AND ?3";
  std::unordered_map<std::int64_t, Row> out;
  for (std::int64_t account : accounts) {
    Statement s = c.query(sql);
    s.bind(1, account).bind(2, from).bind(3, to);
    while (s.step()) {
      const std::int64_t id = s.int64(0);
      auto [it, fresh] = out.try_emplace(id);
      Row &r = it->second;
      if (fresh) {
        r.account_id = account;
        r.id = id;
        r.sales = 0;
        r.orders = 0;
      }
      r.impressions += s.int64(1);
      r.clicks += s.int64(2);
      r.spend += s.int64(3);
      // A window is known only when every day of the campaign delivers it.
      if (r.sales) {
        if (s.is_null(4))
          r.sales.reset();
        else
          *r.sales += s.int64(4);
      }
      if (r.orders) {
        if (s.is_null(5))
          r.orders.reset();
        else
          *r.orders += s.int64(5);
      }
    }
  }
  return out;
}

namespace {
// One fact row of an entity, as entity_totals() adds it up.
struct EntityFacts {
  std::int64_t id = 0, impressions = 0, clicks = 0, spend = 0, sales = 0, orders = 0;
  bool has_sales = true, has_orders = true; // like the CASE of aggregate(): every row has it
};
} // namespace

std::vector<std::vector<Row>> entity_totals(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id, Level level,
                                            const std::vector<Period> &periods, int window,
                                            std::optional<std::int64_t> only) {
  if (window < 0 || window >= static_cast<int>(kSales.size()))
    throw std::invalid_argument("attribution window out of range");
  if (level != Level::Keyword && level != Level::Target && level != Level::ProductAd)
    throw std::invalid_argument("entity totals are read per keyword, target or product ad");
  std::vector<std::vector<Row>> out(periods.size());
  if (!account_of_enterprise(c, enterprise_id, account_id))
    return out;
  // Every day of every period, as an equality list: the primary key (account, day, kind, entity)
  // then seeks each day's rows of the one kind instead of walking every kind of a day range.
  Json days = Json::array();
  for (const Period &p : periods) {
    const auto from = sim::parse_day(p.from), to = sim::parse_day(p.to);
    if (!from || !to)
      throw std::invalid_argument("period days must be YYYY-MM-DD");
    for (std::int64_t d = *from; d <= *to; ++d)
      days.push_back(sim::format_day(d));
  }
  if (days.empty())
    return out;
  const std::string metrics = std::string("impressions, clicks, spend, ") +
                              kSales[static_cast<std::size_t>(window)] + ", " +
                              kOrders[static_cast<std::size_t>(window)];
  std::vector<std::string> sql;
  if (level == Level::ProductAd) {
    sql.push_back("SELECT day, product_ad_id, " + metrics +
                  " FROM ads_fact_product_daily WHERE account_id = ?1 "
                  "AND day IN (SELECT value FROM json_each(?2))" +
                  (only ? " AND product_ad_id = ?4" : ""));
  } else {
    // Completed days, and the hours of a day not yet moved to the daily rows.
    for (const char *table : {"ads_fact_daily", "ads_fact_hourly"})
      sql.push_back("SELECT day, entity_id, " + metrics + " FROM " + table +
                    " WHERE account_id = ?1 AND day IN (SELECT value FROM json_each(?2)) "
                    "AND entity_kind = ?3" +
                    (only ? " AND entity_id = ?4" : ""));
  }
  // The rows of each period as they come, then one sort and merge per period (a one-day period
  // of daily rows arrives in id order already).
  std::vector<std::vector<EntityFacts>> rows(periods.size());
  const std::string day_list = days.dump();
  for (const std::string &q : sql) {
    Statement s = c.query(q);
    s.bind(1, account_id).bind(2, day_list);
    if (level != Level::ProductAd)
      s.bind(3, level == Level::Keyword ? 1 : 2);
    if (only)
      s.bind(4, *only);
    while (s.step()) {
      const std::string day = s.text(0);
      EntityFacts f;
      f.id = s.int64(1);
      f.impressions = s.int64(2);
      f.clicks = s.int64(3);
      f.spend = s.int64(4);
      f.has_sales = !s.is_null(5);
      f.sales = f.has_sales ? s.int64(5) : 0;
      f.has_orders = !s.is_null(6);
      f.orders = f.has_orders ? s.int64(6) : 0;
      for (std::size_t p = 0; p < periods.size(); ++p)
        if (day >= periods[p].from && day <= periods[p].to)
          rows[p].push_back(f);
    }
  }
  for (std::size_t p = 0; p < periods.size(); ++p) {
    std::vector<EntityFacts> &list = rows[p];
    const auto by_id = [](const EntityFacts &a, const EntityFacts &b) { return a.id < b.id; };
    if (!std::is_sorted(list.begin(), list.end(), by_id))
      std::sort(list.begin(), list.end(), by_id);
    for (std::size_t i = 0; i < list.size();) {
      EntityFacts sum = list[i];
      for (++i; i < list.size() && list[i].id == sum.id; ++i) {
        sum.impressions += list[i].impressions;
        sum.clicks += list[i].clicks;
        sum.spend += list[i].spend;
        sum.sales += list[i].sales;
        sum.orders += list[i].orders;
        sum.has_sales = sum.has_sales && list[i].has_sales;
        sum.has_orders = sum.has_orders && list[i].has_orders;
      }
      Row r;
      r.account_id = account_id;
      r.id = sum.id;
      r.impressions = sum.impressions;
      r.clicks = sum.clicks;
      r.spend = sum.spend;
      if (sum.has_sales)
        r.sales = sum.sales;
      if (sum.has_orders)
        r.orders = sum.orders;
      out[p].push_back(std::move(r));
    }
  }
  return out;
}

Row sum(const std::vector<Row> &rows) {
  Row total;
  if (rows.empty())
    return total;
  total.account_id = rows.front().account_id;
  total.id = rows.front().id;
  total.sales = 0;
  total.orders = 0;
  for (const Row &r : rows) {
    total.impressions += r.impressions;
    total.clicks += r.clicks;
    total.spend += r.spend;
    total.sales = total.sales && r.sales ? std::optional(*total.sales + *r.sales) : std::nullopt;
    total.orders =
        total.orders && r.orders ? std::optional(*total.orders + *r.orders) : std::nullopt;
  }
  return total;
}

Json to_json(const Row &r) {
  Json m = {{"impressions", r.impressions}, {"clicks", r.clicks}, {"spend", units(r.spend)}};
  if (r.impressions > 0)
    m["ctr"] = static_cast<double>(r.clicks) / static_cast<double>(r.impressions);
  if (r.clicks > 0)
    m["cpc"] = units(r.spend) / static_cast<double>(r.clicks);
  if (r.sales) {
    m["sales"] = units(*r.sales);
    if (*r.sales > 0)
      m["acos"] = static_cast<double>(r.spend) / static_cast<double>(*r.sales);
    if (r.spend > 0)
      m["roas"] = static_cast<double>(*r.sales) / static_cast<double>(r.spend);
  }
  if (r.orders)
    m["orders"] = *r.orders;
  return m;
}

} // namespace talvex::store::metrics
