// Schema of the advertising domain: shops, ad accounts, profiles, brands, Store pages, catalogue,
// portfolios, campaigns and their children, creatives and assets; the daily and hourly facts every
// figure is summed from; the simulated platform's own copy of the entities; background jobs.
//
// Conventions:
// - enterprise_id is the identity company id; every query filters by it.
// - Money (budgets, bids, spend, sales) is INTEGER hundredths of the account currency, so SUM()
//   is exact and figures agree wherever they are shown. Nothing is ever converted.
// - created_at / updated_at are epoch milliseconds; updated_at is the record's version and grows
//   on every change (see ads_store.hpp next_version).
// - Amazon ids (platform_id, profile ids) are TEXT: they exceed 2^53.
#include "store/database.hpp"

namespace talvex::store {
namespace {

const MigrationRegistrar ads_migrations("ads", {
                                                   {1, "advertising domain", R"sql(
CREATE TABLE ads_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE ads_shops (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  shop_name TEXT NOT NULL,
  seller_id TEXT NOT NULL DEFAULT '',
  marketplace TEXT NOT NULL,
  region TEXT NOT NULL,
  browser_profile_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_shops_enterprise ON ads_shops(enterprise_id);

CREATE TABLE ads_accounts (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  shop_id INTEGER NOT NULL REFERENCES ads_shops(id),
  account_name TEXT NOT NULL,
  platform_account_name TEXT NOT NULL,
  marketplace_id TEXT NOT NULL,
  currency_code TEXT NOT NULL,
  timezone TEXT NOT NULL,
  profile_id TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  auth_status TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_accounts_enterprise ON ads_accounts(enterprise_id, shop_id);

CREATE TABLE ads_profiles (
  row_id INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  country_code TEXT NOT NULL,
  marketplace_id TEXT NOT NULL,
  type TEXT NOT NULL,
  currency_code TEXT NOT NULL,
  timezone TEXT NOT NULL,
  account_info_id TEXT NOT NULL,
  account_info_name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (account_id, id)
);
CREATE INDEX ads_profiles_enterprise ON ads_profiles(enterprise_id, id);

CREATE TABLE ads_brands (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  profile_id TEXT NOT NULL,
  brand_entity_id TEXT NOT NULL,
  brand_name TEXT NOT NULL,
  brand_registry_name TEXT,
  updated_at INTEGER NOT NULL,
  UNIQUE (account_id, profile_id, brand_entity_id)
);

CREATE TABLE ads_store_pages (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  profile_id TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  store_page_id TEXT NOT NULL,
  brand_entity_id TEXT,
  store_name TEXT NOT NULL,
  store_page_url TEXT,
  store_page_name TEXT,
  state TEXT NOT NULL,
  asins TEXT NOT NULL DEFAULT '[]',
  fetched_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (account_id, profile_id, entity_id, store_page_id)
);
CREATE INDEX ads_store_pages_profile ON ads_store_pages(enterprise_id, profile_id);

CREATE TABLE ads_products (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  sku TEXT NOT NULL,
  asin TEXT NOT NULL,
  title TEXT NOT NULL,
  price INTEGER NOT NULL,
  image_url TEXT,
  selectable INTEGER NOT NULL DEFAULT 1,
  last_sync_at INTEGER NOT NULL,
  UNIQUE (account_id, sku)
);

CREATE TABLE ads_portfolios (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  portfolio_name TEXT NOT NULL,
  budget_policy TEXT NOT NULL DEFAULT 'NO_CAP',
  budget_amount INTEGER,
  budget_currency TEXT NOT NULL,
  start_date TEXT,
  end_date TEXT,
  in_budget INTEGER,
  state TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_portfolios_account ON ads_portfolios(account_id);

CREATE TABLE ads_campaigns (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  profile_id TEXT NOT NULL,
  portfolio_id INTEGER REFERENCES ads_portfolios(id),
  campaign_type TEXT NOT NULL CHECK (campaign_type IN ('sponsoredProducts', 'sponsoredBrands', 'sponsoredDisplay')),
  campaign_name TEXT NOT NULL,
  status TEXT NOT NULL,
  targeting_type TEXT NOT NULL,
  budget_amount INTEGER,
  budget_type TEXT NOT NULL DEFAULT 'daily',
  bidding_strategy TEXT,
  start_date TEXT,
  end_date TEXT,
  placement_top INTEGER NOT NULL DEFAULT 0,
  placement_rest INTEGER NOT NULL DEFAULT 0,
  placement_product INTEGER NOT NULL DEFAULT 0,
  sim_overspends INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_campaigns_account ON ads_campaigns(account_id, campaign_type);
CREATE INDEX ads_campaigns_enterprise ON ads_campaigns(enterprise_id);

CREATE TABLE ads_ad_groups (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER NOT NULL REFERENCES ads_campaigns(id),
  name TEXT NOT NULL,
  state TEXT NOT NULL,
  default_bid INTEGER,
  sim_order_value INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_ad_groups_campaign ON ads_ad_groups(campaign_id);
CREATE INDEX ads_ad_groups_account ON ads_ad_groups(account_id);

CREATE TABLE ads_keywords (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER NOT NULL REFERENCES ads_campaigns(id),
  ad_group_id INTEGER REFERENCES ads_ad_groups(id),
  keyword_text TEXT NOT NULL,
  match_type TEXT NOT NULL,
  bid INTEGER,
  state TEXT NOT NULL,
  level TEXT NOT NULL DEFAULT 'adGroup' CHECK (level IN ('adGroup', 'campaign')),
  is_negative INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_keywords_account ON ads_keywords(account_id, is_negative);
CREATE INDEX ads_keywords_campaign ON ads_keywords(campaign_id);
CREATE INDEX ads_keywords_ad_group ON ads_keywords(ad_group_id);

CREATE TABLE ads_product_targets (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER NOT NULL REFERENCES ads_campaigns(id),
  ad_group_id INTEGER REFERENCES ads_ad_groups(id),
  target_kind TEXT NOT NULL,
  target_value TEXT NOT NULL,
  bid INTEGER,
  state TEXT NOT NULL,
  level TEXT NOT NULL DEFAULT 'adGroup' CHECK (level IN ('adGroup', 'campaign')),
  is_negative INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_product_targets_account ON ads_product_targets(account_id, is_negative);
CREATE INDEX ads_product_targets_campaign ON ads_product_targets(campaign_id);
CREATE INDEX ads_product_targets_ad_group ON ads_product_targets(ad_group_id);

CREATE TABLE ads_product_ads (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER NOT NULL REFERENCES ads_campaigns(id),
  ad_group_id INTEGER NOT NULL REFERENCES ads_ad_groups(id),
  asin TEXT NOT NULL,
  sku TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_product_ads_account ON ads_product_ads(account_id);
CREATE INDEX ads_product_ads_ad_group ON ads_product_ads(ad_group_id);

CREATE TABLE ads_assets (
  asset_id TEXT PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  brand_entity_id TEXT,
  name TEXT NOT NULL,
  asset_type TEXT NOT NULL,
  asset_sub_type TEXT,
  url TEXT NOT NULL,
  thumbnail_url TEXT,
  width INTEGER,
  height INTEGER,
  duration REAL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_assets_account ON ads_assets(account_id);

CREATE TABLE ads_asset_versions (
  asset_id TEXT NOT NULL REFERENCES ads_assets(asset_id),
  version TEXT NOT NULL,
  asset_status TEXT NOT NULL,
  url TEXT NOT NULL,
  approved_programs TEXT NOT NULL DEFAULT '[]',
  failed_spec_checks TEXT NOT NULL DEFAULT '[]',
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (asset_id, version)
);

CREATE TABLE ads_creatives (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER REFERENCES ads_campaigns(id),
  amazon_creative_id TEXT,
  creative_kind TEXT NOT NULL,
  s3_url TEXT,
  thumbnail_url TEXT,
  width_px INTEGER,
  height_px INTEGER,
  duration_seconds REAL,
  approval_status TEXT NOT NULL,
  rejection_reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_creatives_account ON ads_creatives(account_id);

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

-- What Amazon holds: the simulated platform's own copy of each entity, changed only through
-- the platform simulation (sim/platform.hpp) and read back by sync and reconcile.
CREATE TABLE ads_platform_entities (
  kind TEXT NOT NULL,
  platform_id TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  data TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (kind, platform_id)
) WITHOUT ROWID;
CREATE INDEX ads_platform_entities_account ON ads_platform_entities(account_id, kind);

-- Background work (sim/scheduler.hpp). due_at is simulated time; leases are real time.
CREATE TABLE ads_jobs (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  dedupe_key TEXT UNIQUE,
  payload TEXT NOT NULL DEFAULT '{}',
  state TEXT NOT NULL DEFAULT 'pending' CHECK (state IN ('pending', 'running', 'done', 'failed')),
  due_at INTEGER NOT NULL,
  every_ms INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  max_attempts INTEGER NOT NULL DEFAULT 5,
  runs INTEGER NOT NULL DEFAULT 0,
  lease_owner TEXT,
  lease_until INTEGER,
  last_run_at INTEGER,
  last_error TEXT,
  result TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_jobs_due ON ads_jobs(state, due_at);
)sql"},
                                               });

} // namespace
} // namespace talvex::store
