/*
 * Tests the deterministic ad-fact simulator: splitting integers and metrics without losing totals,
 * per-campaign daily rows driven by a seed, weekday and seasonal shape, budget capping within a
 * day and its hourly split, and product rows that share ad-group traffic. A helper builds one
 * campaign of twelve keywords in ad groups 7 and 8 with three products. Two checkers assert that
 * attribution windows nest (orders and sales never shrink as the window widens) and that two
 * metric sets match field by field. Every simulator call takes kSeed, so repeating a call must
 * reproduce the same figures.
 */
#include <gtest/gtest.h>

#include <map>

#include "sim/facts.hpp"
#include "sim/rng.hpp"
#include "sim/time.hpp"

using namespace talvex::sim;

namespace {

constexpr std::uint64_t kSeed = 777;

// With all_windows, every window must be present, never decrease and stay within clicks at the
// widest window (index 3). Otherwise only window 2 may be present, as for Brands and Display.
void expect_nested(const Metrics &m, bool all_windows) {
  EXPECT_LE(m.clicks, m.impressions);
  for (int w = 0; w < kWindowCount; ++w) {
    EXPECT_EQ(m.orders[w].has_value(), all_windows || w == 2) << w;
    EXPECT_EQ(m.sales[w].has_value(), all_windows || w == 2) << w;
  }
  if (!all_windows)
    return;
  for (int w = 1; w < kWindowCount; ++w) {
    EXPECT_LE(*m.orders[w - 1], *m.orders[w]);
    EXPECT_LE(*m.sales[w - 1], *m.sales[w]);
  }
  EXPECT_LE(*m.orders[3], m.clicks);
}

// Adds counts. A window stays absent unless some part has it, so an unknown window is never turned
// into zero. For example, two parts both missing sales[1] give a total whose sales[1] is also
// missing.
Metrics sum(const std::vector<Metrics> &parts) {
  Metrics t;
  for (const Metrics &m : parts) {
    t.impressions += m.impressions;
    t.clicks += m.clicks;
    t.spend += m.spend;
    for (int w = 0; w < kWindowCount; ++w) {
      if (m.sales[w])
        t.sales[w] = t.sales[w].value_or(0) + *m.sales[w];
      if (m.orders[w])
        t.orders[w] = t.orders[w].value_or(0) + *m.orders[w];
    }
  }
  return t;
}

// Compares the optionals directly, so a window present on one side and absent on the other is a
// mismatch.
void expect_same(const Metrics &a, const Metrics &b) {
  EXPECT_EQ(a.impressions, b.impressions);
  EXPECT_EQ(a.clicks, b.clicks);
  EXPECT_EQ(a.spend, b.spend);
  for (int w = 0; w < kWindowCount; ++w) {
    EXPECT_EQ(a.sales[w], b.sales[w]) << w;
    EXPECT_EQ(a.orders[w], b.orders[w]) << w;
  }
}

// A campaign of a handful of keywords with generous traffic.
FactCampaign campaign(AdType type, std::int64_t budget, bool overspends = false) {
  FactCampaign c;
  c.id = 42;
  c.account_id = 1;
  c.type = type;
  c.budget = budget;
  c.overspends = overspends;
  c.from_day = days_from_civil(2024, 1, 1);
  c.until_day = days_from_civil(2024, 12, 31);
  // Keywords 100 to 111 alternate between ad groups 7 and 8 (7 + i % 2), with impressions from 400
  // to 950. Keyword 100 gets cvr 0, so it never converts, and ShapesAcrossAQuarter relies on that.
  for (int i = 0; i < 12; ++i) {
    EntityTraits t =
        entity_traits(kSeed, EntityKind::Keyword, 100 + i, type, "phrase", 150, 3000, 1.0);
    t.impressions = 400 + 50 * i;
    t.serve_rate = 1;
    t.ctr = 0.02;
    t.cvr = i == 0 ? 0 : 0.15;
    c.entities.push_back(
        FactEntity{EntityKind::Keyword, 100 + i, 7 + i % 2, t, c.from_day, c.until_day});
  }
  // Products 501 and 502 serve group 7 and 503 serves group 8. Ending 503 early leaves group 8
  // with no serving product, which is what the last test does.
  c.products = {{501, 7, c.from_day, c.until_day},
                {502, 7, c.from_day, c.until_day},
                {503, 8, c.from_day, c.until_day}};
  return c;
}

} // namespace

