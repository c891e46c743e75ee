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
  for (const Level level : {Level::Keyword, Level::Target}) {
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
    const auto rows = store::metrics::aggregate(c, mq);
    std::vector<std::int64_t> ids;
    for (const Row &r : rows)
      if (ids.empty() || ids.back() != r.id)
        ids.push_back(r.id);
    const auto kind = level == Level::Keyword ? rs::Object::Keyword : rs::Object::Target;
    const auto entities = rs::term_entities(c, kind, ids);
    std::unordered_map<std::int64_t, std::vector<sim::TermShare>> terms;
    for (const auto &[id, e] : entities)
      terms[id] = sim::search_terms_of(
          seed, {level == Level::Keyword ? sim::EntityKind::Keyword : sim::EntityKind::Target, id,
                 e.text, e.match, sim::language_of_country(e.country)});
    // An entity's days arrive together (rows are ordered by id, then day): its terms are summed
    // in place and enter the shared groups once per entity (per day when by_day), which keeps
    // the ordered map out of the per-day loop.
    std::vector<double> weights;
    std::vector<Row> acc;
    auto flush = [&](const rs::TermEntity &e, const std::vector<sim::TermShare> &shares,
                     const std::string &day) {
      for (std::size_t i = 0; i < acc.size(); ++i) {
        auto [it, fresh] =
            grouped.try_emplace(std::tuple{day, e.campaign_id, e.ad_group_id, shares[i].term});
        if (fresh) {
          it->second = TermRow{day, e.campaign_id, e.ad_group_id, shares[i].term, acc[i]};
          it->second.m.account_id = q.account_id;
          it->second.m.id = 0;
          it->second.m.day = day;
        } else {
          add_into(it->second.m, acc[i]);
        }
      }
      acc.clear();
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Row &r = rows[k];
      auto e = entities.find(r.id);
      if (e == entities.end())
        continue;
      const auto &shares = terms[r.id];
      if (k == 0 || rows[k - 1].id != r.id) {
        weights.clear();
        for (const auto &share : shares)
          weights.push_back(share.weight);
      }
      add_split(acc, r, weights);
      const bool last_of_entity = k + 1 == rows.size() || rows[k + 1].id != r.id;
      if (q.by_day || last_of_entity)
        flush(e->second, shares, q.by_day ? r.day : std::string());
    }
  }
  std::vector<TermRow> out;
  out.reserve(grouped.size());
  for (auto &[k, r] : grouped)
    out.push_back(std::move(r));
  return out;
}

} // namespace talvex::api::reports
