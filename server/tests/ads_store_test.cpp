// The seeded world in the database: deterministic, and its facts consistent wherever they are
// summed; the facts keep up with the clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "ads_support.hpp"
#include "sim/rng.hpp"
#include "store/ads_facts.hpp"

using namespace talvex;
using namespace ads_test;

namespace {

// A hash over every row of the advertising tables, in key order.
std::uint64_t checksum(store::Database &db) {
  static const char *queries[] = {
      "SELECT * FROM ads_shops ORDER BY id",
      "SELECT * FROM ads_accounts ORDER BY id",
      "SELECT * FROM ads_profiles ORDER BY row_id",
      "SELECT * FROM ads_brands ORDER BY id",
      "SELECT * FROM ads_store_pages ORDER BY id",
      "SELECT * FROM ads_products ORDER BY id",
      "SELECT * FROM ads_portfolios ORDER BY id",
      "SELECT * FROM ads_campaigns ORDER BY id",
      "SELECT * FROM ads_ad_groups ORDER BY id",
      "SELECT * FROM ads_keywords ORDER BY id",
      "SELECT * FROM ads_product_targets ORDER BY id",
      "SELECT * FROM ads_product_ads ORDER BY id",
      "SELECT * FROM ads_assets ORDER BY asset_id",
      "SELECT * FROM ads_asset_versions ORDER BY asset_id, version",
      "SELECT * FROM ads_creatives ORDER BY id",
      "SELECT * FROM ads_fact_daily ORDER BY account_id, day, entity_kind, entity_id",
      "SELECT * FROM ads_fact_hourly ORDER BY account_id, day, hour, entity_kind, entity_id",
      "SELECT * FROM ads_fact_product_daily ORDER BY account_id, day, product_ad_id",
      "SELECT * FROM ads_fact_campaign_daily ORDER BY account_id, day, campaign_id",
      "SELECT * FROM ads_platform_entities ORDER BY kind, platform_id",
      "SELECT * FROM ads_meta ORDER BY key"};
  return db.read([&](store::Connection &c) {
    std::uint64_t h = 0;
    for (const char *q : queries) {
      auto s = c.query(q);
      while (s.step())
        for (int i = 0; i < s.columns(); ++i)
          h = sim::hkey(h, sim::hash_str(s.is_null(i) ? std::string("\x01null") : s.text(i)));
    }
    return h;
  });
}

struct Seeded {
  std::unique_ptr<store::Database> db = open_db();
  Companies ids = add_companies(*db);
  store::ads::SeedReport report;
  explicit Seeded(std::uint64_t seed = 7, std::int64_t now = kNow) {
    report = store::ads::seed_world(*db, demo_world(ids, seed, now), "demo");
  }
};

std::int64_t scalar(store::Database &db, const std::string &sql) {
  return db.read([&](store::Connection &c) { return c.scalar_int(sql).value_or(-1); });
}

// Campaign days where the roll-up differs from the sums of the keyword and target rows (either
// side missing counts too; IS NOT compares NULL windows as equal).
std::int64_t rollup_mismatches(store::Database &db) {
  return scalar(db, R"sql(
    WITH sums AS (
      SELECT account_id, day, campaign_id, SUM(impressions) i, SUM(clicks) c, SUM(spend) sp,
             SUM(sales_1d) s1, SUM(sales_14d) s14, SUM(sales_30d) s30, SUM(orders_7d) o7
        FROM ads_facts GROUP BY account_id, day, campaign_id)
    SELECT (SELECT COUNT(*) FROM sums s LEFT JOIN ads_fact_campaign_daily r
              ON r.account_id = s.account_id AND r.day = s.day AND r.campaign_id = s.campaign_id
             WHERE r.campaign_id IS NULL OR r.impressions <> s.i OR r.clicks <> s.c
                OR r.spend <> s.sp OR r.sales_1d IS NOT s.s1 OR r.sales_14d IS NOT s.s14
                OR r.sales_30d IS NOT s.s30 OR r.orders_7d IS NOT s.o7)
         + (SELECT COUNT(*) FROM ads_fact_campaign_daily) - (SELECT COUNT(*) FROM sums))sql");
}

} // namespace

TEST(AdsStore, SameSeedSameDatabase) {
  Seeded a(7), b(7), c(8);
  ASSERT_TRUE(a.report.seeded);
  EXPECT_GT(a.report.fact_rows, 10000);
  EXPECT_EQ(checksum(*a.db), checksum(*b.db));
  EXPECT_NE(checksum(*a.db), checksum(*c.db));
  // Seeding again changes nothing.
  const auto again = store::ads::seed_world(*a.db, demo_world(a.ids, 9), "demo");
  EXPECT_FALSE(again.seeded);
  EXPECT_EQ(checksum(*a.db), checksum(*b.db));
}

