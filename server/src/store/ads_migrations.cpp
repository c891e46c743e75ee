// Schema of the advertising domain. Each data slice brings its own tables (store/ads_seed_*.cpp);
// this file holds what every slice shares: the seed's notes, the simulated platform's own copy of
// the entities, and background jobs. Version 1 of family "ads" creates the shared tables and every
// slice's first tables; later changes are migrations of a slice's own family ("ads.<slice>").
//
// Conventions:
// - enterprise_id is the identity company id; every query filters by it.
// - Money (budgets, bids, spend, sales) is INTEGER hundredths of the account currency, so SUM()
//   is exact and figures agree wherever they are shown. Nothing is ever converted.
// - created_at / updated_at are epoch milliseconds; updated_at is the record's version and grows
//   on every change (see ads_store.hpp next_version).
// - Amazon ids (platform_id, profile ids) are TEXT: they exceed 2^53.
#include "domain/data_slice.hpp"
#include "store/database.hpp"

namespace talvex::store {
namespace {

constexpr const char *kSharedTables = R"sql(
CREATE TABLE ads_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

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
)sql";

const MigrationRegistrar ads_migrations(
    "ads", {{.version = 1,
             .name = "advertising domain",
             .sql = "",
             .apply =
                 [](Connection &c) {
                   c.exec_script(kSharedTables);
                   for (const domain::DataSlice &slice : domain::data_slices())
                     if (slice.tables)
                       c.exec_script(slice.tables);
                 }},
            // Budget collection counts each campaign's ads; without it that is a scan per campaign.
            {.version = 2, .name = "product ads by campaign", .sql = R"sql(
CREATE INDEX IF NOT EXISTS ads_product_ads_campaign ON ads_product_ads(campaign_id);
)sql"}});

} // namespace
} // namespace talvex::store
