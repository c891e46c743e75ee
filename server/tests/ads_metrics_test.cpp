// The one aggregation of the facts: every level sums to the level above, days sum to the period,
// an unknown window stays unknown, and nobody reads another enterprise's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "ads_support.hpp"
#include "store/ads_metrics.hpp"

using namespace talvex;
using namespace ads_test;
namespace metrics = store::metrics;

namespace {

// Each test gets its own database with two companies and the demo world seeded. Member order
// matters: db is initialised before ids, which uses *db, and the constructor body seeds only after
// both exist.
struct Seeded {
  std::unique_ptr<store::Database> db = open_db();
  Companies ids = add_companies(*db);
  Seeded() { store::ads::seed_world(*db, demo_world(ids), "demo"); }

  // Fills defaults before aggregating. A zero enterprise becomes the demo one, so any query on the
  // other enterprise must name it. An empty from sets the whole period; a query that gives from
  // without to gets no default for to.
  std::vector<metrics::Row> run(metrics::Query q) {
    if (q.enterprise_id == 0)
      q.enterprise_id = ids.demo;
    if (q.from.empty())
      q.from = "2024-05-01", q.to = "2024-05-21"; // the last days, today's hours included
    return db->read([&](store::Connection &c) { return metrics::aggregate(c, q); });
  }
  // Returns -1 when the query yields no value.
  std::int64_t scalar(const std::string &sql, std::int64_t arg) {
    return db->read([&](store::Connection &c) { return c.scalar_int(sql, arg).value_or(-1); });
  }
};

// A later row with the same id overwrites an earlier one, so this only suits levels without by-day
// rows.
std::map<std::int64_t, metrics::Row> by_id(const std::vector<metrics::Row> &rows) {
  std::map<std::int64_t, metrics::Row> out;
  for (const auto &r : rows)
    out[r.id] = r;
  return out;
}

// Sums rows into groups given by `key` (e.g. the campaign of an ad group).
template <class Key>
std::map<std::int64_t, metrics::Row> group(const std::vector<metrics::Row> &rows, Key key) {
  // Collects rows per key, then adds each group with metrics::sum, so window absence follows the
  // aggregation's own rule.
  std::map<std::int64_t, std::vector<metrics::Row>> parts;
  for (const auto &r : rows)
    parts[key(r)].push_back(r);
  std::map<std::int64_t, metrics::Row> out;
  for (const auto &[k, v] : parts)
    out[k] = metrics::sum(v);
  return out;
}

// sales and orders are compared as they are, so an absent window against a zero one counts as a
// mismatch.
void expect_same(const metrics::Row &a, const metrics::Row &b, std::int64_t id) {
  EXPECT_EQ(a.impressions, b.impressions) << id;
  EXPECT_EQ(a.clicks, b.clicks) << id;
  EXPECT_EQ(a.spend, b.spend) << id;
  EXPECT_EQ(a.sales, b.sales) << id;
  EXPECT_EQ(a.orders, b.orders) << id;
}

} // namespace

// For windows 0 and 2, three roll-ups must agree: days to period, ad groups to campaign, and
// campaigns to account.
TEST(AdsMetrics, LevelsAndDaysAddUp) {
  Seeded s;
  for (int window : {0, 2}) {
    const auto campaigns = by_id(s.run({.window = window, .level = metrics::Level::Campaign}));
    ASSERT_GT(campaigns.size(), 20u);

    // Days of a campaign sum to its period.
    const auto days = s.run({.window = window, .level = metrics::Level::Campaign, .by_day = true});
    // By-day rows repeat a campaign's id once per day, so grouping by id rebuilds each campaign's
    // period total.
    const auto from_days = group(days, [](const metrics::Row &r) { return r.id; });
    ASSERT_EQ(from_days.size(), campaigns.size());
    for (const auto &[id, row] : campaigns)
      expect_same(row, from_days.at(id), id);

    // Ad groups sum to their campaign (entity rows against the per-campaign roll-up).
    const auto groups = s.run({.window = window, .level = metrics::Level::AdGroup});
    // Each ad group's campaign is read straight from ads_ad_groups, independent of the aggregation
    // being tested.
    std::map<std::int64_t, std::int64_t> campaign_of;
    for (const auto &g : groups)
      campaign_of[g.id] =
          s.scalar("SELECT campaign_id FROM ads_ad_groups WHERE id = ?", g.id);
    const auto from_groups =
        group(groups, [&](const metrics::Row &r) { return campaign_of.at(r.id); });
    ASSERT_EQ(from_groups.size(), campaigns.size());
    for (const auto &[id, row] : campaigns)
      expect_same(row, from_groups.at(id), id);

    // Campaigns sum to their account.
    const auto accounts = by_id(s.run({.window = window, .level = metrics::Level::Account}));
    // The account totals are checked against the by-day campaign rows grouped by account_id, which
    // checks the day split and the level roll-up together.
    const auto from_campaigns =
        group(std::vector(days.begin(), days.end()),
              [](const metrics::Row &r) { return r.account_id; });
    ASSERT_EQ(accounts.size(), from_campaigns.size());
    for (const auto &[id, row] : accounts)
      expect_same(row, from_campaigns.at(id), id);
  }
}