TEST(AdsFacts, SplitKeepsTotalsAndNesting) {
  // Ten in equal thirds gives 4, 3, 3, with the leftover unit going to the earliest share.
  EXPECT_EQ(split_integer(10, {1, 1, 1}), (std::vector<std::int64_t>{4, 3, 3}));
  // All-zero weights still share the total evenly, here 5 as 3 and 2.
  EXPECT_EQ(split_integer(5, {0, 0}), (std::vector<std::int64_t>{3, 2}));
  // Zero weights get nothing. Seven split 2:1 gives exact shares of 4.67 and 2.33. The leftover
  // unit goes to the larger fraction, giving 5 and 2.
  EXPECT_EQ(split_integer(7, {0, 2, 0, 1}), (std::vector<std::int64_t>{0, 5, 0, 2}));
  Rng r(9);
  // In 300 random rounds, metrics are built with clicks at most impressions and nested windows,
  // then split by 1 to 24 weights with about a fifth of them zero. The parts must sum back exactly
  // and each part must stay nested.
  for (int round = 0; round < 300; ++round) {
    Metrics m;
    m.impressions = r.between(0, 5000);
    m.clicks = r.between(0, m.impressions);
    m.spend = r.between(0, 100) * m.clicks;
    // Nested windows, as the generator makes them: each adds orders (and their sales) to the last.
    std::int64_t o = 0, sales = 0;
    for (int w = 0; w < kWindowCount; ++w) {
      // Limiting each increment to clicks minus the orders so far keeps cumulative orders within
      // clicks.
      const std::int64_t more = r.between(0, m.clicks - o);
      o += more;
      sales += more * r.between(100, 4000);
      m.orders[w] = o;
      m.sales[w] = sales;
    }
    std::vector<double> weights;
    const int n = static_cast<int>(r.between(1, 24));
    for (int i = 0; i < n; ++i)
      weights.push_back(r.chance(0.2) ? 0.0 : r.uniform(0, 10));
    const auto parts = split_metrics(m, weights);
    expect_same(sum(parts), m);
    for (const Metrics &p : parts)
      expect_nested(p, true);
  }
}

TEST(AdsFacts, CampaignDaysAreDeterministicAndAttributionGrowsWithTheWindow) {
  const FactCampaign sp = campaign(AdType::SP, 0);
  const std::int64_t day = days_from_civil(2024, 5, 14);
  const CampaignDay a = campaign_day(kSeed, sp, day);
  const CampaignDay b = campaign_day(kSeed, sp, day);
  ASSERT_FALSE(a.rows.empty());
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i)
    expect_same(a.rows[i].m, b.rows[i].m);
  for (const FactRow &r : a.rows)
    expect_nested(r.m, true);
  // A different seed must change either the number of rows or the impressions of at least one row.
  const CampaignDay other = campaign_day(kSeed + 1, sp, day);
  bool differs = other.rows.size() != a.rows.size();
  for (std::size_t i = 0; i < std::min(a.rows.size(), other.rows.size()); ++i)
    differs = differs || other.rows[i].m.impressions != a.rows[i].m.impressions;
  EXPECT_TRUE(differs);

  // Sponsored Brands and Display deliver only the 14-day window.
  const CampaignDay sb = campaign_day(kSeed, campaign(AdType::SB, 0), day);
  ASSERT_FALSE(sb.rows.empty());
  for (const FactRow &r : sb.rows)
    expect_nested(r.m, false);

  // Nothing before the campaign starts or after it stops.
  EXPECT_TRUE(campaign_day(kSeed, sp, sp.from_day - 1).rows.empty());
  EXPECT_TRUE(campaign_day(kSeed, sp, sp.until_day + 1).rows.empty());
}

TEST(AdsFacts, ShapesAcrossAQuarter) {
  const FactCampaign sp = campaign(AdType::SP, 0);
  std::map<int, std::int64_t> by_weekday;
  Metrics never_converts;
  std::int64_t all_orders = 0;
  for (std::int64_t d = days_from_civil(2024, 3, 1); d < days_from_civil(2024, 6, 1); ++d) {
    for (const FactRow &r : campaign_day(kSeed, sp, d).rows) {
      by_weekday[weekday(d)] += r.m.impressions;
      // Window 2 is dereferenced because an SP row has every window.
      all_orders += *r.m.orders[2];
      if (r.entity_id == 100)
        never_converts = sum({never_converts, r.m});
    }
  }
  EXPECT_GT(never_converts.clicks, 0);
  // value_or(0) makes an absent widest window count as no orders.
  EXPECT_EQ(never_converts.orders[3].value_or(0), 0);
  EXPECT_GT(all_orders, 0);
  EXPECT_GT(by_weekday[1], by_weekday[6]); // Mondays busier than Saturdays
  // Cyber week dwarfs an ordinary November week.
  auto week = [&](std::int64_t from) {
    std::int64_t imp = 0;
    for (std::int64_t d = from; d < from + 4; ++d)
      for (const FactRow &r : campaign_day(kSeed, sp, d).rows)
        imp += r.m.impressions;
    return imp;
  };
  EXPECT_GT(week(days_from_civil(2024, 11, 29)), week(days_from_civil(2024, 11, 1)) * 3 / 2);
}

