#pragma once
// Today monitoring's tables: the report tasks for each shop's current local day, the budget
// evidence the collector read from Amazon, each shop's collection state, and the simulated
// account and campaign states Amazon reports (payment failure, spending limit, rejected creative).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/database.hpp"

namespace talvex::store::monitoring {

// ---- today's report tasks (one per account, kind and site day) ----
struct TodayTask {
  std::int64_t account_id = 0;
  std::string kind; // "sp_campaigns", "sb_campaigns", "sd_campaigns"
  std::string site_day;
  std::string state; // "requested" (waiting for Amazon), "received", "failed"
  std::int64_t requested_at = 0, ready_at = 0;
  std::optional<std::int64_t> received_at;
};
// Inserts the task unless one exists for (account, kind, site day); a failed one is requested
// again. True when something was (re)requested.
bool request_today_task(Connection &c, std::int64_t account_id, const std::string &kind,
                        const std::string &site_day, std::int64_t now, std::int64_t ready_at);
// Tasks whose report arrived by `now` become received.
int receive_due_tasks(Connection &c, std::int64_t now);
std::vector<TodayTask> today_tasks(Connection &c, std::int64_t account_id,
                                   const std::string &site_day);

// ---- accounts, campaigns ----
struct MonitoredAccount {
  std::int64_t id = 0, enterprise_id = 0;
  std::string name;
  std::optional<std::string> currency, timezone;
  bool usable = false;
};
// Connected accounts, of one enterprise or (0) of all, in id order.
std::vector<MonitoredAccount> connected_accounts(Connection &c, std::int64_t enterprise_id);
// The campaign types the account holds ("sponsoredProducts", …).
std::vector<std::string> campaign_types(Connection &c, std::int64_t account_id);

// Every campaign of the account with its type ("sponsoredProducts", …), in id order.
std::vector<std::pair<std::int64_t, std::string>> campaign_type_of(Connection &c,
                                                                   std::int64_t account_id);

struct MonitoredCampaign {
  std::int64_t id = 0;
  std::string platform_id, name, campaign_type;
  std::int64_t ad_groups = 0, product_ads = 0;
  std::string status;                              // the local record's state
  std::optional<std::string> start_date, end_date; // YYYY-MM-DD
  bool in_portfolio = false;
  std::optional<std::int64_t> budget; // the local record's daily budget, hundredths
};
std::vector<MonitoredCampaign> campaigns_of(Connection &c, std::int64_t account_id);

// ---- simulated platform states ----
// "payment_failure" / "account_limit" (whole account), "creative_rejected" (one campaign),
// "slow_sd_reports" (today's SD report lags past the day's end).
bool has_sim_state(Connection &c, std::int64_t account_id, std::optional<std::int64_t> campaign_id,
                   const std::string &state);
void add_sim_state(Connection &c, std::int64_t account_id, std::optional<std::int64_t> campaign_id,
                   const std::string &state);
bool any_sim_state(Connection &c);

// ---- budget evidence ----
struct BudgetSnapshot {
  std::int64_t account_id = 0, campaign_id = 0;
  std::optional<std::int64_t> budget; // hundredths
  std::optional<double> usage_percent;
  std::optional<std::int64_t> evaluated_at;
  std::optional<std::string> serving_status, delivery_issue;
  std::optional<std::int64_t> observed_at;
};
void save_snapshot(Connection &c, const BudgetSnapshot &s);
std::vector<BudgetSnapshot> snapshots_of(Connection &c, std::int64_t account_id);

struct Collection {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> received_at;
  std::optional<std::string> retry_reason;
  std::optional<std::int64_t> next_attempt_at;
};
void save_collection(Connection &c, const Collection &s);
std::optional<Collection> collection_of(Connection &c, std::int64_t account_id);

} // namespace talvex::store::monitoring