TEST(AdsMetrics, AWindowATypeDoesNotDeliverIsAbsentNeverPartial) {
  Seeded s;
  // Window 1 is the 7-day window: Sponsored Products rows must have it, while Sponsored Brands
  // rows must lack sales and orders. Their JSON must also omit sales, acos and roas.
  const auto brands = s.run({.campaign_type = "sponsoredBrands", .window = 1});
  const auto products = s.run({.campaign_type = "sponsoredProducts", .window = 1});
  ASSERT_FALSE(brands.empty());
  ASSERT_FALSE(products.empty());
  for (const auto &r : brands) {
    EXPECT_FALSE(r.sales) << r.id;
    EXPECT_FALSE(r.orders) << r.id;
    const Json j = metrics::to_json(r);
    EXPECT_FALSE(j.contains("sales") || j.contains("acos") || j.contains("roas")) << j;
  }
  for (const auto &r : products)
    EXPECT_TRUE(r.sales && r.orders) << r.id;
  // An account with both types has no 7-day sales at all; on 14 days it has.
  const std::int64_t mixed = brands.front().account_id;
  const auto week = s.run({.account_ids = {mixed}, .window = 1, .level = metrics::Level::Account});
  const auto fortnight =
      s.run({.account_ids = {mixed}, .window = 2, .level = metrics::Level::Account});
  ASSERT_EQ(week.size(), 1u);
  EXPECT_FALSE(week[0].sales);
  EXPECT_TRUE(fortnight[0].sales);
  // Spend does not depend on the attribution window, so both answers must report the same spend.
  EXPECT_EQ(week[0].spend, fortnight[0].spend);
}

// Per-entity totals over several periods at once are the aggregation's figures of each period,
// today's hours and unknown windows included; another enterprise's account gives nothing.
TEST(AdsMetrics, EntityTotalsArePerPeriodAggregates) {
  Seeded s;
  // One day, two weeks ending with the day of today's hours, and two April days. The first two
  // periods overlap.
  const std::vector<metrics::Period> periods = {
      {"2024-05-20", "2024-05-20"}, {"2024-05-08", "2024-05-21"}, {"2024-04-01", "2024-04-02"}};
  const auto accounts = s.run({.level = metrics::Level::Account});
  ASSERT_GE(accounts.size(), 2u);
  std::size_t compared = 0;
  for (const auto level : {metrics::Level::Keyword, metrics::Level::Target, metrics::Level::ProductAd})
    for (int window : {0, 2})
      for (const auto &account : accounts) {
        // entity_totals returns one list per period, in the order given. Each list must match, id
        // for id, what run() gives for that period alone.
        const auto totals = s.db->read([&](store::Connection &c) {
          return metrics::entity_totals(c, s.ids.demo, account.account_id, level, periods, window);
        });
        ASSERT_EQ(totals.size(), periods.size());
        for (std::size_t p = 0; p < periods.size(); ++p) {
          const auto expected = s.run({.account_ids = {account.account_id}, .from = periods[p].from,
                                       .to = periods[p].to, .window = window, .level = level});
          ASSERT_EQ(totals[p].size(), expected.size()) << periods[p].from;
          for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(totals[p][i].id, expected[i].id);
            expect_same(totals[p][i], expected[i], expected[i].id);
          }
          compared += expected.size();
        }
        // One entity alone, by key seeks, over overlapping periods: the same figures.
        if (totals[1].empty())
          continue;
        // Picks the middle entity of the two-week list and asks again with the periods reversed.
        // The first list must hold exactly that entity with the same figures. The one-day list may
        // be empty if the entity had no facts that day.
        const metrics::Row &some = totals[1][totals[1].size() / 2];
        const auto alone = s.db->read([&](store::Connection &c) {
          return metrics::entity_totals(c, s.ids.demo, account.account_id, level,
                                        {periods[1], periods[0]}, window, some.id);
        });
        ASSERT_EQ(alone[0].size(), 1u);
        expect_same(alone[0][0], some, some.id);
        EXPECT_LE(alone[1].size(), 1u);
      }
  // Over 100 compared rows ensures the loops did not pass on empty lists.
  EXPECT_GT(compared, 100u);
  const auto rival = s.run({.enterprise_id = s.ids.other, .level = metrics::Level::Account});
  ASSERT_FALSE(rival.empty());
  // The other enterprise's account, asked under the demo enterprise, must give an empty list for
  // every period.
  const auto none = s.db->read([&](store::Connection &c) {
    return metrics::entity_totals(c, s.ids.demo, rival.front().account_id, metrics::Level::Keyword,
                                  periods, 2);
  });
  for (const auto &period : none)
    EXPECT_TRUE(period.empty());
}