TEST(AdsFacts, BudgetStopsTrafficDuringTheDayAndHoursSumToTheDay) {
  const std::int64_t day = days_from_civil(2024, 5, 14);
  const FactCampaign free_c = campaign(AdType::SP, 0);
  std::int64_t demand = 0;
  // The demand is the day's spend of the campaign built with budget 0. It must exceed 1000 for the
  // budget shares below to be meaningful.
  for (const FactRow &r : campaign_day(kSeed, free_c, day).rows)
    demand += r.m.spend;
  ASSERT_GT(demand, 1000);

  struct Case {
    double budget_share;
    bool overspends;
  } cases[] = {{0.4, false}, {0.6, true}, {3.0, false}};
  for (const Case &k : cases) {
    const std::int64_t budget =
        static_cast<std::int64_t>(static_cast<double>(demand) * k.budget_share);
    const FactCampaign c = campaign(AdType::SP, budget, k.overspends);
    const CampaignDay cd = campaign_day(kSeed, c, day);
    Metrics total;
    for (const FactRow &r : cd.rows)
      total = sum({total, r.m});
    // The allowed cap is the budget, or 1.25 times the budget when overspending. One unit per row
    // is added for rounding. For example, a budget of 400 with overspend allows 500 plus the
    // number of rows.
    const double cap = static_cast<double>(budget) * (k.overspends ? 1.25 : 1.0);
    EXPECT_LE(static_cast<double>(total.spend), cap + static_cast<double>(cd.rows.size()));
    // Under budget, only part of the day is served. With overspend, spend must still pass the
    // budget itself.
    if (k.budget_share < 1) {
      EXPECT_LT(cd.served_fraction, 1);
      if (k.overspends)
        EXPECT_GT(total.spend, budget);
    } else {
      EXPECT_EQ(cd.served_fraction, 1);
    }

    std::vector<HourRow> hours;
    // Asking for all 24 hours, the hourly rows must sum exactly to the day's total and each row
    // must stay nested.
    hourly_rows(kSeed, c, cd, 24, hours);
    std::vector<Metrics> per_hour(24);
    Metrics from_hours;
    for (const HourRow &h : hours) {
      per_hour[h.hour] = sum({per_hour[h.hour], h.row.m});
      from_hours = sum({from_hours, h.row.m});
      expect_nested(h.row.m, true);
    }
    expect_same(from_hours, total);
    // When the money runs out during the day, hours 22 and 23 are empty. With ample budget, hour
    // 20 must be busier than hour 4.
    if (k.budget_share < 1) {
      // Out of money before the evening: the last hours are empty.
      EXPECT_EQ(per_hour[23].impressions, 0);
      EXPECT_EQ(per_hour[22].impressions, 0);
    } else {
      EXPECT_GT(per_hour[20].impressions, per_hour[4].impressions);
    }
    // Today's first hours are a prefix of the same split.
    std::vector<HourRow> morning;
    // Asking for 9 hours returns only hours 0 to 8.
    hourly_rows(kSeed, c, cd, 9, morning);
    for (const HourRow &h : morning)
      EXPECT_LT(h.hour, 9);
  }
}

// Keyword rows and product rows, each summed per ad group, must cover the same groups with
// identical figures.
TEST(AdsFacts, ProductRowsShareTheAdGroupTraffic) {
  const FactCampaign c = campaign(AdType::SP, 0);
  const CampaignDay cd = campaign_day(kSeed, c, days_from_civil(2024, 5, 20));
  std::map<std::int64_t, Metrics> groups, products_by_group;
  for (const FactRow &r : cd.rows)
    groups[r.ad_group_id] = sum({groups[r.ad_group_id], r.m});
  std::vector<ProductRow> products;
  product_rows(kSeed, c, cd, products);
  ASSERT_FALSE(products.empty());
  for (const ProductRow &p : products)
    products_by_group[p.ad_group_id] = sum({products_by_group[p.ad_group_id], p.m});
  ASSERT_EQ(groups.size(), products_by_group.size());
  for (const auto &[g, m] : groups)
    expect_same(products_by_group[g], m);
}

TEST(AdsFacts, AnAdGroupWithoutServingAdsGetsNoTraffic) {
  FactCampaign c = campaign(AdType::SP, 0);
  const std::int64_t day = days_from_civil(2024, 5, 20);
  // Ending group 8's only product the day before means that group must get no rows on that day.
  for (FactProduct &p : c.products)
    if (p.ad_group_id == 8)
      p.until_day = day - 1;
  for (const FactRow &r : campaign_day(kSeed, c, day).rows)
    EXPECT_NE(r.ad_group_id, 8);
}
