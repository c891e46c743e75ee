/*
 * Builds report rows from the days already ingested for an account and report kind. Each entry
 * point asks which days in the requested range are ingested, groups them into consecutive runs,
 * and aggregates each run on its own, so a day that is not ingested is never counted. report_rows
 * gathers every run's aggregates and filters products by ASIN or SKU. It then looks up labels,
 * plus parent labels for roll-ups and bid adjustments for placements, and merges everything in an
 * ordered map keyed by day, campaign and object, which both sums repeats and fixes the output
 * order. Search-term kinds follow the same run-and-merge approach over search_term_rows, while
 * report_page hands a simple single-run query to SQL as one page.
 */
#include "api/report_rows.hpp"

#include "api/search_term_rows.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_store.hpp"
#include "store/reports.hpp"

namespace talvex::api::reports {
namespace {

using domain::reports::Base;
using store::metrics::Level;
using store::metrics::Row;
namespace rs = store::reports;

// Wire code and display name of one placement; a placement row's object_id is its index into
// kPlacements.
struct Placement {
  const char *code;
  const char *name;
};
// Entries line up by index with the three weights placement_weights returns, so split part i is
// labelled with entry i.
constexpr Placement kPlacements[] = {
    {"PLACEMENT_TOP", "Top of Search (first page)"},
    {"PLACEMENT_REST_OF_SEARCH", "Rest of search"},
    {"PLACEMENT_PRODUCT_PAGE", "Product pages"},
};

// Consecutive runs of ingested days, so that each run is one aggregation.
std::vector<std::pair<std::string, std::string>> runs_of(const std::vector<std::string> &days) {
  // Expects days in ascending order. prev starts at 0 but is only compared once a run exists.
  // Example: day numbers 10, 11 and 13 give runs [10,11] and [13,13].
  std::vector<std::pair<std::string, std::string>> runs;
  std::int64_t prev = 0;
  for (const std::string &d : days) {
    // The parse result is dereferenced unchecked, so every entry must be a valid day string.
    const std::int64_t n = *sim::parse_day(d);
    if (!runs.empty() && n == prev + 1)
      runs.back().second = d;
    else
      runs.push_back({d, d});
    prev = n;
  }
  return runs;
}

// Metrics level whose facts back a base. Placements read campaign facts and split them later.
// Purchased products read product-ad facts. SearchTerm falls through to Keyword, although
// report_rows routes it to term_report_rows and report_page refuses it.
Level level_of(Base b) {
  switch (b) {
  case Base::Campaign:
  case Base::Placement: return Level::Campaign;
  case Base::AdGroup: return Level::AdGroup;
  case Base::Keyword: return Level::Keyword;
  case Base::Target: return Level::Target;
  case Base::Product:
  case Base::Purchased: return Level::ProductAd;
  case Base::SearchTerm: break;
  }
  return Level::Keyword;
}

// Label table for a level; any level other than the four named ones reads product ads.
rs::Object object_of(Level l) {
  switch (l) {
  case Level::Campaign: return rs::Object::Campaign;
  case Level::AdGroup: return rs::Object::AdGroup;
  case Level::Keyword: return rs::Object::Keyword;
  case Level::Target: return rs::Object::Target;
  default: return rs::Object::ProductAd;
  }
}

// Placement shares of a campaign's day: its bid adjustments raise the share of their placement.
std::vector<double> placement_weights(const rs::Placements &p) {
  // Base shares 0.55, 0.3 and 0.15, each scaled by 1 + adjustment percent. Example: top +50 with
  // the others at 0 gives 0.825, 0.3 and 0.15. The weights are passed on as they are, without
  // normalising here.
  return {0.55 * (1 + p.top / 100.0), 0.3 * (1 + p.rest / 100.0),
          0.15 * (1 + p.product / 100.0)};
}

// Search-term kinds: the terms of the ingested days, or their ad groups or campaigns.
std::vector<ReportRow> term_report_rows(store::Connection &c, const RowQuery &q,
                                        const std::vector<std::string> &days) {
  // For dimension adGroup the key holds the ad-group id as both object and text, giving one row
  // per ad group. For campaign, object and text stay blank, so only day and campaign differ.
  // Otherwise each term text is its own row.
  std::map<std::tuple<std::string, std::int64_t, std::int64_t, std::string>, ReportRow> grouped;
  for (const auto &[from, to] : runs_of(days)) {
    TermQuery tq;
    tq.enterprise_id = q.enterprise_id;
    tq.account_id = q.account_id;
    if (q.campaign_id)
      tq.campaign_ids = {*q.campaign_id};
    tq.campaign_type = q.kind->campaign_type;
    tq.from = from;
    tq.to = to;
    tq.window = q.window;
    // Daily queries keep one row per day. Totals ask for one sum per run, and those sums merge
    // across runs below.
    tq.by_day = !q.total;
    for (TermRow &t : search_term_rows(c, tq)) {
      // Totals key on an empty day so the figures of every run fall into one row.
      const std::string day = q.total ? std::string() : t.day;
      std::int64_t object = 0;
      std::string text = t.term;
      if (q.dimension == "adGroup") {
        object = t.ad_group_id;
        text = std::to_string(t.ad_group_id);
      } else if (q.dimension == "campaign") {
        text.clear();
      }
      auto [it, fresh] = grouped.try_emplace(std::tuple{day, t.campaign_id, object, text});
      if (fresh) {
        ReportRow &r = it->second;
        // A total row is dated by the query's start, not by its first ingested day.
        r.day = q.total ? q.from : t.day;
        r.campaign_id = t.campaign_id;
        r.object_id = object;
        r.dimension = text;
        r.m = t.m;
      } else {
        add_into(it->second.m, t.m);
      }
    }
  }
  // Campaign rows get their names in one batched lookup; a campaign without a label keeps an empty
  // text.
  if (q.dimension == "campaign") {
    std::vector<std::int64_t> ids;
    for (const auto &[k, r] : grouped)
      ids.push_back(r.campaign_id);
    const auto names = rs::labels(c, rs::Object::Campaign, ids);
    for (auto &[k, r] : grouped)
      if (auto n = names.find(r.campaign_id); n != names.end())
        r.dimension = n->second.text;
  }
  std::vector<ReportRow> out;
  out.reserve(grouped.size());
  for (auto &[k, r] : grouped)
    out.push_back(std::move(r));
  return out;
}

} // namespace

// When no day of the range is ingested for this kind, the answer is empty and no aggregation runs.
std::vector<ReportRow> report_rows(store::Connection &c, const RowQuery &q) {
  const Base base = q.kind->base;
  std::vector<ReportRow> out;
  const auto days = rs::ingested_days(c, q.account_id, q.kind->text, q.from, q.to);
  if (days.empty())
    return out;
  if (base == Base::SearchTerm)
    return term_report_rows(c, q, days);

  const Level level = level_of(base);
  const bool by_day = !q.total || base == Base::Placement; // placements split per day
  std::vector<Row> rows;
  for (const auto &[from, to] : runs_of(days)) {
    store::metrics::Query mq;
    mq.enterprise_id = q.enterprise_id;
    mq.account_ids = {q.account_id};
    if (q.campaign_id)
      mq.campaign_ids = {*q.campaign_id};
    mq.campaign_type = q.kind->campaign_type;
    mq.from = from;
    mq.to = to;
    mq.window = q.window;
    mq.level = level;
    mq.by_day = by_day; // runs and placement days are summed below, per object
    // Each run's rows are appended, so one object can appear once per run or per day; put() sums
    // these repeats.
    auto part = store::metrics::aggregate(c, mq);
    rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                std::make_move_iterator(part.end()));
  }

