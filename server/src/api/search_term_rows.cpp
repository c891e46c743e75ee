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
      weights.clear();
      for (const auto &share : shares)
        weights.push_back(share.weight);
      auto parts = split_row(r, weights);
      if (acc.empty())
        acc = std::move(parts);
      else
        for (std::size_t i = 0; i < parts.size(); ++i)
          add_into(acc[i], parts[i]);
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
