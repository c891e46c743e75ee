/*
 * Computes the metric warnings of an enterprise's held keywords or product ads. indicators picks
 * each account's current and comparison periods with basis_for, loads per-entity totals of both
 * periods through period_totals, walks the two id-ordered lists together and runs crossings on
 * every held entity, collecting Hits. When given a PeriodCache, period_totals serves periods from
 * it and stores only periods whose last day is already written; the cache is shared between
 * requests and guarded by its mutex. detail_rows later turns a chosen page of those hits into JSON
 * rows, reading names for that page alone.
 */
#include "api/warning_indicators.hpp"

#include <algorithm>
#include <cmath>

#include "sim/time.hpp"
#include "store/ads_metrics.hpp"

namespace talvex::api::warnings {
namespace sw = store::warnings;
namespace metrics = store::metrics;

namespace {

// Rounds to two decimals, for example 3.14159 → 314.159 → 314 → 3.14.
double round2(double v) { return std::round(v * 100) / 100; }

// Empty when the part is missing or the whole is zero or negative. For example, 3 orders over 60
// clicks gives 0.05.
std::optional<double> rate(std::optional<std::int64_t> part, std::int64_t whole) {
  if (!part || whole <= 0)
    return std::nullopt;
  return static_cast<double>(*part) / static_cast<double>(whole);
}

Figures figures_of(const metrics::Row &r) { return {r.impressions, r.clicks, r.spend, r.sales, r.orders}; }

// The totals of both periods of one account, from the cache where it holds them.
std::array<PeriodCache::Rows, 2> period_totals(store::Connection &c, std::int64_t enterprise_id,
                                               const sw::AccountInfo &a, metrics::Level level,
                                               const Basis &b, PeriodCache *cache) {
  // Dereferences previous without a check; indicators only calls this when a comparison period
  // exists.
  const std::array<Period, 2> periods = {b.current, *b.previous};
  std::array<PeriodCache::Rows, 2> out;
  std::optional<std::int64_t> written; // the account's last written day of facts
  // With a cache, both periods are looked up first. Only a hit on both returns without querying.
  if (cache) {
    // The second argument selects product-ad facts instead of keyword facts. The day is read
    // before the totals, so a day written in between is not taken as covered.
    if (auto last = sw::last_fact_day(c, a.id, level == metrics::Level::ProductAd))
      written = sim::parse_day(*last);
    for (std::size_t p = 0; p < 2; ++p)
      out[p] = cache->find({a.id, static_cast<int>(level), periods[p].from, periods[p].to});
    if (out[0] && out[1])
      return out;
  }
  std::vector<metrics::Period> wanted;
  for (const Period &p : periods)
    wanted.push_back({sim::format_day(p.from), sim::format_day(p.to)});
  // A single query fetches both periods, even when one of them came from the cache.
  auto totals = metrics::entity_totals(c, enterprise_id, a.id, level, wanted, 2);
  for (std::size_t p = 0; p < 2; ++p) {
    // A period found in the cache keeps its cached rows; the freshly read rows for it are dropped.
    if (out[p])
      continue;
    std::vector<PeriodCache::Entity> rows;
    rows.reserve(totals[p].size());
    for (const metrics::Row &r : totals[p])
      rows.push_back({r.id, figures_of(r)});
    // Shared and immutable, so the cache and every caller can hold the same rows.
    out[p] = std::make_shared<const std::vector<PeriodCache::Entity>>(std::move(rows));
    // A period is kept once its last day is written: its rows never change after that.
    if (cache && written && periods[p].to <= *written)
      cache->put({a.id, static_cast<int>(level), periods[p].from, periods[p].to}, out[p]);
  }
  return out;
}

} // namespace

// Each hit stamps the entry with the next value of the shared counter, marking it most recently
// used.
PeriodCache::Rows PeriodCache::find(const Key &k) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(k);
  if (it == entries_.end())
    return nullptr;
  it->second.used = ++clock_;
  return it->second.rows;
}