TEST(AdsMetrics, FiltersScopeTheFigures) {
  Seeded s;
  // Another enterprise's accounts never appear, even when named.
  const auto rival = s.run({.enterprise_id = s.ids.other, .level = metrics::Level::Account});
  ASSERT_FALSE(rival.empty());
  const auto mine = s.run({.level = metrics::Level::Account});
  for (const auto &r : rival) {
    // run() defaults to the demo enterprise, so naming the rival account must return nothing.
    EXPECT_TRUE(s.run({.account_ids = {r.account_id}}).empty());
    for (const auto &m : mine)
      EXPECT_NE(m.account_id, r.account_id);
  }
  // Named campaigns only; a window outside the four is refused.
  const auto all = s.run({});
  ASSERT_GE(all.size(), 3u);
  // Asking for the first and third campaigns returns them in the same order as the full list, so
  // two[1] must equal all[2].
  const auto two = s.run({.campaign_ids = {all[0].id, all[2].id}});
  ASSERT_EQ(two.size(), 2u);
  expect_same(two[1], all[2], all[2].id);
  // A period without facts has no rows rather than zero rows.
  EXPECT_TRUE(s.run({.from = "2020-01-01", .to = "2020-01-31"}).empty());
  // Windows are indexed 0 to 3, so window 4 must throw std::invalid_argument.
  EXPECT_THROW(s.run({.window = 4}), std::invalid_argument);
}