TEST(AdsStore, FactsAgreeWhereverTheyAreSummed) {
  Seeded s;
  store::Database &db = *s.db;
  // Per ad group and day, the advertised-product rows carry exactly the keyword and target rows.
  EXPECT_EQ(scalar(db, R"sql(
    SELECT COUNT(*) FROM (
      SELECT ad_group_id, day FROM (
        SELECT ad_group_id, day, impressions i, clicks c, spend sp, sales_14d s14, orders_7d o7, sales_30d s30
          FROM ads_fact_daily
        UNION ALL
        SELECT ad_group_id, day, -impressions, -clicks, -spend, -sales_14d, -orders_7d, -sales_30d
          FROM ads_fact_product_daily)
      GROUP BY ad_group_id, day
      HAVING SUM(i) <> 0 OR SUM(c) <> 0 OR SUM(sp) <> 0 OR TOTAL(s14) <> 0 OR TOTAL(o7) <> 0 OR TOTAL(s30) <> 0))sql"),
            0);
  // A campaign's days sum to its total, and an account's campaigns to the account's.
  const auto totals = db.read([](store::Connection &c) {
    std::map<std::int64_t, std::int64_t> by_campaign_days, by_campaign, by_account_campaigns,
        by_account;
    std::map<std::int64_t, std::int64_t> account_of;
    auto d = c.query("SELECT campaign_id, account_id, day, SUM(spend) FROM ads_fact_daily GROUP BY "
                     "campaign_id, day");
    while (d.step())
      by_campaign_days[d.int64(0)] += d.int64(3), account_of[d.int64(0)] = d.int64(1);
    auto t = c.query("SELECT campaign_id, SUM(spend) FROM ads_fact_daily GROUP BY campaign_id");
    while (t.step())
      by_campaign[t.int64(0)] = t.int64(1);
    for (const auto &[id, v] : by_campaign)
      by_account_campaigns[account_of[id]] += v;
    auto a = c.query("SELECT account_id, SUM(spend) FROM ads_fact_daily GROUP BY account_id");
    while (a.step())
      by_account[a.int64(0)] = a.int64(1);
    return std::tuple{by_campaign_days, by_campaign, by_account_campaigns, by_account};
  });
  EXPECT_EQ(std::get<0>(totals), std::get<1>(totals));
  EXPECT_EQ(std::get<2>(totals), std::get<3>(totals));
  EXPECT_GE(std::get<3>(totals).size(), 6u);
  // The per-campaign roll-up holds exactly those sums, today's hours included.
  EXPECT_GT(scalar(db, "SELECT COUNT(*) FROM ads_fact_campaign_daily"), 1000);
  EXPECT_EQ(rollup_mismatches(db), 0);

  // Every row keeps clicks within impressions and the attribution windows nested; SB and SD have
  // only the 14-day window, SP all four.
  EXPECT_EQ(scalar(db, R"sql(
    SELECT COUNT(*) FROM ads_facts f JOIN ads_campaigns c ON c.id = f.campaign_id
     WHERE f.clicks > f.impressions OR f.orders_14d > f.clicks
        OR (c.campaign_type = 'sponsoredProducts' AND NOT (f.orders_1d <= f.orders_7d AND f.orders_7d <= f.orders_14d
            AND f.orders_14d <= f.orders_30d AND f.sales_1d <= f.sales_7d AND f.sales_7d <= f.sales_14d AND f.sales_14d <= f.sales_30d))
        OR (c.campaign_type <> 'sponsoredProducts' AND (f.sales_1d IS NOT NULL OR f.sales_7d IS NOT NULL
            OR f.sales_30d IS NOT NULL OR f.orders_1d IS NOT NULL OR f.sales_14d IS NULL)))sql"),
            0);
  EXPECT_GT(
      scalar(db,
             "SELECT COUNT(*) FROM ads_fact_daily f JOIN ads_campaigns c ON c.id = f.campaign_id "
             "WHERE c.campaign_type = 'sponsoredBrands'"),
      0);
  // Days end yesterday (local); today is in hours, and only past ones.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM ads_fact_hourly h JOIN ads_fact_daily d ON "
                       "d.account_id = h.account_id "
                       "AND d.day >= h.day"),
            0);
  // Tokyo is at 00:30 on 21 May: no hour of its new day has ended yet. Paris is at 17:30.
  const auto tokyo_last = db.read([](store::Connection &c) {
    return c.scalar_text(
        "SELECT MAX(day) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
        "WHERE a.timezone = 'Asia/Tokyo'");
  });
  EXPECT_EQ(tokyo_last, "2024-05-20");
  EXPECT_EQ(
      scalar(db,
             "SELECT MAX(hour) FROM ads_fact_hourly h JOIN ads_accounts a ON a.id = h.account_id "
             "WHERE a.timezone = 'Europe/Paris'"),
      16);
}

