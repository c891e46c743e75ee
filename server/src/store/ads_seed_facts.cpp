// Facts: what every figure is summed from. The seed writes the world's history from its first day
// to the current hour, account by account, committing in parts; the per-campaign daily roll-up
// is written beside the keyword and target rows.
#include <algorithm>
#include <map>

#include "domain/data_slice.hpp"
#include "sim/facts.hpp"
#include "sim/rng.hpp"
#include "sim/time.hpp"
#include "sim/world.hpp"
#include "store/ads_facts.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// The view collapses each entity's hourly rows for a day into one row, so today lines up with the
// daily rows at the same grain. The campaign index created on ads_fact_daily here is dropped again
// by migration 1 of ads.facts.
constexpr const char *kTables = R"sql(
-- Facts of every serving keyword (entity_kind 1) and product target (2) per local report day of
-- the account's marketplace. Completed days only; today lives in ads_fact_hourly until it ends.
-- NULL sales/orders: the platform does not deliver that attribution window (SB and SD: 14d only).
CREATE TABLE ads_fact_daily (
  account_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  entity_kind INTEGER NOT NULL,
  entity_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  ad_group_id INTEGER NOT NULL,
  impressions INTEGER NOT NULL,
  clicks INTEGER NOT NULL,
  spend INTEGER NOT NULL,
  sales_1d INTEGER, sales_7d INTEGER, sales_14d INTEGER, sales_30d INTEGER,
  orders_1d INTEGER, orders_7d INTEGER, orders_14d INTEGER, orders_30d INTEGER,
  PRIMARY KEY (account_id, day, entity_kind, entity_id)
) WITHOUT ROWID;
CREATE INDEX ads_fact_daily_campaign ON ads_fact_daily(campaign_id, day);

-- Today's completed local hours, same grain and meaning.
CREATE TABLE ads_fact_hourly (
  account_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  hour INTEGER NOT NULL,
  entity_kind INTEGER NOT NULL,
  entity_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  ad_group_id INTEGER NOT NULL,
  impressions INTEGER NOT NULL,
  clicks INTEGER NOT NULL,
  spend INTEGER NOT NULL,
  sales_1d INTEGER, sales_7d INTEGER, sales_14d INTEGER, sales_30d INTEGER,
  orders_1d INTEGER, orders_7d INTEGER, orders_14d INTEGER, orders_30d INTEGER,
  PRIMARY KEY (account_id, day, hour, entity_kind, entity_id)
) WITHOUT ROWID;
CREATE INDEX ads_fact_hourly_campaign ON ads_fact_hourly(campaign_id, day);

-- The same traffic seen per advertised product: per ad group and day these rows sum exactly to
-- the ad group's keyword and target rows.
CREATE TABLE ads_fact_product_daily (
  account_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  product_ad_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  ad_group_id INTEGER NOT NULL,
  impressions INTEGER NOT NULL,
  clicks INTEGER NOT NULL,
  spend INTEGER NOT NULL,
  sales_1d INTEGER, sales_7d INTEGER, sales_14d INTEGER, sales_30d INTEGER,
  orders_1d INTEGER, orders_7d INTEGER, orders_14d INTEGER, orders_30d INTEGER,
  PRIMARY KEY (account_id, day, product_ad_id)
) WITHOUT ROWID;
CREATE INDEX ads_fact_product_daily_campaign ON ads_fact_product_daily(campaign_id, day);

-- Every day with facts, completed days and today so far, at the same grain: what reports,
-- charts and dashboards aggregate.
CREATE VIEW ads_facts AS
  SELECT account_id, day, entity_kind, entity_id, campaign_id, ad_group_id, impressions, clicks,
         spend, sales_1d, sales_7d, sales_14d, sales_30d, orders_1d, orders_7d, orders_14d,
         orders_30d
    FROM ads_fact_daily
  UNION ALL
  SELECT account_id, day, entity_kind, entity_id, campaign_id, ad_group_id, SUM(impressions),
         SUM(clicks), SUM(spend), SUM(sales_1d), SUM(sales_7d), SUM(sales_14d), SUM(sales_30d),
         SUM(orders_1d), SUM(orders_7d), SUM(orders_14d), SUM(orders_30d)
    FROM ads_fact_hourly
   GROUP BY account_id, day, entity_kind, entity_id;
)sql";

