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

std::vector<Row> split_row(const Row &r, const std::vector<double> &weights) {
  sim::Metrics whole;
  whole.impressions = r.impressions;
  whole.clicks = r.clicks;
  whole.spend = r.spend;
  // The asked window rides in the 14-day slot, the split's base window.
  whole.orders[2] = r.orders;
  whole.sales[2] = r.orders ? r.sales : std::nullopt;
  std::vector<Row> out;
  for (const auto &m : sim::split_metrics(whole, weights)) {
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
    std::vector<double> weights;
    for (const Row &r : rows) {
      auto e = entities.find(r.id);
      if (e == entities.end())
        continue;
      const auto &shares = terms[r.id];
      weights.clear();
      for (const auto &s : shares)
        weights.push_back(s.weight);
      const auto parts = split_row(r, weights);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string day = q.by_day ? r.day : std::string();
        auto [it, fresh] = grouped.try_emplace(
            std::tuple{day, e->second.campaign_id, e->second.ad_group_id, shares[i].term});
        if (fresh) {
          it->second = TermRow{day, e->second.campaign_id, e->second.ad_group_id, shares[i].term,
                               parts[i]};
          it->second.m.id = 0;
          it->second.m.day = day;
        } else {
          add_into(it->second.m, parts[i]);
        }
      }
    }
  }
  std::vector<TermRow> out;
  out.reserve(grouped.size());
  for (auto &[k, r] : grouped)
    out.push_back(std::move(r));
  return out;
}

} // namespace talvex::api::reports
