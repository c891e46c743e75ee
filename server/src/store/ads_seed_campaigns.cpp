// Campaigns, locally and on Amazon.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {

// seed_campaigns calls this as its very last step, after every campaign row and every Amazon
// campaign copy has been handed to the context, so anything it changes works on data already
// written.
void seed_campaign_drift(SeedContext &s); // store/ads_seed_campaign_drift.cpp

namespace {

// budget_amount is the only nullable money column, so a campaign can exist with no budget at all.
// The CHECK on campaign_type accepts only the three names, so domain::ad_type_name must return one
// of them or the insert fails. The placement adjustments default to 0, and the account index
// serves lookups by account and type together.
constexpr const char *kTables = R"sql(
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
)sql";

// Turns an absent optional into an explicit JSON null, so Amazon's copy still carries the key. In
// this file only endDate goes through it.
Json opt(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

// Each world campaign becomes one local row and one Amazon copy at version 1. Both get the same
// updated stamp, so the local row and Amazon's copy start out equally fresh.
void seed_campaigns(SeedContext &s) {
  const domain::World &w = s.world;
  s.insert("ads_campaigns",
           {"id",
            "platform_id",
            "enterprise_id",
            "account_id",
            "profile_id",
            "portfolio_id",
            "campaign_type",
            "campaign_name",
            "status",
            "targeting_type",
            "budget_amount",
            "budget_type",
            "bidding_strategy",
            "start_date",
            "end_date",
            "placement_top",
            "placement_rest",
            "placement_product",
            "sim_overspends",
            "created_at",
            "updated_at"},
           w.campaigns, [&](BulkInsert::Row &r, const domain::Campaign &x) {
             // Kind 7 keeps campaign times apart from portfolios (6) and product ads (11), which
             // are stamped with the same id numbers.
             const Stamps t = s.stamps(7, x.id);
             // The values must follow the column list one for one. The enterprise id is parsed
             // from the world's text, and the budget type is always "daily".
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id
               << x.profile_id << x.portfolio_id << domain::ad_type_name(x.type) << x.name
               << x.status << x.targeting_type << x.budget << "daily" << x.bidding_strategy
               << x.start_date << x.end_date << x.placement_top << x.placement_rest
               << x.placement_product << x.overspends << t.created << t.updated;
             // Amazon's copy names the portfolio by Amazon's id, not the local one. by_id throws
             // logic_error if a portfolio's id is not its 1-based position in the world.
             const Json portfolio = x.portfolio_id
                                        ? Json(by_id(w.portfolios, *x.portfolio_id).platform_id)
                                        : Json(nullptr);
             // Amazon's copy uses Amazon's field names, with the three placement adjustments
             // nested under "placements".
             s.platform("campaign", x.platform_id, x.account_id,
                        Json{{"name", x.name},
                             {"state", x.status},
                             {"campaignType", domain::ad_type_name(x.type)},
                             {"targetingType", x.targeting_type},
                             {"budgetAmount", x.budget},
                             {"biddingStrategy", x.bidding_strategy},
                             {"startDate", x.start_date},
                             {"endDate", opt(x.end_date)},
                             {"portfolioId", portfolio},
                             {"placements",
                              {{"top", x.placement_top},
                               {"restOfSearch", x.placement_rest},
                               {"productPage", x.placement_product}}}},
                        t.updated);
           });
  // This runs last so it acts on the finished campaign data.
  seed_campaign_drift(s);
}

} // namespace

// Runs after portfolios because portfolio_id references ads_portfolios, and the Amazon copies look
// up each portfolio's platform id.
TALVEX_DATA_SLICE(campaigns, .after = {"portfolios"}, .tables = kTables, .seed = seed_campaigns);

} // namespace talvex::store::ads
