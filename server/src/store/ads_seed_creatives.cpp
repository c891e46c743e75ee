// Creatives and their approval states.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// One day in the clock's milliseconds.
constexpr std::int64_t kDay = 86400000;

// campaign_id and amazon_creative_id are nullable, so a creative can be stored without a campaign
// or an Amazon id.
constexpr const char *kTables = R"sql(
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
)sql";

void seed_creatives(SeedContext &s) {
  s.insert("ads_creatives",
           {"id", "enterprise_id", "account_id", "campaign_id", "amazon_creative_id",
            "creative_kind", "s3_url", "thumbnail_url", "width_px", "height_px", "duration_seconds",
            "approval_status", "rejection_reason", "created_at", "updated_at"},
           s.world.creatives, [&](BulkInsert::Row &r, const domain::Creative &x) {
             // Unlike the other kinds, creatives take no stamps() call. created_at is fixed at
             // three days before the generator's own updated_ms, for example updated 1,000,000,000
             // gives created 740,800,000. No Amazon copy is written for creatives.
             r << x.id << s.enterprise(x.enterprise_id) << x.account_id << x.campaign_id
               << x.amazon_creative_id << x.kind << x.s3_url << x.thumbnail_url << x.width
               << x.height << x.duration << x.approval_status << x.rejection_reason
               << x.updated_ms - 3 * kDay << x.updated_ms;
           });
}

} // namespace

// Runs after campaigns because campaign_id references ads_campaigns.
TALVEX_DATA_SLICE(creatives, .after = {"campaigns"}, .tables = kTables, .seed = seed_creatives);

} // namespace talvex::store::ads