TEST(AdsStore, FactsHaveTheShapesThePagesExplain) {
  Seeded s;
  store::Database &db = *s.db;
  // Keywords with clicks that never led to an order.
  EXPECT_GT(
      scalar(db, "SELECT COUNT(*) FROM (SELECT entity_id FROM ads_fact_daily WHERE entity_kind = 1 "
                 "GROUP BY entity_id HAVING SUM(clicks) >= 20 AND SUM(orders_30d) = 0)"),
      0);
  // Campaigns held by their budget, and campaigns that spent more than it on some day.
  EXPECT_GT(
      scalar(
          db,
          "SELECT COUNT(*) FROM (SELECT d.campaign_id, d.day, SUM(d.spend) sp, c.budget_amount b "
          "FROM ads_fact_daily d JOIN ads_campaigns c ON c.id = d.campaign_id GROUP BY "
          "d.campaign_id, d.day) "
          "WHERE sp > b"),
      0);
  EXPECT_EQ(
      scalar(
          db,
          "SELECT COUNT(*) FROM (SELECT d.campaign_id, d.day, SUM(d.spend) sp, c.budget_amount b, "
          "c.sim_overspends o, COUNT(*) n FROM ads_fact_daily d JOIN ads_campaigns c ON c.id = "
          "d.campaign_id "
          "GROUP BY d.campaign_id, d.day) WHERE sp > (CASE o WHEN 1 THEN b * 1.25 ELSE b END) + n "
          "* 100"),
      0);
  // The account that lost its authorization 20 days ago has no data since then.
  EXPECT_EQ(
      scalar(db, "SELECT COUNT(*) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
                 "WHERE a.auth_status = 'reauth_required' AND d.day > '2024-04-30'"),
      0);
  EXPECT_GT(
      scalar(db, "SELECT COUNT(*) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
                 "WHERE a.auth_status = 'reauth_required'"),
      0);
  // Archived campaigns stopped long ago; no campaign runs before its start.
  EXPECT_EQ(
      scalar(db,
             "SELECT COUNT(*) FROM ads_fact_daily d JOIN ads_campaigns c ON c.id = d.campaign_id "
             "WHERE d.day < c.start_date OR (c.status = 'archived' AND d.day > c.end_date)"),
      0);
  // Currencies stay apart: JPY amounts are whole yen.
  EXPECT_EQ(
      scalar(db,
             "SELECT COUNT(*) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
             "WHERE a.currency_code = 'JPY' AND (d.spend % 100 <> 0 OR d.sales_14d % 100 <> 0)"),
      0);
}

TEST(AdsStore, FactsFollowTheClockAndTheEntitiesState) {
  Seeded s;
  store::Database &db = *s.db;
  const std::int64_t day = 86400000;
  const auto rows = [&] { return scalar(db, "SELECT COUNT(*) FROM ads_fact_daily"); };
  const std::int64_t before = rows();

  // Pause one busy campaign; two days later it has no new facts, the others do.
  const std::int64_t paused = scalar(
      db, "SELECT campaign_id FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
          "WHERE a.timezone = 'America/Los_Angeles' AND d.day = '2024-05-19' "
          "GROUP BY campaign_id ORDER BY SUM(impressions) DESC LIMIT 1");
  db.write([&](store::Connection &c) {
    c.exec("UPDATE ads_campaigns SET status = 'paused' WHERE id = ?", paused);
  });

  const store::AdvanceReport r = store::advance_facts(db, kNow + 2 * day);
  EXPECT_GT(r.accounts, 0);
  EXPECT_GT(rows(), before);
  const auto last_la = db.read([](store::Connection &c) {
    return c.scalar_text(
        "SELECT MAX(day) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
        "WHERE a.timezone = 'America/Los_Angeles' AND a.is_active = 1 AND a.auth_status = "
        "'active'");
  });
  EXPECT_EQ(last_la, "2024-05-21");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM ads_fact_daily WHERE campaign_id = " +
                           std::to_string(paused) + " AND day >= '2024-05-20'"),
            0);
  // 22 May: 08:30 in Los Angeles, 17:30 in Paris; in Tokyo the 23rd has just begun (no hour over).
  const auto hourly_days = db.read([](store::Connection &c) {
    return c.scalar_text("SELECT group_concat(DISTINCT day) FROM ads_fact_hourly");
  });
  EXPECT_EQ(hourly_days, "2024-05-22");
  // Accounts that lost their authorization get nothing new.
  EXPECT_EQ(
      scalar(db, "SELECT COUNT(*) FROM ads_fact_daily d JOIN ads_accounts a ON a.id = d.account_id "
                 "WHERE a.auth_status <> 'active' AND d.day >= '2024-05-20'"),
      0);

  // The roll-up followed: completed days and the new today.
  EXPECT_EQ(rollup_mismatches(db), 0);

  // Running again at the same time changes nothing.
  const std::uint64_t once = checksum(db);
  store::advance_facts(db, kNow + 2 * day);
  EXPECT_EQ(checksum(db), once);
}

