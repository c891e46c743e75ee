// Brands, their Store pages (held locally as last fetched, and on Amazon) and the asset
// library.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

constexpr std::int64_t kDay = 86400000;

// Store pages are unique per account, profile, entity and page. Asset versions are keyed by asset
// and version, and they reference the assets.
constexpr const char *kTables = R"sql(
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
)sql";

void seed_brands(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_brands",
           {"id", "enterprise_id", "account_id", "profile_id", "brand_entity_id", "brand_name",
            "brand_registry_name", "updated_at"},
           w.brands, [&](BulkInsert::Row &r, const domain::Brand &x) {
             // Brands have no creation time, only the update stamp of kind 4.
             r << x.id << s.enterprise(x.enterprise_id) << x.account_id << x.profile_id
               << x.brand_entity_id << x.brand_name << x.brand_registry_name
               << s.stamps(4, x.id).updated;
           });

  // id is left out of the column list, so SQLite numbers pages in insertion order. The
  // authorization slice relies on that when it takes MAX(id) as the last draft.
  BulkInsert pages(s.c, "ads_store_pages",
                   {"enterprise_id", "account_id", "profile_id", "entity_id", "store_page_id",
                    "brand_entity_id", "store_name", "store_page_url", "store_page_name", "state",
                    "asins", "fetched_at", "updated_at"});
  // Every page is counted, including those not held locally, so its stamps follow its place in the
  // world.
  std::int64_t n = 0;
  for (const domain::StorePage &x : w.store_pages) {
    const Json asins = x.asins;
    const std::int64_t updated = s.stamps(5, ++n).updated;
    // Every page gets Amazon's copy, whether or not a local row follows.
    s.platform("storePage", x.store_page_id, x.account_id,
               Json{{"profileId", x.profile_id},
                    {"entityId", x.entity_id},
                    {"storePageId", x.store_page_id},
                    {"brandEntityId", x.brand_entity_id},
                    {"storeName", x.store_name},
                    {"storePageUrl", x.store_page_url},
                    {"storePageName", x.store_page_name},
                    {"state", x.state},
                    {"asins", asins}},
               updated);
    if (!x.held_locally)
      continue; // published on Amazon after the last fetch
    // A held page was last fetched two days before now.
    pages.add([&](BulkInsert::Row &r) {
      r << s.enterprise(x.enterprise_id) << x.account_id << x.profile_id << x.entity_id
        << x.store_page_id << x.brand_entity_id << x.store_name << x.store_page_url
        << x.store_page_name << x.state << asins.dump() << s.now - 2 * kDay << updated;
    });
  }
  // The page rows are finished here, before the inserter goes out of scope.
  pages.finish();

  s.insert("ads_assets",
           {"asset_id", "enterprise_id", "account_id", "brand_entity_id", "name", "asset_type",
            "asset_sub_type", "url", "thumbnail_url", "width", "height", "duration", "status",
            "created_at", "updated_at"},
           w.assets, [&](BulkInsert::Row &r, const domain::Asset &x) {
             // The creation time is the first version's update time, so every asset needs at least
             // one version, since front() on an empty list is undefined.
             r << x.asset_id << s.enterprise(x.enterprise_id) << x.account_id << x.brand_entity_id
               << x.name << x.asset_type << x.asset_sub_type << x.url << x.thumbnail_url << x.width
               << x.height << x.duration << x.status << x.versions.front().updated_ms
               << x.updated_ms;
           });
  // Versions are written after all assets, whose asset_id they reference.
  BulkInsert versions(s.c, "ads_asset_versions",
                      {"asset_id", "version", "asset_status", "url", "approved_programs",
                       "failed_spec_checks", "updated_at"});
  for (const domain::Asset &x : w.assets)
    for (const domain::Asset::Version &v : x.versions)
      versions.add([&](BulkInsert::Row &r) {
        // The approved programs and failed checks are stored as JSON array text.
        r << x.asset_id << v.version << v.status << v.url << Json(v.approved_programs).dump()
          << Json(v.failed_checks).dump() << v.updated_ms;
      });
  versions.finish();
}

} // namespace

// Must run after the catalogue slice.
TALVEX_DATA_SLICE(brands, .after = {"catalogue"}, .tables = kTables, .seed = seed_brands);

} // namespace talvex::store::ads
