// Shops, ad accounts and their advertising profiles.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// Three tables, each row carrying its owning company. Profiles get their own integer row_id
// because a profile's text id is unique only within an account, as the UNIQUE (account_id, id)
// constraint states.
constexpr const char *kTables = R"sql(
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
)sql";

// Parents go in before children: shops first, then the accounts that reference them, then the
// profiles that reference accounts.
void seed_accounts(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_shops",
           {"id", "enterprise_id", "shop_name", "seller_id", "marketplace", "region",
            "browser_profile_id", "created_at", "updated_at"},
           w.shops, [&](BulkInsert::Row &r, const domain::Shop &x) {
             // Kind 1 keeps shop stamps apart from account (2) and profile (3) stamps with the
             // same id. A stamp's creation time falls 40 to 399 days before now, and its update
             // time falls in the last 30 days. The update time is at least a minute old and never
             // earlier than the creation time.
             const Stamps t = s.stamps(1, x.id);
             // The values must follow the column list above one for one; a value left out or
             // swapped shifts every later column.
             r << x.id << s.enterprise(x.enterprise_id) << x.shop_name << x.seller_id
               << x.marketplace << x.region << x.browser_profile_id << t.created << t.updated;
           });
  s.insert("ads_accounts",
           {"id", "enterprise_id", "shop_id", "account_name", "platform_account_name",
            "marketplace_id", "currency_code", "timezone", "profile_id", "is_active", "auth_status",
            "created_at", "updated_at"},
           w.accounts, [&](BulkInsert::Row &r, const domain::Account &x) {
             const Stamps t = s.stamps(2, x.id);
             r << x.id << s.enterprise(x.enterprise_id) << x.shop_id << x.account_name
               << x.platform_account_name << x.marketplace_id << x.currency << x.timezone
               << x.profile_id << x.is_active << x.auth_status << t.created << t.updated;
           });
  std::int64_t n = 0; // profiles have no local id; their stamps follow their position
  s.insert("ads_profiles",
           {"id", "account_id", "enterprise_id", "country_code", "marketplace_id", "type",
            "currency_code", "timezone", "account_info_id", "account_info_name", "created_at",
            "updated_at"},
           w.profiles, [&](BulkInsert::Row &r, const domain::Profile &x) {
             // The pre-increment numbers profiles 1, 2, 3 and so on, so adding or reordering
             // profiles in the world changes the stamps of every profile after that point.
             const Stamps t = s.stamps(3, ++n);
             r << x.id << x.account_id << s.enterprise(x.enterprise_id) << x.country_code
               << x.marketplace_id << x.type << x.currency << x.timezone << x.account_info_id
               << x.account_info_name << t.created << t.updated;
           });
}

} // namespace

// No .after list is given, so this slice needs no other slice to have run first.
TALVEX_DATA_SLICE(accounts, .tables = kTables, .seed = seed_accounts);

} // namespace talvex::store::ads