// Later changes of the fact tables. The roll-up serves every per-campaign-day sum, so the
// keyword-level tables no longer carry an index by campaign (their largest cost in time and
// space); existing databases get their roll-up from the rows they hold.
const MigrationRegistrar facts_migrations("ads.facts", {{1, "per-campaign daily roll-up", R"sql(
-- Per campaign and local report day: the sums of its keyword and target rows, today's hours so
-- far included. NULL windows as in the facts (SUM of nothing delivered is NULL).
CREATE TABLE ads_fact_campaign_daily (
  account_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  campaign_id INTEGER NOT NULL,
  impressions INTEGER NOT NULL,
  clicks INTEGER NOT NULL,
  spend INTEGER NOT NULL,
  sales_1d INTEGER, sales_7d INTEGER, sales_14d INTEGER, sales_30d INTEGER,
  orders_1d INTEGER, orders_7d INTEGER, orders_14d INTEGER, orders_30d INTEGER,
  PRIMARY KEY (account_id, day, campaign_id)
) WITHOUT ROWID;
CREATE INDEX ads_fact_campaign_daily_campaign ON ads_fact_campaign_daily(campaign_id, day);
INSERT INTO ads_fact_campaign_daily
  SELECT account_id, day, campaign_id, SUM(impressions), SUM(clicks), SUM(spend), SUM(sales_1d),
         SUM(sales_7d), SUM(sales_14d), SUM(sales_30d), SUM(orders_1d), SUM(orders_7d),
         SUM(orders_14d), SUM(orders_30d)
    FROM ads_facts
   GROUP BY account_id, day, campaign_id;
DROP INDEX ads_fact_daily_campaign;
DROP INDEX ads_fact_product_daily_campaign;
)sql"}});

// Rows per committed part: a few tens of megabytes of log.
constexpr std::int64_t kRowsPerPart = 300000;

// Groups the world's serving records by campaign and its campaigns by account. For each account it
// builds one FactCampaign per campaign, holding each entity's traits and serving window, and hands
// the account to FactWriter. A new part is committed once the writer has at least kRowsPerPart
// rows since the last commit.
void seed_facts(SeedContext &s) {
  const domain::World &w = s.world;
  const std::uint64_t seed = s.seed;
  // These maps hold pointers into the world's vectors and stay valid only while the world lives.
  std::map<std::int64_t, std::vector<const domain::Keyword *>> kw_by_campaign;
  std::map<std::int64_t, std::vector<const domain::Target *>> tg_by_campaign;
  std::map<std::int64_t, std::vector<const domain::ProductAd *>> ads_by_campaign;
  std::map<std::int64_t, std::vector<const domain::Campaign *>> campaigns_by_account;
  // Only keywords that are not negative and belong to an ad group get facts. The later
  // *k->ad_group_id relies on this filter.
  for (const domain::Keyword &k : w.keywords)
    if (!k.negative && k.ad_group_id)
      kw_by_campaign[k.campaign_id].push_back(&k);
  // Targets are filtered the same way, for the same reason.
  for (const domain::Target &t : w.targets)
    if (!t.negative && t.ad_group_id)
      tg_by_campaign[t.campaign_id].push_back(&t);
  // Product ads are not filtered here. Their state sets how long they serve, below.
  for (const domain::ProductAd &p : w.product_ads)
    ads_by_campaign[p.campaign_id].push_back(&p);
  for (const domain::Campaign &cp : w.campaigns)
    campaigns_by_account[cp.account_id].push_back(&cp);

  // The records are committed first; from here on each part holds whole accounts.
  s.commit_part();
  // The writer counts rows across all accounts, so rows() is a running total.
  FactWriter writer(s.c);
  // Holds writer.rows() as it was at the last commit.
  std::int64_t committed = 0;
  for (const domain::Account &a : w.accounts) {
    // "Today" is the account's local day at s.now, so accounts in different zones can end on
    // different days.
    const sim::LocalTime local = sim::zone_or_utc(a.timezone).local(s.now);
    const std::int64_t today = local.day;
    const sim::Marketplace *mp = sim::find_marketplace(a.marketplace_id);
    // An unknown marketplace falls back to 1.0, which scales bids and traits as if in dollars.
    const double per_usd = mp ? mp->per_usd : 1.0;
    const std::int64_t step = sim::money_step(a.currency);
    // A positive facts_stop_days_ago ends serving early. For example, today 20000 with 5 gives
    // stop 19995, while 0 gives today.
    const std::int64_t stop = a.facts_stop_days_ago > 0 ? today - a.facts_stop_days_ago : today;
    std::vector<sim::FactCampaign> fcs;
    for (const domain::Campaign *cp : campaigns_by_account[a.id]) {
      sim::FactCampaign f;
      f.id = cp->id;
      f.account_id = a.id;
      f.type = cp->type;
      f.budget = cp->budget;
      f.overspends = cp->overspends;
      f.money_step = step;
      // Serving offsets are relative to today, so a from of -90 starts 90 days back. until is also
      // cut at the account's stop day.
      f.from_day = today + cp->serving.from;
      f.until_day = std::min(today + cp->serving.until, stop);
      // An entity serves only where its own window and its ad group's overlap: the later start and
      // the earlier end. For example, own -30..0 and group -10..-2 give today-10..today-2.
      auto window = [&](const domain::Serving &own, const domain::AdGroup &g) {
        return std::pair{today + std::max(own.from, g.serving.from),
                         today + std::min(own.until, g.serving.until)};
      };
      for (const domain::Keyword *k : kw_by_campaign[cp->id]) {
        // Archived keywords get no facts.
        if (k->state == "archived")
          continue;
        // by_id throws logic_error if the ad groups are not stored in id order.
        const domain::AdGroup &g = by_id(w.ad_groups, *k->ad_group_id);
        const auto [from, until] = window(k->serving, g);
        f.entities.push_back(
            {sim::EntityKind::Keyword, k->id, g.id,
             sim::entity_traits(seed, sim::EntityKind::Keyword, k->id, cp->type, k->match_type,
                                k->bid.value_or(0), g.price, per_usd),
             from, until});
      }
      for (const domain::Target *t : tg_by_campaign[cp->id]) {
        if (t->state == "archived")
          continue;
        const domain::AdGroup &g = by_id(w.ad_groups, *t->ad_group_id);
        const auto [from, until] = window(t->serving, g);
        // The target's own bid is used first, then the group default, then 100 scaled by per_usd.
        // For example, per_usd 150 gives 15000. Keywords instead fall back to 0.
        const std::int64_t bid =
            t->bid ? *t->bid : g.default_bid.value_or(static_cast<std::int64_t>(100 * per_usd));
        f.entities.push_back({sim::EntityKind::Target, t->id, g.id,
                              sim::entity_traits(seed, sim::EntityKind::Target, t->id, cp->type,
                                                 t->kind, bid, g.price, per_usd),
                              from, until});
      }
      for (const domain::ProductAd *p : ads_by_campaign[cp->id]) {
        // Gives a repeatable number from 1 to 30 (the hash mod 30, plus 1), drawn from the seed
        // and the ad id.
        const std::int64_t paused_since =
            static_cast<std::int64_t>(sim::hkey(seed, 0x9a5, p->id) % 30) + 1;
        // Enabled ads serve through today, paused ones stop 1 to 30 days ago, and any other state
        // stops 120 days ago.
        const std::int64_t until = p->state == "enabled"  ? today
                                   : p->state == "paused" ? today - paused_since
                                                          : today - 120;
        // A start 100000 days back lets only the until day limit the ad.
        f.products.push_back({p->id, p->ad_group_id, today - 100000, until});
      }
      fcs.push_back(std::move(f));
    }
    // Keyword-level detail covers detail_days when that is positive, and otherwise the whole
    // history of w.days.
    const std::int64_t detail_from = w.detail_days > 0 ? today - w.detail_days : today - w.days;
    // Completed days run from today - w.days to yesterday, and today is covered up to the
    // account's current local hour.
    writer.account(seed, fcs, today - w.days, today - 1, today, local.hour, detail_from);
    // The check runs only after a whole account, so each part holds whole accounts. finish()
    // flushes buffered rows before the commit.
    if (writer.rows() - committed >= kRowsPerPart) {
      writer.finish();
      s.commit_part();
      committed = writer.rows();
    }
  }
  // Flushes the last buffered rows so that rows() counts them in the report.
  writer.finish();
  s.report.fact_rows = writer.rows();
}

} // namespace

// The facts need every keyword, target, product ad and creative record written first, because
// commit_part above commits those records before any fact is written.
TALVEX_DATA_SLICE(facts, .after = {"targeting", "product_ads", "creatives", "sb_creatives"},
                  .tables = kTables, .seed = seed_facts);

} // namespace talvex::store::ads
