#pragma once
// SQL of the metric diagnostics: warning thresholds per enterprise, record type and basis;
// reminder rules; and the names, groups and counts the diagnostics show beside the figures
// (the figures themselves come from store/ads_metrics.hpp).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"
#include "store/read_snapshot.hpp"

namespace talvex::store::warnings {

// The eight counters, in the order of their thresholds.
inline constexpr std::array<const char *, 8> kCounters = {
    "numImpressions",         "numClicks",         "numCSRT",         "numACOS",
    "absoluteNumImpressions", "absoluteNumClicks", "absoluteNumCSRT", "absoluteNumACOS"};
inline constexpr std::array<double, 8> kDefaultThresholds = {0.3, 0.3, 0.3, 0.3, 1000, 100, 5, 30};

using Thresholds = std::array<double, 8>;
Thresholds thresholds(Connection &c, std::int64_t enterprise_id, const std::string &record_type,
                      const std::string &ftype);
void save_thresholds(Connection &c, std::int64_t enterprise_id, const std::string &record_type,
                     const std::string &ftype, const Thresholds &t, std::int64_t now);

struct AccountInfo {
  std::int64_t id = 0;
  std::string timezone, currency, profile_id, marketplace_id;
};
std::vector<AccountInfo> accounts(Connection &c, std::int64_t enterprise_id);

// Shops group the marketplace accounts of one seller.
Json groups(Connection &c, std::int64_t enterprise_id);
// {type: {enabled, total}} over the enterprise's campaigns, type "SP" | "SB" | "SD".
std::map<std::string, std::pair<int, int>> campaign_counts(Connection &c, std::int64_t enterprise_id);

struct EntityName {
  std::string text; // keyword text, or ASIN
  std::string sku;
  std::string campaign_name, campaign_type;
  std::int64_t campaign_id = 0;
  std::string profile_id;
};
// Ids of an account's held keywords (negatives aside) or product ads, ascending.
std::vector<std::int64_t> keyword_ids(Connection &c, std::int64_t account_id);
std::vector<std::int64_t> product_ids(Connection &c, std::int64_t account_id);
// Names of those of `ids` that are held keywords (or product ads) of the enterprise, by id.
std::map<std::int64_t, EntityName> keyword_names(Connection &c, std::int64_t enterprise_id,
                                                 const std::vector<std::int64_t> &ids);
std::map<std::int64_t, EntityName> product_names(Connection &c, std::int64_t enterprise_id,
                                                 const std::vector<std::int64_t> &ids);
// Campaigns of one account by id (name and type).
std::map<std::int64_t, EntityName> campaign_names(Connection &c, std::int64_t account_id);

// The account of a profile of the enterprise.
std::optional<AccountInfo> account_of_profile(Connection &c, std::int64_t enterprise_id,
                                              const std::string &profile_id);
// Product ads with this SKU in the seller's account of the marketplace.
struct SkuAds {
  AccountInfo account;
  std::vector<std::int64_t> campaign_ids;
  std::vector<std::int64_t> product_ad_ids;
};
std::optional<SkuAds> sku_ads(Connection &c, std::int64_t enterprise_id, const std::string &seller,
                              const std::string &sku, const std::string &marketplace);

struct Reminder {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> creator_user_id;
  std::string profile_id, campaign_id;
  std::optional<std::string> ad_group_id, product_ad_id, keyword_id, target_id;
  std::string days = "1", quota = "cost", fcondition = "lg", subtrahend = "last0", amount = "100";
  bool holding = false;
  std::int64_t created_at = 0;
};
Json to_json(const Reminder &r);
std::int64_t insert_reminder(Connection &c, const Reminder &r);
std::optional<Reminder> find_reminder(Connection &c, std::int64_t enterprise_id, std::int64_t id);
bool delete_reminder(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// One page, newest first; `search` matches ids, keyword text, SKU and ASIN.
std::pair<std::vector<Reminder>, std::int64_t> list_reminders(Connection &c, std::int64_t enterprise_id,
                                                              const std::string &search, int page,
                                                              int page_size);
std::vector<Reminder> all_reminders(Connection &c);
void set_reminder_holding(Connection &c, std::int64_t id, bool holding);
// Records that the reminder was evaluated at `hour`; false when it was already (restart, second
// worker) or the reminder is gone.
bool claim_reminder_hour(Connection &c, std::int64_t id, std::int64_t hour);

// What a reminder watches: its campaign, or the keyword, product ad, target or ad group it names
// there (by local or Amazon id).
struct ReminderScope {
  enum class Level { Campaign, AdGroup, Keyword, Target, ProductAd };
  Level level = Level::Campaign;
  std::string entity_kind = "campaign";
  std::int64_t entity_id = 0;
  std::int64_t campaign_id = 0;
  std::string campaign_name, timezone, currency;
};
// Nothing when the campaign, or a named entity, is not in the reminder's account.
std::optional<ReminderScope> reminder_scope(Connection &c, const Reminder &r);
// Whether the campaign (a local id) belongs to the profile's account; its account id.
std::optional<std::int64_t> campaign_in_profile(Connection &c, std::int64_t enterprise_id,
                                                const std::string &profile_id,
                                                const std::string &campaign_id);
// Users who may read the diagnostics: {id, username, displayName}.
Json subscribers(Connection &c, std::int64_t enterprise_id);

} // namespace talvex::store::warnings

namespace talvex::store::warnings {
// The first local day the account has facts for, if any.
std::optional<std::string> earliest_fact_day(Connection &c, std::int64_t account_id);
// The last completed local day whose keyword and target facts (or product facts) are written.
std::optional<std::string> last_fact_day(Connection &c, std::int64_t account_id, bool products);
} // namespace talvex::store::warnings

namespace talvex::store::warnings {
// Demo thresholds, per record type and basis, for traffic the size of the demo shops: the
// absolute drops of the defaults (1,000 impressions, 100 clicks a day per keyword) are beyond
// their keywords and products. Nothing when the enterprise saved thresholds already.
int seed_thresholds(Connection &c, std::int64_t enterprise_id, std::int64_t now);
// 45 demo reminder rules over the enterprise's campaigns, keywords and product ads; nothing when
// it has some already.
int seed_reminders(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now);
} // namespace talvex::store::warnings