TEST(AdsMetrics, RatiosOnlyWithADivisor) {
  struct Case {
    metrics::Row row;
    Json expected;
  };
  // Money is held in hundredths: 1250 becomes 12.5. In the second row, ctr is 10/200 = 0.05, cpc
  // is 12.5/10 = 1.25, acos is 12.5/50 = 0.25 and roas is 50/12.5 = 4. Zero impressions drop every
  // ratio. Zero sales drop acos but keep roas at 0. Absent sales and orders drop both, along with
  // acos and roas.
  const Case cases[] = {
      {{.impressions = 0, .clicks = 0, .spend = 0, .sales = 0, .orders = 0},
       {{"impressions", 0}, {"clicks", 0}, {"spend", 0.0}, {"sales", 0.0}, {"orders", 0}}},
      {{.impressions = 200, .clicks = 10, .spend = 1250, .sales = 5000, .orders = 2},
       {{"impressions", 200},
        {"clicks", 10},
        {"spend", 12.5},
        {"ctr", 0.05},
        {"cpc", 1.25},
        {"sales", 50.0},
        {"orders", 2},
        {"acos", 0.25},
        {"roas", 4.0}}},
      {{.impressions = 100, .clicks = 4, .spend = 300, .sales = 0, .orders = 0},
       {{"impressions", 100},
        {"clicks", 4},
        {"spend", 3.0},
        {"ctr", 0.04},
        {"cpc", 0.75},
        {"sales", 0.0},
        {"orders", 0},
        {"roas", 0.0}}},
      {{.impressions = 100, .clicks = 4, .spend = 300},
       {{"impressions", 100}, {"clicks", 4}, {"spend", 3.0}, {"ctr", 0.04}, {"cpc", 0.75}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(metrics::to_json(c.row), c.expected);
}

// One account's keyword and target groups are summed outside SQLite; they match the general
// query's groups of that account, filters and unknown windows included.
TEST(AdsMetrics, OneAccountsEntityGroupsMatchTheGeneralQuery) {
  Seeded s;
  const auto accounts = s.run({.level = metrics::Level::Account});
  ASSERT_GE(accounts.size(), 2u);
  // Campaign-level SP rows supply the one campaign used by the one_campaign case.
  const auto sp_campaigns = s.run({.campaign_type = "sponsoredProducts"});
  ASSERT_FALSE(sp_campaigns.empty());
  struct Case {
    metrics::Level level;
    bool by_day;
    int window;
    std::optional<std::string> type;
    bool one_campaign;
  };
  // The cases mix keyword and target levels, totals and by-day rows, windows 0 to 3, a type filter
  // and a single-campaign filter.
  const Case cases[] = {
      {metrics::Level::Keyword, false, 2, std::nullopt, false},
      {metrics::Level::Keyword, true, 2, std::nullopt, false},
      {metrics::Level::Target, true, 1, std::nullopt, false}, // Brands and Display: no 7 days
      {metrics::Level::Target, false, 0, "sponsoredBrands", false},
      {metrics::Level::Keyword, true, 3, "sponsoredProducts", false},
      {metrics::Level::Keyword, false, 2, std::nullopt, true},
  };
  std::size_t compared = 0;
  for (const Case &k : cases)
    for (const auto &a : accounts) {
      metrics::Query q{
          .campaign_type = k.type, .window = k.window, .level = k.level, .by_day = k.by_day};
      if (k.one_campaign)
        q.campaign_ids = {sp_campaigns.front().id};
      // The query runs once across all accounts and is filtered here by account. It then runs
      // again scoped to that account, and the two results must match row for row in the same
      // order.
      std::vector<metrics::Row> general;
      for (const auto &r : s.run(q))
        if (r.account_id == a.account_id)
          general.push_back(r);
      q.account_ids = {a.account_id};
      const auto mine = s.run(q);
      ASSERT_EQ(mine.size(), general.size()) << a.account_id;
      if (k.by_day) {
        // The same groups handed over one at a time.
        std::vector<metrics::Row> streamed;
        // each_entity_day is called directly, so the defaults run() would fill are set by hand.
        // q.from is never set above, so this always applies.
        if (q.from.empty())
          q.enterprise_id = s.ids.demo, q.from = "2024-05-01", q.to = "2024-05-21";
        s.db->read([&](store::Connection &c) {
          metrics::each_entity_day(c, q, [&](const metrics::Row &r) { streamed.push_back(r); });
        });
        // Streamed rows are sorted by id, then day, so matching them position by position requires
        // run()'s rows to come in that same order.
        std::sort(streamed.begin(), streamed.end(), [](const auto &x, const auto &y) {
          return std::tie(x.id, x.day) < std::tie(y.id, y.day);
        });
        ASSERT_EQ(streamed.size(), mine.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
          ASSERT_EQ(streamed[i].id, mine[i].id);
          ASSERT_EQ(streamed[i].day, mine[i].day);
          expect_same(streamed[i], mine[i], mine[i].id);
        }
      }
      for (std::size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(mine[i].id, general[i].id);
        ASSERT_EQ(mine[i].day, general[i].day);
        EXPECT_EQ(mine[i].account_id, general[i].account_id);
        expect_same(mine[i], general[i], mine[i].id);
      }
      compared += mine.size();
    }
  // More than 1000 compared rows guards against the cases passing on empty results.
  EXPECT_GT(compared, 1000u);
  // Another enterprise's account named alone gives nothing.
  const auto rival = s.run({.enterprise_id = s.ids.other, .level = metrics::Level::Account});
  ASSERT_FALSE(rival.empty());
  // Scoping to the other enterprise's account under the demo enterprise gives no keyword rows.
  EXPECT_TRUE(
      s.run({.account_ids = {rival.front().account_id}, .level = metrics::Level::Keyword}).empty());
}
