/*
 * Keeps the fact tables in step with the simulated clock by turning each account's current
 * entities into a deterministic fact model and writing its output. fact_campaigns_of_account reads
 * campaigns, ad groups, keywords, targets and product ads into sim::FactCampaign values, with
 * serving windows marked by sentinel days. FactWriter::account streams the model's per-campaign
 * days and routes each one to the daily, hourly, product and campaign roll-up tables through
 * buffered bulk inserts. advance_facts works out, per account, which days are missing, deletes the
 * rows that must be rewritten and writes them again in one transaction per account.
 */
#include "store/ads_facts.hpp"

#include <algorithm>
#include <map>

#include "sim/time.hpp"
#include "sim/world.hpp"
#include "store/ads_bulk.hpp"

namespace talvex::store {

namespace {

// Only the exact text "enabled" counts as serving, for campaigns, ad groups, keywords, targets and
// product ads alike.
bool serves(const std::string &state) { return state == "enabled"; }

// Key columns, then the metrics in the same order in every fact table.
#define TALVEX_FACT_METRICS                                                                        \
  "impressions", "clicks", "spend", "sales_1d", "sales_7d", "sales_14d", "sales_30d", "orders_1d", \
      "orders_7d", "orders_14d", "orders_30d"

// Appends the metrics in the column order of TALVEX_FACT_METRICS: impressions, clicks, spend,
// every sales window, then every orders window. Changing either order alone shifts values into the
// wrong columns.
BulkInsert::Row &operator<<(BulkInsert::Row &r, const sim::Metrics &m) {
  r << m.impressions << m.clicks << m.spend;
  for (int w = 0; w < sim::kWindowCount; ++w)
    r << m.sales[w];
  for (int w = 0; w < sim::kWindowCount; ++w)
    r << m.orders[w];
  return r;
}

// Adds like SQL SUM(): a window missing everywhere stays missing.
void add(std::optional<std::int64_t> &sum, const std::optional<std::int64_t> &v) {
  // A missing sum takes the first present value, so an empty sum plus 5 gives 5, and an empty sum
  // plus a missing value stays empty.
  if (v)
    sum = sum.value_or(0) + *v;
}
void add(sim::Metrics &sum, const sim::Metrics &m) {
  sum.impressions += m.impressions;
  sum.clicks += m.clicks;
  sum.spend += m.spend;
  for (int w = 0; w < sim::kWindowCount; ++w) {
    add(sum.sales[w], m.sales[w]);
    add(sum.orders[w], m.orders[w]);
  }
}

} // namespace

// Each column list must match, column for column, the values that write() streams into the same
// table.
FactWriter::FactWriter(Connection &c)
    : daily_(std::make_unique<BulkInsert>(c, "ads_fact_daily",
                                          std::initializer_list<std::string_view>{
                                              "account_id", "day", "entity_kind", "entity_id",
                                              "campaign_id", "ad_group_id", TALVEX_FACT_METRICS})),
      hourly_(std::make_unique<BulkInsert>(
          c, "ads_fact_hourly",
          std::initializer_list<std::string_view>{"account_id", "day", "hour", "entity_kind",
                                                  "entity_id", "campaign_id", "ad_group_id",
                                                  TALVEX_FACT_METRICS})),
      product_(std::make_unique<BulkInsert>(c, "ads_fact_product_daily",
                                            std::initializer_list<std::string_view>{
                                                "account_id", "day", "product_ad_id", "campaign_id",
                                                "ad_group_id", TALVEX_FACT_METRICS})),
      campaign_(std::make_unique<BulkInsert>(
          c, "ads_fact_campaign_daily",
          std::initializer_list<std::string_view>{"account_id", "day", "campaign_id",
                                                  TALVEX_FACT_METRICS})) {}

FactWriter::~FactWriter() = default;

// Flushes the buffered rows of all four tables; rows still buffered when the transaction commits
// are not written.
void FactWriter::finish() {
  daily_->finish();
  hourly_->finish();
  product_->finish();
  campaign_->finish();
}

std::int64_t FactWriter::rows() const {
  // The campaign roll-up rows are not counted here.
  return daily_->rows() + hourly_->rows() + product_->rows();
}

void FactWriter::account(std::uint64_t seed, const std::vector<sim::FactCampaign> &campaigns,
                         std::int64_t first_day, std::int64_t last_day, std::int64_t today,
                         int hour, std::int64_t detail_from) {
  sim::FactStream stream(sim::FactPlan{.seed = seed,
                                       .campaigns = &campaigns,
                                       .first_day = first_day,
                                       .last_day = last_day,
                                       .today = today,
                                       .hour = hour,
                                       .detail_from = detail_from});
  // An empty batch ends the stream.
  for (auto batch = stream.next(); !batch.empty(); batch = stream.next())
    for (const sim::CampaignFacts &f : batch)
      write(f);
}

void FactWriter::write(const sim::CampaignFacts &f) {
  const sim::FactCampaign &c = *f.campaign;
  const std::string text = sim::format_day(f.day.day);
  sim::Metrics total;
  // Today's facts come as hours and go to the hourly table only. Completed days go to the daily
  // table, with entity rows only when the day is detailed.
  if (f.today) {
    for (const sim::HourRow &h : f.hours) {
      hourly_->add([&](BulkInsert::Row &row) {
        row << c.account_id << text << h.hour << static_cast<int>(h.row.kind) << h.row.entity_id
            << c.id << h.row.ad_group_id << h.row.m;
      });
      add(total, h.row.m);
    }
  } else {
    for (const sim::FactRow &r : f.day.rows) {
      if (f.detail)
        daily_->add([&](BulkInsert::Row &row) {
          row << c.account_id << text << static_cast<int>(r.kind) << r.entity_id << c.id
              << r.ad_group_id << r.m;
        });
      add(total, r.m);
    }
    for (const sim::ProductRow &p : f.products)
      product_->add([&](BulkInsert::Row &row) {
        row << c.account_id << text << p.product_ad_id << c.id << p.ad_group_id << p.m;
      });
  }
  // Every day, today included, gets one roll-up row, summed from the keyword and target rows
  // (detailed or not) and never from product rows.
  campaign_->add([&](BulkInsert::Row &row) { row << c.account_id << text << c.id << total; });
}

std::optional<std::uint64_t> fact_seed(Connection &c) {
  auto v = c.scalar_text("SELECT value FROM ads_meta WHERE key = 'seed'");
  if (!v)
    return std::nullopt;
  // std::stoull throws when the stored text is not a number.
  return std::stoull(*v);
}

std::vector<sim::FactCampaign> fact_campaigns_of_account(Connection &c, std::int64_t account_id,
                                                         std::uint64_t seed) {
  std::vector<sim::FactCampaign> out;
  auto acct =
      c.query("SELECT currency_code, marketplace_id FROM ads_accounts WHERE id = ?", account_id);
  // An unknown account gives no campaigns.
  if (!acct.step())
    return out;
  const std::string currency = acct.text(0);
  const sim::Marketplace *mp = sim::find_marketplace(acct.text(1));
  // An unknown marketplace falls back to 1.0 per dollar.
  const double per_usd = mp ? mp->per_usd : 1.0;
  const std::int64_t step = sim::money_step(currency);
  // Sentinel days: a window from kNever to kAlways is always open, and one from kAlways to kNever
  // is never open.
  constexpr std::int64_t kNever = -1000000, kAlways = 1000000;

  std::map<std::int64_t, std::size_t> index; // campaign id → position in out
  auto cs = c.query(
      "SELECT id, campaign_type, status, budget_amount, sim_overspends, start_date, end_date "
      "FROM ads_campaigns WHERE account_id = ? ORDER BY id",
      account_id);
  while (cs.step()) {
    sim::FactCampaign f;
    f.id = cs.int64(0);
    f.account_id = account_id;
    f.type = sim::parse_ad_type(cs.text(1)).value_or(sim::AdType::SP);
    f.budget = cs.opt_int64(3).value_or(0);
    f.overspends = cs.int64(4) != 0;
    f.money_step = step;
    // A serving campaign opens from its start date to its end date, and a missing or unparseable
    // date leaves that side open. A campaign that does not serve gets the empty window.
    if (serves(cs.text(2))) {
      f.from_day = kNever;
      f.until_day = kAlways;
      if (auto s = cs.opt_text(5))
        f.from_day = sim::parse_day(*s).value_or(kNever);
      if (auto e = cs.opt_text(6))
        f.until_day = sim::parse_day(*e).value_or(kAlways);
    } else {
      f.from_day = kAlways;
      f.until_day = kNever;
    }
    index[f.id] = out.size();
    out.push_back(std::move(f));
  }
  struct Group {
    bool serving;
    std::int64_t order_value;
    std::optional<std::int64_t> default_bid;
  };
  std::map<std::int64_t, Group> groups;
  auto gs = c.query(
      "SELECT id, state, sim_order_value, default_bid FROM ads_ad_groups WHERE account_id = ?",
      account_id);
  while (gs.step())
    groups[gs.int64(0)] = Group{serves(gs.text(1)), gs.int64(2), gs.opt_int64(3)};

  // Skips any entity whose campaign or ad group was not read above.
  auto add_entity = [&](sim::EntityKind kind, std::int64_t id, std::int64_t campaign_id,
                        std::int64_t group_id, const std::string &match,
                        std::optional<std::int64_t> bid, const std::string &state) {
    auto ci = index.find(campaign_id);
    auto gi = groups.find(group_id);
    if (ci == index.end() || gi == groups.end())
      return;
    sim::FactCampaign &f = out[ci->second];
    // The bid falls back to the ad group's default bid, then to 100 hundredths scaled by per_usd
    // (per_usd 1.5 gives 150, with the fraction truncated).
    const std::int64_t b =
        bid ? *bid : gi->second.default_bid.value_or(static_cast<std::int64_t>(100 * per_usd));
    const sim::EntityTraits t =
        sim::entity_traits(seed, kind, id, f.type, match, b, gi->second.order_value, per_usd);
    // An entity serves only when it and its ad group are enabled; the campaign's own window is
    // applied through f.from_day and f.until_day.
    const bool on = serves(state) && gi->second.serving;
    f.entities.push_back(
        sim::FactEntity{kind, id, group_id, t, on ? kNever : kAlways, on ? kAlways : kNever});
  };
  // Only positive keywords placed in an ad group take part, in id order.
  auto ks =
      c.query("SELECT id, campaign_id, ad_group_id, match_type, bid, state FROM ads_keywords "
              "WHERE account_id = ? AND is_negative = 0 AND ad_group_id IS NOT NULL ORDER BY id",
              account_id);
  while (ks.step())
    add_entity(sim::EntityKind::Keyword, ks.int64(0), ks.int64(1), ks.int64(2), ks.text(3),
               ks.opt_int64(4), ks.text(5));
  auto ts = c.query(
      "SELECT id, campaign_id, ad_group_id, target_kind, bid, state FROM ads_product_targets "
      "WHERE account_id = ? AND is_negative = 0 AND ad_group_id IS NOT NULL ORDER BY id",
      account_id);
  // The target kind is passed in the place of a keyword's match type.
  while (ts.step())
    add_entity(sim::EntityKind::Target, ts.int64(0), ts.int64(1), ts.int64(2), ts.text(3),
               ts.opt_int64(4), ts.text(5));
  auto ps = c.query("SELECT id, campaign_id, ad_group_id, state FROM ads_product_ads WHERE "
                    "account_id = ? ORDER BY id",
                    account_id);
  while (ps.step()) {
    // Product ads need only a known campaign. Their ad group is not checked against the ad groups
    // read above, and they serve by their own state alone.
    auto ci = index.find(ps.int64(1));
    if (ci == index.end())
      continue;
    const bool on = serves(ps.text(3));
    out[ci->second].products.push_back(
        sim::FactProduct{ps.int64(0), ps.int64(2), on ? kNever : kAlways, on ? kAlways : kNever});
  }
  return out;
}

AdvanceReport advance_facts(Database &db, std::int64_t now_ms) {
  AdvanceReport report;
  struct Acct {
    std::int64_t id;
    std::string tz;
  };
  std::vector<Acct> accounts;
  std::uint64_t seed = 0;
  {
    // The lease lives only to the end of this block, before the per-account writes start.
    Lease c = db.connect();
    auto s = fact_seed(*c);
    if (!s)
      return report; // nothing seeded yet
    seed = *s;
    // Data arrives only while the account is connected and authorized.
    auto q =
        c->query("SELECT id, timezone FROM ads_accounts WHERE is_active = 1 AND "
                 "(auth_status IS NULL OR auth_status = '' OR auth_status = 'active') ORDER BY id");
    while (q.step())
      accounts.push_back({q.int64(0), q.text(1)});
  }
  // One account per transaction keeps each write short.
  for (const Acct &a : accounts) {
    // An account's day and hour are its local ones, with UTC when its time zone is not known.
    const sim::LocalTime now = sim::zone_or_utc(a.tz).local(now_ms);
    db.write([&](Connection &c) {
      const auto last =
          c.scalar_text("SELECT MAX(day) FROM ads_fact_daily WHERE account_id = ?", a.id);
      // Without any daily rows the account starts today, so no completed day is written, only
      // today's hours. An unparseable last day behaves the same way.
      std::int64_t first_missing = now.day;
      if (last)
        first_missing = sim::parse_day(*last).value_or(now.day - 1) + 1;
      // With the last stored day at D-3 and today at D, first_missing is D-2, so D-2 and D-1 are
      // written and two days are counted.
      first_missing =
          std::max(first_missing, now.day - 100); // a long pause backfills at most 100 days
      // A clock behind the facts (it ran fast before a restart): nothing to add until it catches
      // up.
      if (first_missing > now.day)
        return;
      const auto campaigns = fact_campaigns_of_account(c, a.id, seed);
      // All hourly rows of the account are deleted because today's hours are rewritten in full on
      // each run. The roll-up from first_missing on includes the day that was previously today,
      // which came from hourly rows and now comes from daily ones.
      c.exec("DELETE FROM ads_fact_hourly WHERE account_id = ?", a.id);
      // The roll-up of the day that was today until now, and of today, are written afresh.
      c.exec("DELETE FROM ads_fact_campaign_daily WHERE account_id = ? AND day >= ?", a.id,
             sim::format_day(first_missing));
      FactWriter w(c);
      w.account(seed, campaigns, first_missing, now.day - 1, now.day, now.hour);
      w.finish();
      report.rows += w.rows();
      report.days_completed += static_cast<int>(std::max<std::int64_t>(0, now.day - first_missing));
    });
    // Counted even when the write above returned early without adding anything.
    ++report.accounts;
  }
  return report;
}

} // namespace talvex::store