// Replacing an existing key first subtracts its old size, so rows_ stays the sum of all entries'
// sizes.
void PeriodCache::put(const Key &k, Rows rows) {
  std::lock_guard lock(mutex_);
  auto [it, fresh] = entries_.try_emplace(k);
  if (!fresh)
    rows_ -= it->second.rows->size();
  rows_ += rows->size();
  it->second = {std::move(rows), ++clock_};
  // Past days' periods fall out of use as days pass: the least recently used go first.
  while (rows_ > max_rows_ && entries_.size() > 1) {
    auto oldest = entries_.begin();
    for (auto e = entries_.begin(); e != entries_.end(); ++e)
      if (e->second.used < oldest->second.used)
        oldest = e;
    rows_ -= oldest->second.rows->size();
    entries_.erase(oldest);
  }
}

// basis_for treats any other string as "co", so callers test with this first.
bool valid_ftype(const std::string &f) { return f == "yesterday" || f == "sequent" || f == "co"; }

int counter_index(const std::string &name) {
  for (std::size_t i = 0; i < sw::kCounters.size(); ++i)
    if (name == sw::kCounters[i])
      return static_cast<int>(i);
  return -1;
}

Basis basis_for(const std::string &ftype, std::int64_t today, std::optional<std::int64_t> earliest) {
  const std::int64_t y = today - 1;
  Basis b;
  Period prev;
  if (ftype == "yesterday") {
    b.current = {y, y};
    prev = {y - 1, y - 1};
  } else if (ftype == "sequent") {
    b.current = {y - 6, y};
    prev = {y - 13, y - 7};
  } else {
    b.current = {y - 6, y};
    auto year_back = [](std::int64_t day) {
      const sim::Civil d = sim::civil_from_days(day);
      const unsigned dd = d.month == 2 && d.day == 29 ? 28 : d.day;
      return sim::days_from_civil(d.year - 1, d.month, dd);
    };
    prev = {year_back(y - 6), year_back(y)};
  }
  // Without an earliest fact day, or when the comparison period starts before it, previous stays
  // empty.
  if (earliest && prev.from >= *earliest)
    b.previous = prev;
  return b;
}

// Counters 0-3 are relative and 4-7 absolute, for impressions, clicks, conversion rate and ACOS in
// that order. Each entity's crossings come out in the order 0, 4, 1, 5, 2, 6, 3, 7.
std::vector<Crossing> crossings(const Figures &cur, const Figures &prev, const sw::Thresholds &t) {
  std::vector<Crossing> out;
  auto drop = [&](int rel, int abs, double now, double before) {
    // For example, before 200 and now 150 gives (200−150)/200 = 0.25, a crossing when t[0] ≤ 0.25,
    // with delta −50. Impression and click figures are not rounded.
    if (before > 0 && (before - now) / before >= t[rel])
      out.push_back({rel, now, before, now - before});
    // The strictly positive test keeps a zero threshold from firing when nothing changed.
    if (before - now >= t[abs] && before - now > 0)
      out.push_back({abs, now, before, now - before});
  };
  drop(0, 4, static_cast<double>(cur.impressions), static_cast<double>(prev.impressions));
  drop(1, 5, static_cast<double>(cur.clicks), static_cast<double>(prev.clicks));
  // Conversion rate and ACOS in per cent, so absolute thresholds read as percentage points.
  const auto cr_now = rate(cur.orders, cur.clicks), cr_before = rate(prev.orders, prev.clicks);
  if (cr_now && cr_before) {
    const double now = *cr_now * 100, before = *cr_before * 100;
    if (before > 0 && (before - now) / before >= t[2])
      out.push_back({2, round2(now), round2(before), round2(now - before)});
    if (before - now >= t[6] && before - now > 0)
      out.push_back({6, round2(now), round2(before), round2(now - before)});
  }
  // ACOS is spend over sales, so spend 30 and sales 100 give 30%. It needs sales above 0 in both
  // periods, and it counts a rise, not a drop, as a warning.
  const auto acos_now = cur.sales && *cur.sales > 0 ? std::optional(static_cast<double>(cur.spend) / *cur.sales) : std::nullopt;
  const auto acos_before = prev.sales && *prev.sales > 0 ? std::optional(static_cast<double>(prev.spend) / *prev.sales) : std::nullopt;
  if (acos_now && acos_before) {
    const double now = *acos_now * 100, before = *acos_before * 100;
    if (before > 0 && (now - before) / before >= t[3])
      out.push_back({3, round2(now), round2(before), round2(now - before)});
    if (now - before >= t[7] && now - before > 0)
      out.push_back({7, round2(now), round2(before), round2(now - before)});
  }
  return out;
}