  // Products named by ASIN or SKU.
  if ((base == Base::Product || base == Base::Purchased) && (q.asin || q.sku)) {
    // Filtering happens after aggregation: only product ads matching the ASIN or SKU stay, and no
    // match leaves no rows.
    const auto ids = rs::product_ads_matching(c, q.account_id, q.asin, q.sku);
    const std::set<std::int64_t> keep(ids.begin(), ids.end());
    std::erase_if(rows, [&](const Row &r) { return !keep.count(r.id); });
  }

  // Runs and days repeat ids, so the ids are sorted and deduplicated before the single label
  // lookup.
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (const Row &r : rows)
    ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const auto labels = rs::labels(c, object_of(level), ids);

  // The dimension names the object itself or one of its parents.
  const std::string &dim = q.dimension;
  // A roll-up happens only when the dimension names a level above the rows' own; a dimension equal
  // to the level keeps each object.
  const bool to_campaign = dim == "campaign" && level != Level::Campaign;
  const bool to_ad_group = dim == "adGroup" && level != Level::AdGroup;
  std::unordered_map<std::int64_t, rs::Label> parent_labels;
  if (to_campaign || to_ad_group) {
    std::vector<std::int64_t> parents;
    for (const auto &entry : labels)
      parents.push_back(to_campaign ? entry.second.campaign_id : entry.second.ad_group_id);
    parent_labels = rs::labels(c, to_campaign ? rs::Object::Campaign : rs::Object::AdGroup, parents);
  }
  std::unordered_map<std::int64_t, rs::Placements> adjustments;
  // Placement rows are campaign-level, so adjustments are keyed by campaign id and looked up with
  // r.id below.
  if (base == Base::Placement && dim == "placement")
    adjustments = rs::placements(c, ids);

