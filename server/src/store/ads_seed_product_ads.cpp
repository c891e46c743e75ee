// Product ads, locally and on Amazon.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// sku defaults to an empty string. The three indexes serve lookups by account, by ad group and by
// campaign.
constexpr const char *kTables = R"sql(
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
CREATE INDEX ads_product_ads_campaign ON ads_product_ads(campaign_id);
)sql";

// Each world product ad becomes one local row and one Amazon copy at version 1, both with the same
// updated stamp.
void seed_product_ads(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_product_ads",
           {"id", "platform_id", "enterprise_id", "account_id", "campaign_id", "ad_group_id",
            "asin", "sku", "state", "created_at", "updated_at"},
           w.product_ads, [&](BulkInsert::Row &r, const domain::ProductAd &x) {
             // Kind 11 keeps product-ad times apart from the other record kinds.
             const Stamps t = s.stamps(11, x.id);
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id
               << x.campaign_id << x.ad_group_id << x.asin << x.sku << x.state << t.created
               << t.updated;
             // Amazon's copy names the parent campaign and ad group by their Amazon ids. by_id
             // throws logic_error unless each id is its record's 1-based position in the world.
             s.platform("productAd", x.platform_id, x.account_id,
                        Json{{"campaignId", by_id(w.campaigns, x.campaign_id).platform_id},
                             {"adGroupId", by_id(w.ad_groups, x.ad_group_id).platform_id},
                             {"asin", x.asin},
                             {"sku", x.sku},
                             {"state", x.state}},
                        t.updated);
           });
}

} // namespace

// Runs after ad_groups because ad_group_id references ads_ad_groups.
TALVEX_DATA_SLICE(product_ads, .after = {"ad_groups"}, .tables = kTables, .seed = seed_product_ads);

} // namespace talvex::store::ads
