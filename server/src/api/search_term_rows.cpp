#include "api/search_term_rows.hpp"

#include <map>
#include <tuple>
#include <unordered_map>

#include "sim/facts.hpp"
#include "sim/search_terms.hpp"
#include "store/ads_facts.hpp"
#include "store/reports.hpp"

namespace talvex::api::reports {

using store::metrics::Level;
using store::metrics::Row;
namespace rs = store::reports;

namespace {

// The whole as the split takes it: the asked window rides in the 14-day slot, its base window.
sim::Metrics whole_of(const Row &r) {
  sim::Metrics whole;
  whole.impressions = r.impressions;
  whole.clicks = r.clicks;
  whole.spend = r.spend;
  whole.orders[2] = r.orders;
  whole.sales[2] = r.orders ? r.sales : std::nullopt;
  return whole;
}

} // namespace

std::vector<Row> split_row(const Row &r, const std::vector<double> &weights) {
  std::vector<Row> out;
  for (const auto &m : sim::split_metrics(whole_of(r), weights)) {
    Row x = r;
    x.impressions = m.impressions;
    x.clicks = m.clicks;
    x.spend = m.spend;
    x.orders = m.orders[2];
    x.sales = r.sales ? m.sales[2] : std::nullopt;
    out.push_back(x);
  }
  return out;
}

void add_split(std::vector<Row> &acc, const Row &r, const std::vector<double> &weights) {
  const bool fresh = acc.empty();
  if (fresh)
    acc.resize(weights.size());
  auto put = [&](std::size_t i, std::int64_t impressions, std::int64_t clicks, std::int64_t spend,
                 std::optional<std::int64_t> sales, std::optional<std::int64_t> orders) {
    Row &a = acc[i];
    if (fresh) {
      a.impressions = impressions, a.clicks = clicks, a.spend = spend;
      a.sales = sales, a.orders = orders;
      return;
    }
    a.impressions += impressions;
    a.clicks += clicks;
    a.spend += spend;
    a.sales = a.sales && sales ? std::optional(*a.sales + *sales) : std::nullopt;
    a.orders = a.orders && orders ? std::optional(*a.orders + *orders) : std::nullopt;
  };
  // A day seen without a click (about half of them) splits only its impressions; the full split
  // gives every other field a zero part, or none where the whole has none.
  if (r.clicks == 0 && r.spend == 0 && r.orders.value_or(0) == 0 && r.sales.value_or(0) == 0) {
    const auto impressions = sim::split_integer(r.impressions, weights);
    const std::optional<std::int64_t> orders =
        r.orders ? std::optional<std::int64_t>(0) : std::nullopt;
    const std::optional<std::int64_t> sales =
        r.orders && r.sales ? std::optional<std::int64_t>(0) : std::nullopt;
    for (std::size_t i = 0; i < impressions.size(); ++i)
      put(i, impressions[i], 0, 0, sales, orders);
    return;
  }
  const auto parts = sim::split_metrics(whole_of(r), weights);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const sim::Metrics &m = parts[i];
    put(i, m.impressions, m.clicks, m.spend, r.sales ? m.sales[2] : std::nullopt, m.orders[2]);
  }
}

void add_into(Row &into, const Row &r) {
  into.impressions += r.impressions;
  into.clicks += r.clicks;
  into.spend += r.spend;
  into.sales = into.sales && r.sales ? std::optional(*into.sales + *r.sales) : std::nullopt;
  into.orders = into.orders && r.orders ? std::optional(*into.orders + *r.orders) : std::nullopt;
}

std::vector<TermRow> search_term_rows(store::Connection &c, const TermQuery &q) {
  const std::uint64_t seed = store::fact_seed(c).value_or(0);
  std::map<std::tuple<std::string, std::int64_t, std::int64_t, std::string>, TermRow> grouped;
  // One entity's split: its terms, and their sums so far (of the period, or of the day).
  struct Split {
    const rs::TermEntity *entity = nullptr;
    std::vector<sim::TermShare> shares;
    std::vector<double> weights;
    std::vector<Row> acc;
  };
  auto flush = [&](Split &s, const std::string &day) {
    const rs::TermEntity &e = *s.entity;
    for (std::size_t i = 0; i < s.acc.size(); ++i) {
      auto [it, fresh] =
          grouped.try_emplace(std::tuple{day, e.campaign_id, e.ad_group_id, s.shares[i].term});
      if (fresh) {
        it->second = TermRow{day, e.campaign_id, e.ad_group_id, s.shares[i].term, s.acc[i]};
        it->second.m.account_id = q.account_id;
        it->second.m.id = 0;
        it->second.m.day = day;
      } else {
        add_into(it->second.m, s.acc[i]);
      }
    }
    s.acc.clear();
  };
  for (const Level level : {Level::Keyword, Level::Target}) {
    const auto kind = level == Level::Keyword ? rs::Object::Keyword : rs::Object::Target;
    const auto entities = rs::account_term_entities(c, kind, q.account_id);
    store::metrics::Query mq;
    mq.enterprise_id = q.enterprise_id;
    mq.account_ids = {q.account_id};
    mq.campaign_ids = q.campaign_ids;
    mq.campaign_type = q.campaign_type;
    mq.from = q.from;
    mq.to = q.to;
    mq.window = q.window;
    mq.level = level;
    mq.by_day = true; // split day by day, so a period is the sum of its days
    // Every entity's terms first; then the days stream by and only each entity's running sums
    // are held (sums do not depend on the order the days come in). Made before the stream, the
    // long-lived parts are not scattered among its many short-lived ones.
    std::unordered_map<std::int64_t, Split> splits;
    splits.reserve(entities.size());
    for (const auto &[id, e] : entities) {
      Split &s = splits[id];
      s.entity = &e;
      s.shares = sim::search_terms_of(
          seed, {level == Level::Keyword ? sim::EntityKind::Keyword : sim::EntityKind::Target, id,
                 e.text, e.match, sim::language_of_country(e.country)});
      for (const auto &share : s.shares)
        s.weights.push_back(share.weight);
      s.acc.reserve(s.weights.size());
    }
    store::metrics::each_entity_day(c, mq, [&](const Row &r) {
      const auto it = splits.find(r.id);
      if (it == splits.end())
        return; // not a keyword or target of the account
      add_split(it->second.acc, r, it->second.weights);
      if (q.by_day)
        flush(it->second, r.day);
    });
    if (!q.by_day)
      for (auto &[id, s] : splits)
        if (!s.acc.empty())
          flush(s, std::string());
  }
  std::vector<TermRow> out;
  out.reserve(grouped.size());
  for (auto &[k, r] : grouped)
    out.push_back(std::move(r));
  return out;
}

} // namespace talvex::api::reports