TEST(AdsStore, AnInterruptedSeedIsWrittenAgainAndTheLogIsTruncated) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("talvex-ads-seed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ads.db").string();
  {
    auto db = open_db(path);
    const Companies ids = add_companies(*db);
    ASSERT_TRUE(store::ads::seed_world(*db, demo_world(ids), "demo").seeded);
    const std::uint64_t whole = checksum(*db);
    const std::int64_t jobs = scalar(*db, "SELECT COUNT(*) FROM ads_jobs");
    // Seeding hands the log to the database file and truncates it.
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);

    // As if the process had died after some parts were committed: the mark is still there.
    db->write([](store::Connection &c) {
      c.exec("DELETE FROM ads_meta WHERE key = 'seed'");
      c.exec("INSERT INTO ads_meta (key, value) VALUES ('seeding', '7')");
      c.exec("DELETE FROM ads_fact_daily WHERE account_id > 3");
    });
    EXPECT_FALSE(db->read([](store::Connection &c) { return store::ads::is_seeded(c); }));
    const auto again = store::ads::seed_world(*db, demo_world(ids), "demo");
    EXPECT_TRUE(again.seeded);
    EXPECT_EQ(checksum(*db), whole);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM ads_meta WHERE key = 'seeding'"), 0);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM ads_jobs"), jobs);
  }
  std::filesystem::remove_all(dir);
}

// A world with keyword-level detail for its last days only: older days carry the same campaign
// figures through the roll-up, and the detail they do have agrees with it.
TEST(AdsStore, RecentDetailKeepsTheCampaignFiguresOfEveryDay) {
  Seeded full;
  auto db = open_db();
  const Companies ids = add_companies(*db);
  sim::World w = demo_world(ids);
  w.detail_days = 10;
  ASSERT_TRUE(store::ads::seed_world(*db, w, "demo").seeded);

  const std::string rollup = "SELECT account_id, day, campaign_id, impressions, clicks, spend, "
                             "sales_7d, sales_14d, orders_30d FROM ads_fact_campaign_daily "
                             "ORDER BY account_id, day, campaign_id";
  const auto rows = [&](store::Database &d) {
    return d.read([&](store::Connection &c) {
      std::vector<std::string> out;
      auto s = c.query(rollup);
      while (s.step()) {
        std::string row;
        for (int i = 0; i < s.columns(); ++i)
          row += (s.is_null(i) ? std::string("-") : s.text(i)) + ",";
        out.push_back(row);
      }
      return out;
    });
  };
  const auto expected = rows(*full.db);
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(rows(*db), expected);

  // Detail exists only within the last ten completed days (and today), for every table.
  for (const char *table : {"ads_fact_daily", "ads_fact_product_daily"}) {
    const std::string oldest = "SELECT MIN(d.day) FROM " + std::string(table) +
                               " d JOIN ads_accounts a ON a.id = d.account_id";
    const auto first = db->read([&](store::Connection &c) { return c.scalar_text(oldest); });
    ASSERT_TRUE(first) << table;
    EXPECT_GE(*first, "2024-05-10") << table;
  }
  EXPECT_GT(scalar(*db, "SELECT COUNT(*) FROM ads_fact_campaign_daily WHERE day < '2024-05-01'"),
            100);
  // Within the detail window the roll-up is still the exact sum of the keyword and target rows.
  EXPECT_EQ(scalar(*db, R"sql(
    SELECT COUNT(*) FROM ads_fact_campaign_daily r
      LEFT JOIN (SELECT account_id, day, campaign_id, SUM(spend) sp, SUM(clicks) c
                   FROM ads_facts GROUP BY account_id, day, campaign_id) s
        ON s.account_id = r.account_id AND s.day = r.day AND s.campaign_id = r.campaign_id
     WHERE r.day >= (SELECT MIN(day) FROM ads_fact_daily d WHERE d.account_id = r.account_id)
       AND (s.sp IS NOT r.spend OR s.c IS NOT r.clicks))sql"),
            0);
}
