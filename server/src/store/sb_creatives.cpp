/*
 * Registers the schema for SB creative versions this server created and inserts one row per
 * creation. Each row is stamped with the time the caller passes and gets a local id in return.
 */
#include "store/sb_creatives.hpp"

namespace talvex::store::sb {
namespace {

// The platform_id column is UNIQUE, so recording the same platform id twice makes the insert fail
// instead of adding a second row. The (account_id, ad_id) index serves lookups of one ad's
// versions.
const MigrationRegistrar migrations(
    "ads.creatives.sb",
    {{.version = 1, .name = "SB creative versions created here", .sql = R"sql(
CREATE TABLE ads_sb_versions (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  ad_id TEXT NOT NULL,
  creative_type TEXT NOT NULL,
  platform_id TEXT NOT NULL UNIQUE,
  creative_id TEXT NOT NULL,
  creative_version INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX ads_sb_versions_ad ON ads_sb_versions(account_id, ad_id);
)sql"}});

} // namespace

std::int64_t record_created(Connection &c, const CreatedVersion &v, std::int64_t now) {
  c.exec("INSERT INTO ads_sb_versions (enterprise_id, account_id, ad_id, creative_type, "
         "platform_id, creative_id, creative_version, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
         "?7, ?8)",
         v.enterprise_id, v.account_id, v.ad_id, v.creative_type, v.platform_id, v.creative_id,
         v.creative_version, now);
  // last_insert_rowid is per connection, so it must be read on the same Connection straight after
  // the insert.
  return *c.scalar_int("SELECT last_insert_rowid()");
}

} // namespace talvex::store::sb
