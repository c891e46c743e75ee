// Ad groups, locally and on Amazon.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// default_bid may be NULL. sim_order_value is filled from the group's price.
constexpr const char *kTables = R"sql(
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
)sql";

void seed_ad_groups(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_ad_groups",
           {"id", "platform_id", "enterprise_id", "account_id", "campaign_id", "name", "state",
            "default_bid", "sim_order_value", "created_at", "updated_at"},
           w.ad_groups, [&](BulkInsert::Row &r, const domain::AdGroup &x) {
             // Kind 8 keeps ad group stamps apart from those of other records with the same id.
             const Stamps t = s.stamps(8, x.id);
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id
               << x.campaign_id << x.name << x.state << x.default_bid << x.price << t.created
               << t.updated;
             // Amazon's copy names the campaign by its platform id, found through by_id in the
             // world's campaigns. A group without a default bid is sent as JSON null. The copy
             // shares the local record's update time.
             s.platform("adGroup", x.platform_id, x.account_id,
                        Json{{"campaignId", by_id(w.campaigns, x.campaign_id).platform_id},
                             {"name", x.name},
                             {"state", x.state},
                             {"defaultBid", x.default_bid ? Json(*x.default_bid) : Json(nullptr)}},
                        t.updated);
           });
}

} // namespace

// Must run after campaigns, which the ad_groups campaign_id column references.
TALVEX_DATA_SLICE(ad_groups, .after = {"campaigns"}, .tables = kTables, .seed = seed_ad_groups);

} // namespace talvex::store::ads
