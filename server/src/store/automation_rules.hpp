#pragma once
// SQL of automation rules and their executions, and the reads a rule evaluation needs: the
// candidate objects of an account with their figures summed over a window of completed days, and
// the per-object guard state (open outcomes, last change times) from earlier executions.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::automation {

struct Rule {
  std::int64_t id = 0;
  std::int64_t company_id = 0;
  std::int64_t account_id = 0;
  std::string name;
  Json definition = Json::object(); // scopeKind, scopeFilter, condition, action {kind, params}
  bool enabled = false;
  bool dry_run = true;
  int version = 2; // only version 2 rules may change their execution mode
  std::string updated_at;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_run_at;
  std::optional<std::string> last_run_status;
};

std::int64_t insert_rule(Connection &c, const Rule &r);
// A rule of the company that is not deleted.
std::optional<Rule> find_rule(Connection &c, std::int64_t company_id, std::int64_t id);
std::vector<Rule> list_rules(Connection &c, std::int64_t company_id, std::int64_t account_id);
// Enabled rules of every company, for the hourly run.
std::vector<Rule> enabled_rules(Connection &c);
// Name, definition, enabled, dry run and updated_at as given.
void update_rule(Connection &c, const Rule &r);
// Run bookkeeping: deliberately leaves updated_at alone so open editors stay valid.
void set_run_result(Connection &c, std::int64_t id, std::int64_t at, const std::string &status);
void delete_rule(Connection &c, std::int64_t id, std::int64_t at);
// The rule as the API answers it.
Json rule_json(const Rule &r);

struct Execution {
  std::int64_t id = 0;
  std::int64_t company_id = 0;
  std::int64_t account_id = 0;
  std::int64_t rule_id = 0;
  std::string rule_name;
  std::int64_t performed_at = 0;
  std::string object_kind; // keyword | ad_group | campaign
  std::string object_id;
  std::string object_name;
  Json patch = Json::object();    // {state?, bid?} requested, bid in currency units
  Json observed = nullptr;        // {state?, bid?} read back from Amazon
  Json before = nullptr;          // {state, bid?} of the server's record before the change
  std::string status;             // pending|unknown|confirmed|failed|skipped|reconciled_*
  std::optional<std::string> reason;
  std::optional<std::int64_t> change_id;
  std::optional<std::int64_t> reconciled_at;
};

std::int64_t insert_execution(Connection &c, const Execution &e);
// Status, observed, reason, change id and reconciled_at as given.
void update_execution(Connection &c, const Execution &e);
std::optional<Execution> find_execution(Connection &c, std::int64_t company_id,
                                        std::int64_t rule_id, std::int64_t id);
// Newest first.
std::vector<Execution> list_executions(Connection &c, std::int64_t company_id,
                                       std::int64_t account_id, int limit);
Json execution_json(const Execution &e);

// Objects of the kind with an execution whose outcome is still open (pending or unknown).
std::set<std::string> unresolved_objects(Connection &c, std::int64_t account_id,
                                         const std::string &kind);
// Latest time each object was changed or skipped by any rule at or after `since`.
std::map<std::string, std::int64_t> last_rule_changes(Connection &c, std::int64_t account_id,
                                                      const std::string &kind,
                                                      std::int64_t since);

struct AccountInfo {
  std::int64_t id = 0;
  std::string name;
  std::string currency;
  std::string timezone;
};
std::optional<AccountInfo> account_of(Connection &c, std::int64_t company_id,
                                      std::int64_t account_id);
// True when every id is a campaign of the account.
bool campaigns_of_account(Connection &c, std::int64_t account_id,
                          const std::vector<std::int64_t> &campaign_ids);
// Campaign names by id within the account.
std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t account_id);

// Facts of one object summed over some days (hundredths for money); both attribution windows a
// rule may read.
struct Figures {
  std::int64_t impressions = 0, clicks = 0, spend = 0, sales7 = 0, sales14 = 0, orders7 = 0,
               orders14 = 0;
  Figures &operator+=(const Figures &o);
  Figures &operator-=(const Figures &o);
};

// One object a rule may act on, with its figures over the window (hundredths for money).
struct Candidate {
  std::int64_t id = 0;
  std::string name;
  std::int64_t campaign_id = 0;
  std::string platform_id;
  std::string state;
  bool sponsored_products = true;  // sales and orders over 7 days; otherwise 14
  std::optional<std::int64_t> bid; // keywords: own bid, else the ad group's default
  std::int64_t impressions = 0, clicks = 0, spend = 0, sales = 0, orders = 0;
  void set_figures(const Figures &f);
};
// Objects of the kind in the account (limited to `campaign_ids` when not empty), in id order,
// without figures; only enabled ones unless `every_state`.
std::vector<Candidate> objects(Connection &c, std::int64_t account_id, const std::string &kind,
                               const std::vector<std::int64_t> &campaign_ids, bool every_state);
// Figures per object id over the completed days [from_day, to_day], from the shared
// aggregation of the facts (store/ads_metrics.hpp).
std::unordered_map<std::int64_t, Figures> figures(Connection &c, std::int64_t company_id,
                                                  std::int64_t account_id,
                                                  const std::string &kind,
                                                  const std::string &from_day,
                                                  const std::string &to_day);
// Enabled objects of the kind ("keyword" positive keywords, "ad_group", "campaign") in the
// account, limited to `campaign_ids` when not empty, in id order, with figures summed over the
// completed days [from_day, to_day]. Sales and orders use the 7-day window for Sponsored
// Products and the 14-day window otherwise.
std::vector<Candidate> candidates(Connection &c, std::int64_t company_id, std::int64_t account_id,
                                  const std::string &kind,
                                  const std::vector<std::int64_t> &campaign_ids,
                                  const std::string &from_day, const std::string &to_day);

// The server's record of one object (for the change path): version text, platform id, name,
// state and bid (keywords), account.
struct ObjectRecord {
  std::string version;
  std::string platform_id;
  std::string name;
  std::string state;
  std::optional<std::int64_t> bid;
  std::int64_t account_id = 0;
  std::int64_t company_id = 0;
};
// Every execution of the account's objects of the kind performed before `until`, oldest first.
std::vector<Execution> executions_before(Connection &c, std::int64_t account_id,
                                         const std::string &kind, std::int64_t until);

// A change of an object logged by a person or an approved proposal (not by a rule).
struct LoggedChange {
  std::int64_t at = 0;
  std::int64_t entity_id = 0;
  Json before, after;
};
// Oldest first, at or after `since`.
std::vector<LoggedChange> other_changes_since(Connection &c, std::int64_t company_id,
                                              std::int64_t account_id, const std::string &kind,
                                              std::int64_t since);

std::optional<ObjectRecord> find_object(Connection &c, const std::string &kind, std::int64_t id);
// Writes state and/or bid (hundredths) after Amazon confirmed them; returns the new record.
ObjectRecord write_object(Connection &c, const std::string &kind, std::int64_t id,
                          const std::optional<std::string> &state,
                          const std::optional<std::int64_t> &bid, std::int64_t now);

} // namespace talvex::store::automation