  // Key: (day or "", campaign, object); ordered, which is the answer's order.
  std::map<std::tuple<std::string, std::int64_t, std::int64_t>, ReportRow> grouped;
  // The first contribution to a key fixes its text, placement and day stamp; later ones are only
  // summed. conversions_only marks purchased-product rows so row_json blanks their traffic
  // figures.
  auto put = [&](const std::string &day, std::int64_t campaign, std::int64_t object,
                 const std::string &text, const Row &m, std::optional<std::string> placement) {
    const std::string key_day = q.total ? std::string() : day;
    const std::tuple<std::string, std::int64_t, std::int64_t> key{key_day, campaign, object};
    auto [it, fresh] = grouped.try_emplace(key);
    ReportRow &r = it->second;
    if (fresh) {
      r.day = q.total ? q.from : day;
      r.campaign_id = campaign;
      r.object_id = object;
      r.dimension = text;
      r.placement = std::move(placement);
      r.m = m;
      r.m.day = r.day;
      r.conversions_only = base == Base::Purchased;
    } else {
      add_into(r.m, m);
    }
  };
  for (const Row &r : rows) {
    auto l = labels.find(r.id);
    // A row whose object has no label is dropped.
    if (l == labels.end())
      continue;
    const std::int64_t campaign = l->second.campaign_id;
    if (base == Base::Placement && dim == "placement") {
      // One campaign-day splits into three rows keyed by placement index 0-2. Because by_day is
      // forced on for placements, each day is split by its own figures, and total mode then sums
      // the parts per placement.
      const auto parts = split_row(r, placement_weights(adjustments[r.id]));
      for (std::size_t i = 0; i < parts.size(); ++i)
        put(r.day, campaign, static_cast<std::int64_t>(i), kPlacements[i].name, parts[i],
            kPlacements[i].code);
    } else if (to_campaign || to_ad_group) {
      const std::int64_t parent = to_campaign ? campaign : l->second.ad_group_id;
      auto pl = parent_labels.find(parent);
      // A parent without a label is named by its id.
      put(r.day, campaign, parent, pl == parent_labels.end() ? std::to_string(parent) : pl->second.text,
          r, std::nullopt);
    } else {
      put(r.day, campaign, r.id, l->second.text, r, std::nullopt);
    }
  }
  out.reserve(grouped.size());
  for (auto &[k, r] : grouped)
    out.push_back(std::move(r));
  return out;
}

std::optional<std::vector<ReportRow>> report_page(store::Connection &c, const RowQuery &q,
                                                  std::int64_t limit, std::int64_t offset) {
  const Base base = q.kind->base;
  if (base == Base::SearchTerm || base == Base::Placement || q.asin || q.sku)
    return std::nullopt;
  const Level level = level_of(base);
  if ((q.dimension == "campaign" && level != Level::Campaign) ||
      (q.dimension == "adGroup" && level != Level::AdGroup))
    return std::nullopt;
  const auto days = rs::ingested_days(c, q.account_id, q.kind->text, q.from, q.to);
  const auto runs = runs_of(days);
  // With a gap there are two runs, and one SQL page cannot span them.
  if (runs.size() > 1)
    return std::nullopt;
  std::vector<ReportRow> out;
  // No ingested day gives an empty page rather than nullopt, so the caller does not recompute.
  if (runs.empty())
    return out;

  store::metrics::Query mq;
  mq.enterprise_id = q.enterprise_id;
  mq.account_ids = {q.account_id};
  if (q.campaign_id)
    mq.campaign_ids = {*q.campaign_id};
  mq.campaign_type = q.kind->campaign_type;
  mq.from = runs.front().first;
  mq.to = runs.front().second;
  mq.window = q.window;
  mq.level = level;
  mq.by_day = !q.total;
  // Limit and offset go straight into the one aggregation, so SQL does the paging.
  mq.limit = limit;
  mq.offset = offset;
  const auto rows = store::metrics::aggregate(c, mq);

  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (const Row &r : rows)
    ids.push_back(r.id);
  const auto labels = rs::labels(c, object_of(level), ids);
  out.reserve(rows.size());
  for (const Row &r : rows) {
    ReportRow row;
    row.day = q.total ? q.from : r.day;
    row.object_id = r.id;
    // Unlike report_rows, an unlabeled object is kept, named by its id, with campaign 0.
    if (auto l = labels.find(r.id); l != labels.end()) {
      row.campaign_id = l->second.campaign_id;
      row.dimension = l->second.text;
    } else {
      row.dimension = std::to_string(r.id);
    }
    row.m = r;
    row.m.day = row.day;
    row.conversions_only = base == Base::Purchased;
    out.push_back(std::move(row));
  }
  return out;
}

Json row_json(const ReportRow &r, const std::string &kind) {
  const auto &m = r.m;
  Json j{{"date", r.day},
         {"reportKind", kind},
         {"dimension", r.dimension},
         {"campaignId", std::to_string(r.campaign_id)}};
  if (r.conversions_only) {
    j["impressions"] = nullptr;
    j["clicks"] = nullptr;
    j["spend"] = nullptr;
    j["acos"] = nullptr;
  } else {
    j["impressions"] = m.impressions;
    j["clicks"] = m.clicks;
    j["spend"] = store::ads::money(m.spend);
    // acos is spend divided by sales, and null when sales is absent or zero. Example: spend 25 and
    // sales 100 give 0.25.
    j["acos"] = m.sales && *m.sales > 0 ? Json(static_cast<double>(m.spend) / *m.sales)
                                        : Json(nullptr);
  }
  j["sales"] = store::ads::money(m.sales);
  j["orders"] = m.orders ? Json(*m.orders) : Json(nullptr);
  if (r.placement) {
    j["placement"] = *r.placement;
    j["placementName"] = r.dimension;
    // cost copies the spend value set above, so it must come after that assignment.
    j["cost"] = j["spend"];
  }
  return j;
}

} // namespace talvex::api::reports
