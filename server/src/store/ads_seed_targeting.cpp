// Keywords and product targets (positive and negative), locally and on Amazon.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// Both tables share one layout. ad_group_id may be NULL for campaign-level rows, level is
// restricted to 'adGroup' or 'campaign', and is_negative is 0 or 1. The (account_id, is_negative)
// indexes serve per-account lookups split by positive and negative, and the other indexes serve
// lookups by campaign and ad group.
constexpr const char *kTables = R"sql(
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
)sql";

// The parents' Amazon ids, as Amazon names them in the child's data.
template <class T> std::pair<Json, Json> parents(const SeedContext &s, const T &x) {
  // Finds the campaign's Amazon id through by_id. The ad group's Amazon id is used when the child
  // has one, and JSON null otherwise, so campaign-level rows send "adGroupId": null.
  return {by_id(s.world.campaigns, x.campaign_id).platform_id,
          x.ad_group_id ? Json(by_id(s.world.ad_groups, *x.ad_group_id).platform_id)
                        : Json(nullptr)};
}

// Each keyword and target is written twice: once as a local row through s.insert, and once as an
// Amazon-side entity through s.platform with the same platform_id and account.
void seed_targeting(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_keywords",
           {"id", "platform_id", "enterprise_id", "account_id", "campaign_id", "ad_group_id",
            "keyword_text", "match_type", "bid", "state", "level", "is_negative", "created_at",
            "updated_at"},
           w.keywords, [&](BulkInsert::Row &r, const domain::Keyword &x) {
             // The created and updated stamps come from s.stamps for this row id. The Amazon copy
             // is stamped with t.updated, so the local row and the platform entity carry the same
             // update time.
             const Stamps t = s.stamps(9, x.id);
             // Values are streamed by position and must follow the column list above one for one.
             // Reordering either side without the other shifts values into the wrong columns.
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id
               << x.campaign_id << x.ad_group_id << x.text << x.match_type << x.bid << x.state
               << x.level << x.negative << t.created << t.updated;
             // The first value is the campaign's Amazon id and the second is the ad group's Amazon
             // id or null.
             const auto [campaign, group] = parents(s, x);
             // An unset bid becomes JSON null rather than being omitted.
             s.platform("keyword", x.platform_id, x.account_id,
                        Json{{"campaignId", campaign},
                             {"adGroupId", group},
                             {"keywordText", x.text},
                             {"matchType", x.match_type},
                             {"bid", x.bid ? Json(*x.bid) : Json(nullptr)},
                             {"state", x.state},
                             {"level", x.level},
                             {"isNegative", x.negative}},
                        t.updated);
           });
  s.insert("ads_product_targets",
           {"id", "platform_id", "enterprise_id", "account_id", "campaign_id", "ad_group_id",
            "target_kind", "target_value", "bid", "state", "level", "is_negative", "created_at",
            "updated_at"},
           w.targets, [&](BulkInsert::Row &r, const domain::Target &x) {
             // Same treatment as keywords, with a different first argument to s.stamps. The Amazon
             // copy is stored as "productTarget" with kind and value in place of text and match
             // type.
             const Stamps t = s.stamps(10, x.id);
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id
               << x.campaign_id << x.ad_group_id << x.kind << x.value << x.bid << x.state << x.level
               << x.negative << t.created << t.updated;
             const auto [campaign, group] = parents(s, x);
             s.platform("productTarget", x.platform_id, x.account_id,
                        Json{{"campaignId", campaign},
                             {"adGroupId", group},
                             {"targetKind", x.kind},
                             {"targetValue", x.value},
                             {"bid", x.bid ? Json(*x.bid) : Json(nullptr)},
                             {"state", x.state},
                             {"level", x.level},
                             {"isNegative", x.negative}},
                        t.updated);
           });
}

} // namespace

// This slice creates the two tables in kTables. It is ordered after the ad_groups slice.
TALVEX_DATA_SLICE(targeting, .after = {"ad_groups"}, .tables = kTables, .seed = seed_targeting);

} // namespace talvex::store::ads
