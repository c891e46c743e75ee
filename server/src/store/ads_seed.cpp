#include "store/ads_seed.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include "sim/facts.hpp"
#include "sim/platform.hpp"
#include "sim/rng.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_bulk.hpp"
#include "store/ads_facts.hpp"

namespace talvex::store::ads {

namespace {

constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kHour = 3600000;

struct Stamps {
  std::int64_t created, updated;
};

// Believable, repeatable record times: created some months ago, last changed within a month.
Stamps stamps(std::uint64_t seed, std::int64_t now, int kind, std::int64_t id) {
  const std::uint64_t h =
      sim::hkey(seed, 0x57a3, static_cast<std::uint64_t>(kind), static_cast<std::uint64_t>(id));
  const std::int64_t created = now - static_cast<std::int64_t>(40 + h % 360) * kDay -
                               static_cast<std::int64_t>(sim::mix64(h) % kDay);
  const std::int64_t updated = now - static_cast<std::int64_t>(sim::mix64(h + 1) % 30) * kDay -
                               static_cast<std::int64_t>(sim::mix64(h + 2) % kDay) - 60000;
  return {created, std::max(created, updated)};
}

std::int64_t eid(const std::string &enterprise_id) { return std::stoll(enterprise_id); }

Json opt(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

} // namespace

bool is_seeded(Connection &c) {
  return c.scalar_int("SELECT 1 FROM ads_meta WHERE key = 'seed'").has_value();
}

SeedReport seed_world(Database &db, const sim::World &w, const std::string &scale) {
  SeedReport report;
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpu_started = std::clock();
  const std::uint64_t seed = w.seed;
  const std::int64_t now = w.now_ms;

  db.write([&](Connection &c) {
    if (is_seeded(c)) {
      report.note = "already seeded";
      return;
    }
    // Bulk writing: a larger page cache keeps the index pages of millions of fact rows at hand.
    c.exec_script("PRAGMA cache_size = -262144");

    std::map<std::int64_t, const sim::Account *> account_of;
    for (const sim::Account &a : w.accounts)
      account_of[a.id] = &a;

    {
      BulkStatement s(
          c, "INSERT INTO ads_shops (id, enterprise_id, shop_name, seller_id, marketplace, region, "
             "browser_profile_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Shop &x : w.shops) {
        const Stamps t = stamps(seed, now, 1, x.id);
        s.bind(1, x.id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.shop_name)
            .bind(4, x.seller_id)
            .bind(5, x.marketplace)
            .bind(6, x.region)
            .bind(7, x.browser_profile_id)
            .bind(8, t.created)
            .bind(9, t.updated)
            .run();
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_accounts (id, enterprise_id, shop_id, account_name, "
                         "platform_account_name, "
                         "marketplace_id, currency_code, timezone, profile_id, is_active, "
                         "auth_status, created_at, "
                         "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Account &x : w.accounts) {
        const Stamps t = stamps(seed, now, 2, x.id);
        s.bind(1, x.id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.shop_id)
            .bind(4, x.account_name)
            .bind(5, x.platform_account_name)
            .bind(6, x.marketplace_id)
            .bind(7, x.currency)
            .bind(8, x.timezone)
            .bind(9, x.profile_id)
            .bind(10, x.is_active)
            .bind(11, x.auth_status)
            .bind(12, t.created)
            .bind(13, t.updated)
            .run();
      }
    }
    {
      BulkStatement s(
          c, "INSERT INTO ads_profiles (id, account_id, enterprise_id, country_code, "
             "marketplace_id, type, "
             "currency_code, timezone, account_info_id, account_info_name, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      std::int64_t n = 0;
      for (const sim::Profile &x : w.profiles) {
        const Stamps t = stamps(seed, now, 3, ++n);
        s.bind(1, x.id)
            .bind(2, x.account_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.country_code)
            .bind(5, x.marketplace_id)
            .bind(6, x.type)
            .bind(7, x.currency)
            .bind(8, x.timezone)
            .bind(9, x.account_info_id)
            .bind(10, x.account_info_name)
            .bind(11, t.created)
            .bind(12, t.updated)
            .run();
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_brands (id, enterprise_id, account_id, profile_id, "
                         "brand_entity_id, brand_name, "
                         "brand_registry_name, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Brand &x : w.brands)
        s.bind(1, x.id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.account_id)
            .bind(4, x.profile_id)
            .bind(5, x.brand_entity_id)
            .bind(6, x.brand_name)
            .bind(7, x.brand_registry_name)
            .bind(8, stamps(seed, now, 4, x.id).updated)
            .run();
    }
    {
      BulkStatement s(
          c,
          "INSERT INTO ads_store_pages (enterprise_id, account_id, profile_id, entity_id, "
          "store_page_id, "
          "brand_entity_id, store_name, store_page_url, store_page_name, state, asins, fetched_at, "
          "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      std::int64_t n = 0;
      for (const sim::StorePage &x : w.store_pages) {
        ++n;
        const Json asins = x.asins;
        sim::PlatformEntity e{"storePage",
                              x.store_page_id,
                              x.account_id,
                              Json{{"profileId", x.profile_id},
                                   {"entityId", x.entity_id},
                                   {"storePageId", x.store_page_id},
                                   {"brandEntityId", x.brand_entity_id},
                                   {"storeName", x.store_name},
                                   {"storePageUrl", x.store_page_url},
                                   {"storePageName", x.store_page_name},
                                   {"state", x.state},
                                   {"asins", asins}},
                              1,
                              stamps(seed, now, 5, n).updated};
        sim::Platform::put(c, e);
        ++report.platform_rows;
        if (!x.held_locally)
          continue;
        s.bind(1, eid(x.enterprise_id))
            .bind(2, x.account_id)
            .bind(3, x.profile_id)
            .bind(4, x.entity_id)
            .bind(5, x.store_page_id)
            .bind(6, x.brand_entity_id)
            .bind(7, x.store_name)
            .bind(8, x.store_page_url)
            .bind(9, x.store_page_name)
            .bind(10, x.state)
            .bind(11, asins.dump())
            .bind(12, now - 2 * kDay)
            .bind(13, e.updated_at)
            .run();
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_products (id, enterprise_id, account_id, sku, asin, "
                         "title, price, image_url, "
                         "selectable, last_sync_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Product &x : w.products)
        s.bind(1, x.id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.account_id)
            .bind(4, x.sku)
            .bind(5, x.asin)
            .bind(6, x.title)
            .bind(7, x.price)
            .bind(8, "https://images.talvex-ads.example/products/" + x.asin + ".jpg")
            .bind(9, x.selectable)
            .bind(10, now - 6 * kHour)
            .run();
    }
    std::map<std::int64_t, std::string> portfolio_pid, campaign_pid, group_pid;
    {
      BulkStatement s(
          c,
          "INSERT INTO ads_portfolios (id, platform_id, enterprise_id, account_id, portfolio_name, "
          "budget_policy, budget_amount, budget_currency, start_date, end_date, in_budget, state, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Portfolio &x : w.portfolios) {
        const Stamps t = stamps(seed, now, 6, x.id);
        std::optional<std::int64_t> in_budget;
        if (x.in_budget)
          in_budget = *x.in_budget ? 1 : 0;
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.name)
            .bind(6, x.budget_policy)
            .bind(7, x.budget_amount)
            .bind(8, x.budget_currency)
            .bind(9, x.start_date)
            .bind(10, x.end_date)
            .bind(11, in_budget)
            .bind(12, x.state)
            .bind(13, t.created)
            .bind(14, t.updated)
            .run();
        portfolio_pid[x.id] = x.platform_id;
        Json d{{"name", x.name},
               {"state", x.state},
               {"budgetPolicy", x.budget_policy},
               {"budgetAmount", opt(x.budget_amount)},
               {"startDate", opt(x.start_date)},
               {"endDate", opt(x.end_date)},
               {"inBudget", x.in_budget ? Json(*x.in_budget) : Json(nullptr)}};
        sim::Platform::put(c,
                           {"portfolio", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(
          c, "INSERT INTO ads_campaigns (id, platform_id, enterprise_id, account_id, profile_id, "
             "portfolio_id, "
             "campaign_type, campaign_name, status, targeting_type, budget_amount, budget_type, "
             "bidding_strategy, start_date, end_date, placement_top, placement_rest, "
             "placement_product, "
             "sim_overspends, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'daily', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Campaign &x : w.campaigns) {
        const Stamps t = stamps(seed, now, 7, x.id);
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.profile_id)
            .bind(6, x.portfolio_id)
            .bind(7, sim::ad_type_name(x.type))
            .bind(8, x.name)
            .bind(9, x.status)
            .bind(10, x.targeting_type)
            .bind(11, x.budget)
            .bind(12, x.bidding_strategy)
            .bind(13, x.start_date)
            .bind(14, x.end_date)
            .bind(15, x.placement_top)
            .bind(16, x.placement_rest)
            .bind(17, x.placement_product)
            .bind(18, x.overspends)
            .bind(19, t.created)
            .bind(20, t.updated)
            .run();
        campaign_pid[x.id] = x.platform_id;
        Json d{
            {"name", x.name},
            {"state", x.status},
            {"campaignType", sim::ad_type_name(x.type)},
            {"targetingType", x.targeting_type},
            {"budgetAmount", x.budget},
            {"biddingStrategy", x.bidding_strategy},
            {"startDate", x.start_date},
            {"endDate", opt(x.end_date)},
            {"portfolioId", x.portfolio_id ? Json(portfolio_pid[*x.portfolio_id]) : Json(nullptr)},
            {"placements",
             {{"top", x.placement_top},
              {"restOfSearch", x.placement_rest},
              {"productPage", x.placement_product}}}};
        sim::Platform::put(c,
                           {"campaign", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_ad_groups (id, platform_id, enterprise_id, account_id, "
                         "campaign_id, name, state, "
                         "default_bid, sim_order_value, created_at, updated_at) VALUES (?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::AdGroup &x : w.ad_groups) {
        const Stamps t = stamps(seed, now, 8, x.id);
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.campaign_id)
            .bind(6, x.name)
            .bind(7, x.state)
            .bind(8, x.default_bid)
            .bind(9, x.price)
            .bind(10, t.created)
            .bind(11, t.updated)
            .run();
        group_pid[x.id] = x.platform_id;
        Json d{{"campaignId", campaign_pid[x.campaign_id]},
               {"name", x.name},
               {"state", x.state},
               {"defaultBid", opt(x.default_bid)}};
        sim::Platform::put(c, {"adGroup", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(
          c, "INSERT INTO ads_keywords (id, platform_id, enterprise_id, account_id, campaign_id, "
             "ad_group_id, "
             "keyword_text, match_type, bid, state, level, is_negative, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Keyword &x : w.keywords) {
        const Stamps t = stamps(seed, now, 9, x.id);
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.campaign_id)
            .bind(6, x.ad_group_id)
            .bind(7, x.text)
            .bind(8, x.match_type)
            .bind(9, x.bid)
            .bind(10, x.state)
            .bind(11, x.level)
            .bind(12, x.negative)
            .bind(13, t.created)
            .bind(14, t.updated)
            .run();
        Json d{{"campaignId", campaign_pid[x.campaign_id]},
               {"adGroupId", x.ad_group_id ? Json(group_pid[*x.ad_group_id]) : Json(nullptr)},
               {"keywordText", x.text},
               {"matchType", x.match_type},
               {"bid", opt(x.bid)},
               {"state", x.state},
               {"level", x.level},
               {"isNegative", x.negative}};
        sim::Platform::put(c, {"keyword", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_product_targets (id, platform_id, enterprise_id, "
                         "account_id, campaign_id, "
                         "ad_group_id, target_kind, target_value, bid, state, level, is_negative, "
                         "created_at, updated_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Target &x : w.targets) {
        const Stamps t = stamps(seed, now, 10, x.id);
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.campaign_id)
            .bind(6, x.ad_group_id)
            .bind(7, x.kind)
            .bind(8, x.value)
            .bind(9, x.bid)
            .bind(10, x.state)
            .bind(11, x.level)
            .bind(12, x.negative)
            .bind(13, t.created)
            .bind(14, t.updated)
            .run();
        Json d{{"campaignId", campaign_pid[x.campaign_id]},
               {"adGroupId", x.ad_group_id ? Json(group_pid[*x.ad_group_id]) : Json(nullptr)},
               {"targetKind", x.kind},
               {"targetValue", x.value},
               {"bid", opt(x.bid)},
               {"state", x.state},
               {"level", x.level},
               {"isNegative", x.negative}};
        sim::Platform::put(
            c, {"productTarget", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(
          c,
          "INSERT INTO ads_product_ads (id, platform_id, enterprise_id, account_id, campaign_id, "
          "ad_group_id, asin, sku, state, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?)");
      for (const sim::ProductAd &x : w.product_ads) {
        const Stamps t = stamps(seed, now, 11, x.id);
        s.bind(1, x.id)
            .bind(2, x.platform_id)
            .bind(3, eid(x.enterprise_id))
            .bind(4, x.account_id)
            .bind(5, x.campaign_id)
            .bind(6, x.ad_group_id)
            .bind(7, x.asin)
            .bind(8, x.sku)
            .bind(9, x.state)
            .bind(10, t.created)
            .bind(11, t.updated)
            .run();
        Json d{{"campaignId", campaign_pid[x.campaign_id]},
               {"adGroupId", group_pid[x.ad_group_id]},
               {"asin", x.asin},
               {"sku", x.sku},
               {"state", x.state}};
        sim::Platform::put(c,
                           {"productAd", x.platform_id, x.account_id, std::move(d), 1, t.updated});
        ++report.platform_rows;
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_assets (asset_id, enterprise_id, account_id, "
                         "brand_entity_id, name, asset_type, "
                         "asset_sub_type, url, thumbnail_url, width, height, duration, status, "
                         "created_at, updated_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      BulkStatement v(c, "INSERT INTO ads_asset_versions (asset_id, version, asset_status, url, "
                         "approved_programs, "
                         "failed_spec_checks, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Asset &x : w.assets) {
        s.bind(1, x.asset_id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.account_id)
            .bind(4, x.brand_entity_id)
            .bind(5, x.name)
            .bind(6, x.asset_type)
            .bind(7, x.asset_sub_type)
            .bind(8, x.url)
            .bind(9, x.thumbnail_url)
            .bind(10, x.width)
            .bind(11, x.height)
            .bind(12, x.duration)
            .bind(13, x.status)
            .bind(14, x.versions.front().updated_ms)
            .bind(15, x.updated_ms)
            .run();
        for (const sim::Asset::Version &ver : x.versions)
          v.bind(1, x.asset_id)
              .bind(2, ver.version)
              .bind(3, ver.status)
              .bind(4, ver.url)
              .bind(5, Json(ver.approved_programs).dump())
              .bind(6, Json(ver.failed_checks).dump())
              .bind(7, ver.updated_ms)
              .run();
      }
    }
    {
      BulkStatement s(c, "INSERT INTO ads_creatives (id, enterprise_id, account_id, campaign_id, "
                         "amazon_creative_id, "
                         "creative_kind, s3_url, thumbnail_url, width_px, height_px, "
                         "duration_seconds, approval_status, "
                         "rejection_reason, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?)");
      for (const sim::Creative &x : w.creatives) {
        std::optional<std::int64_t> wd, ht;
        if (x.width)
          wd = *x.width;
        if (x.height)
          ht = *x.height;
        s.bind(1, x.id)
            .bind(2, eid(x.enterprise_id))
            .bind(3, x.account_id)
            .bind(4, x.campaign_id)
            .bind(5, x.amazon_creative_id)
            .bind(6, x.kind)
            .bind(7, x.s3_url)
            .bind(8, x.thumbnail_url)
            .bind(9, wd)
            .bind(10, ht)
            .bind(11, x.duration)
            .bind(12, x.approval_status)
            .bind(13, x.rejection_reason)
            .bind(14, x.updated_ms - 3 * kDay)
            .bind(15, x.updated_ms)
            .run();
      }
    }

    // Facts, account by account, day by day.
    std::map<std::int64_t, std::vector<const sim::Keyword *>> kw_by_campaign;
    std::map<std::int64_t, std::vector<const sim::Target *>> tg_by_campaign;
    std::map<std::int64_t, std::vector<const sim::ProductAd *>> ads_by_campaign;
    std::map<std::int64_t, std::vector<const sim::Campaign *>> campaigns_by_account;
    for (const sim::Keyword &k : w.keywords)
      if (!k.negative && k.ad_group_id)
        kw_by_campaign[k.campaign_id].push_back(&k);
    for (const sim::Target &t : w.targets)
      if (!t.negative && t.ad_group_id)
        tg_by_campaign[t.campaign_id].push_back(&t);
    for (const sim::ProductAd &p : w.product_ads)
      ads_by_campaign[p.campaign_id].push_back(&p);
    for (const sim::Campaign &cp : w.campaigns)
      campaigns_by_account[cp.account_id].push_back(&cp);

    // Indexes are built faster once than row by row.
    c.exec_script(
        "DROP INDEX ads_fact_daily_campaign; DROP INDEX ads_fact_product_daily_campaign;");
    FactWriter writer(c);
    for (const sim::Account &a : w.accounts) {
      const sim::LocalTime local = sim::zone_or_utc(a.timezone).local(now);
      const std::int64_t today = local.day;
      const sim::Marketplace *mp = sim::find_marketplace(a.marketplace_id);
      const double per_usd = mp ? mp->per_usd : 1.0;
      const std::int64_t step = sim::money_step(a.currency);
      const std::int64_t stop = a.facts_stop_days_ago > 0 ? today - a.facts_stop_days_ago : today;
      std::vector<sim::FactCampaign> fcs;
      for (const sim::Campaign *cp : campaigns_by_account[a.id]) {
        sim::FactCampaign f;
        f.id = cp->id;
        f.account_id = a.id;
        f.type = cp->type;
        f.budget = cp->budget;
        f.overspends = cp->overspends;
        f.money_step = step;
        f.from_day = today + cp->serving.from;
        f.until_day = std::min(today + cp->serving.until, stop);
        auto group = [&](std::int64_t id) -> const sim::AdGroup & {
          return w.ad_groups[static_cast<std::size_t>(id - 1)];
        };
        auto window = [&](const sim::Serving &own, const sim::AdGroup &g) {
          return std::pair{today + std::max(own.from, g.serving.from),
                           today + std::min(own.until, g.serving.until)};
        };
        for (const sim::Keyword *k : kw_by_campaign[cp->id]) {
          if (k->state == "archived")
            continue;
          const sim::AdGroup &g = group(*k->ad_group_id);
          const auto [from, until] = window(k->serving, g);
          f.entities.push_back(
              {sim::EntityKind::Keyword, k->id, g.id,
               sim::entity_traits(seed, sim::EntityKind::Keyword, k->id, cp->type, k->match_type,
                                  k->bid.value_or(0), g.price, per_usd),
               from, until});
        }
        for (const sim::Target *t : tg_by_campaign[cp->id]) {
          if (t->state == "archived")
            continue;
          const sim::AdGroup &g = group(*t->ad_group_id);
          const auto [from, until] = window(t->serving, g);
          const std::int64_t bid =
              t->bid ? *t->bid : g.default_bid.value_or(static_cast<std::int64_t>(100 * per_usd));
          f.entities.push_back({sim::EntityKind::Target, t->id, g.id,
                                sim::entity_traits(seed, sim::EntityKind::Target, t->id, cp->type,
                                                   t->kind, bid, g.price, per_usd),
                                from, until});
        }
        for (const sim::ProductAd *p : ads_by_campaign[cp->id]) {
          const std::int64_t paused_since =
              static_cast<std::int64_t>(sim::hkey(seed, 0x9a5, p->id) % 30) + 1;
          const std::int64_t until = p->state == "enabled"  ? today
                                     : p->state == "paused" ? today - paused_since
                                                            : today - 120;
          f.products.push_back({p->id, p->ad_group_id, today - 100000, until});
        }
        fcs.push_back(std::move(f));
      }
      writer.account(seed, fcs, today - w.days, today - 1, today, local.hour);
    }
    report.fact_rows = writer.rows();
    c.exec_script("CREATE INDEX ads_fact_daily_campaign ON ads_fact_daily(campaign_id, day);"
                  "CREATE INDEX ads_fact_product_daily_campaign ON "
                  "ads_fact_product_daily(campaign_id, day);");

    c.exec("INSERT INTO ads_meta (key, value) VALUES ('seed', ?), ('scale', ?), ('seeded_at', ?), "
           "('days', ?)",
           std::to_string(seed), scale, iso8601(now), std::to_string(w.days));
    // Facts follow the clock from here on, hour by hour.
    sim::enqueue_job(c, sim::NewJob{.kind = kAdvanceFactsJob,
                                    .payload = Json::object(),
                                    .due_at = (now / kHour + 1) * kHour,
                                    .every_ms = kHour,
                                    .dedupe_key = std::string(kAdvanceFactsJob)});
    c.exec_script("PRAGMA cache_size = -2000");
    report.seeded = true;
    report.accounts = static_cast<std::int64_t>(w.accounts.size());
    report.campaigns = static_cast<std::int64_t>(w.campaigns.size());
    report.keywords = static_cast<std::int64_t>(w.keywords.size());
    report.targets = static_cast<std::int64_t>(w.targets.size());
  });
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report.cpu_seconds = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
  return report;
}

} // namespace talvex::store::ads
