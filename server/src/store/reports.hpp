#pragma once
// SQL of the report family: the task queue (ads_report_tasks), the days ingested per account and
// report kind (ads_report_days), and the names a report row shows for the objects it counts.
// The figures themselves come from the shared aggregation (store/ads_metrics.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/database.hpp"

namespace talvex::store::reports {

struct Task {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::string kind;
  std::string from, to; // account-local days
  std::string dimension;
  std::string granularity = "daily";
  std::string status = "waiting"; // waiting, delayed, active, completed, failed
  std::optional<std::string> stage;
  std::optional<std::string> error;
  int failures = 0;            // failed attempts since the last (re)start
  bool request_unknown = false; // the last request to Amazon got no answer
  std::optional<std::string> platform_report_id;
  std::optional<std::int64_t> requested_by;
  std::int64_t created_at = 0, updated_at = 0;
};

std::int64_t insert_task(Connection &c, const Task &t);
void save_task(Connection &c, const Task &t);
std::optional<Task> find_task(Connection &c, std::int64_t id);
// A waiting, active or delayed task of the same request.
std::optional<Task> find_open_task(Connection &c, std::int64_t account_id, const std::string &kind,
                                   const std::string &from, const std::string &to);
// The newest `limit` tasks of the account, newest first.
std::vector<Task> list_tasks(Connection &c, std::int64_t account_id, int limit);

// Marks the days [from, to] of the kind as ingested for the account.
void mark_ingested(Connection &c, std::int64_t account_id, const std::string &kind,
                   const std::string &from, const std::string &to);
// The ingested days within [from, to], in order.
std::vector<std::string> ingested_days(Connection &c, std::int64_t account_id,
                                       const std::string &kind, const std::string &from,
                                       const std::string &to);

struct AccountInfo {
  std::string currency;
  std::string timezone;
};
std::optional<AccountInfo> account_info(Connection &c, std::int64_t enterprise_id,
                                        std::int64_t account_id);

// What a row names for each object, and the campaign it belongs to.
struct Label {
  std::string text;
  std::int64_t campaign_id = 0;
  std::int64_t ad_group_id = 0; // 0 for campaigns
};
enum class Object { Campaign, AdGroup, Keyword, Target, ProductAd };
std::unordered_map<std::int64_t, Label> labels(Connection &c, Object kind,
                                               const std::vector<std::int64_t> &ids);

// Placement bid adjustments (percent) of a campaign: top of search, rest of search, product
// pages.
struct Placements {
  int top = 0, rest = 0, product = 0;
};
std::unordered_map<std::int64_t, Placements> placements(Connection &c,
                                                        const std::vector<std::int64_t> &ids);

// Keywords or product targets as the search-term split sees them: text and match type (a target's
// value and kind), parents, and the country of the account's marketplace.
struct TermEntity {
  std::int64_t campaign_id = 0, ad_group_id = 0;
  std::string text, match, country;
};
// Every keyword or product target of the account.
std::unordered_map<std::int64_t, TermEntity> account_term_entities(Connection &c, Object kind,
                                                                   std::int64_t account_id);

// Local ids of the account's product ads with this ASIN and/or SKU.
std::vector<std::int64_t> product_ads_matching(Connection &c, std::int64_t account_id,
                                               const std::optional<std::string> &asin,
                                               const std::optional<std::string> &sku);

} // namespace talvex::store::reports