Indicators indicators(store::Connection &c, std::int64_t enterprise_id,
                      const std::string &record_type, const std::string &ftype, std::int64_t now_ms,
                      PeriodCache *cache) {
  Indicators out;
  const store::ReadSnapshot snapshot(c);
  // Any record_type other than "keyword" is treated as product ads.
  out.keywords = record_type == "keyword";
  const auto level = out.keywords ? metrics::Level::Keyword : metrics::Level::ProductAd;
  const sw::Thresholds t = sw::thresholds(c, enterprise_id, record_type, ftype);
  out.accounts = sw::accounts(c, enterprise_id);
  for (std::size_t ai = 0; ai < out.accounts.size(); ++ai) {
    const sw::AccountInfo &a = out.accounts[ai];
    // Each account uses its own local day, so accounts in different zones may compare different
    // dates.
    const std::int64_t today = sim::zone_or_utc(a.timezone).local(now_ms).day;
    std::optional<std::int64_t> earliest;
    if (auto first = sw::earliest_fact_day(c, a.id))
      earliest = sim::parse_day(*first);
    const Basis b = basis_for(ftype, today, earliest);
    if (!b.previous)
      continue; // no comparison: nothing crossed anything
    out.compared = true;
    // Ids only: names are read for the rows a page shows, not for every held entity.
    const std::vector<std::int64_t> held =
        out.keywords ? sw::keyword_ids(c, a.id) : sw::product_ids(c, a.id);
    const auto totals = period_totals(c, enterprise_id, a, level, b, cache);
    const auto &cur = *totals[0], &prev = *totals[1];
    // Both periods come ordered by id: walk them together; an id missing from one has zeros there.
    auto i = cur.begin(), j = prev.begin();
    while (i != cur.end() || j != prev.end()) {
      // The smaller pending id comes next. For cur [1,3] and prev [2,3], id 1 has a zero "before",
      // id 2 has a zero "now", and id 3 has both.
      const std::int64_t id = j == prev.end() || (i != cur.end() && i->id < j->id) ? i->id : j->id;
      Figures now, before;
      if (i != cur.end() && i->id == id)
        now = (i++)->figures;
      if (j != prev.end() && j->id == id)
        before = (j++)->figures;
      // Both iterators have already advanced, so skipping here keeps the walk in step.
      if (!std::binary_search(held.begin(), held.end(), id))
        continue; // negatives and entities no longer held
      for (const Crossing &x : crossings(now, before, t))
        out.hits.push_back({x.counter, ai, id, x});
    }
  }
  return out;
}

Json detail_rows(store::Connection &c, std::int64_t enterprise_id, const Indicators &all,
                 const std::vector<const Hit *> &page) {
  // One name lookup covers the whole page.
  std::vector<std::int64_t> ids;
  for (const Hit *h : page)
    ids.push_back(h->id);
  const auto names = all.keywords ? sw::keyword_names(c, enterprise_id, ids)
                                  : sw::product_names(c, enterprise_id, ids);
  Json rows = Json::array();
  for (const Hit *h : page) {
    const sw::AccountInfo &a = all.accounts[h->account];
    auto name = names.find(h->id);
    // The returned array can therefore hold fewer rows than the page.
    if (name == names.end())
      continue; // held when counted, so only a concurrent removal lands here
    Json row{{"id", std::to_string(h->id)},
             {"profileid", name->second.profile_id},
             {"accountId", std::to_string(a.id)},
             {"campaignName", name->second.campaign_name},
             {"campaingsid", std::to_string(name->second.campaign_id)},
             {"current", h->x.current},
             {"previous", h->x.previous},
             {"delta", h->x.delta},
             {"currency", a.currency}};
    if (all.keywords) {
      row["keyword"] = name->second.text;
    } else {
      row["asin"] = name->second.text;
      row["sku"] = name->second.sku;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace talvex::api::warnings
