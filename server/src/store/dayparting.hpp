#pragma once
// SQL of dayparting plans and their executions. An execution row is the claim of one slot
// occurrence (plan, local day, slot): its unique key makes the occurrence run at most once,
// whatever restarts, workers or clock jumps happen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::dayparting {

struct Plan {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::int64_t campaign_id = 0;
  std::string name;
  bool active = false;
  int schedule_version = 1; // 1 = weekly slots; any other value is an older format
  std::optional<std::string> timezone;
  Json slots = Json::array(); // as the API shows them
  std::string slots_text;     // as stored (read by active_plans, which leaves `slots` empty)
  std::optional<std::string> last_status;
  std::optional<std::string> last_message;
  std::optional<std::int64_t> author_user_id;
  std::int64_t updated_at = 0; // version
};
Json to_json(const Plan &p);

std::vector<Plan> list_plans(Connection &c, std::int64_t enterprise_id,
                             std::optional<std::int64_t> account_id);
std::optional<Plan> find_plan(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// Every active plan of every enterprise (the executor's pass), with the slots as stored text.
std::vector<Plan> active_plans(Connection &c);
std::int64_t insert_plan(Connection &c, const Plan &p, std::int64_t now);
// Writes name, campaign, zone, format and slots; the plan becomes disabled. Returns the version.
std::int64_t save_plan(Connection &c, const Plan &p, std::int64_t now);
std::int64_t set_active(Connection &c, std::int64_t id, bool active, std::int64_t now);
void set_last_execution(Connection &c, std::int64_t id, const std::string &status,
                        const std::string &message, std::int64_t now);
// Another active plan controls the campaign.
bool other_active_plan(Connection &c, std::int64_t campaign_id, std::int64_t plan_id);

struct CampaignRef {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::string platform_id;
  std::string name;
  std::string status;
  std::optional<std::int64_t> budget;
  std::string currency;
  std::string timezone;
  std::int64_t updated_at = 0;
};
std::optional<CampaignRef> find_campaign(Connection &c, std::int64_t enterprise_id,
                                         std::int64_t campaign_id);
std::optional<CampaignRef> find_campaign(Connection &c, std::int64_t campaign_id);
// The server's copy after Amazon confirmed (or showed) a change; returns the new version.
std::int64_t update_campaign(Connection &c, std::int64_t campaign_id,
                             const std::optional<std::string> &status,
                             const std::optional<std::int64_t> &budget, std::int64_t now);

struct Execution {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::int64_t plan_id = 0;
  std::int64_t campaign_id = 0;
  std::optional<std::string> local_day;
  std::optional<std::string> slot_key;
  std::string action; // budget, pause, resume, reconcile
  std::string status; // pending, succeeded, failed, unknown, skipped, reconciled_*
  std::string message;
  Json request = nullptr; // what was sent
  std::optional<std::int64_t> change_id;
  std::int64_t performed_at = 0; // simulated ms
};

// Claims an occurrence (status "pending", or a final status such as "skipped"): the id, or
// nothing when the occurrence was claimed before.
std::optional<std::int64_t> claim(Connection &c, const Execution &e);
// Whether the occurrence was claimed already (a read: passes that find nothing new write nothing).
bool claimed(Connection &c, std::int64_t plan_id, const std::string &local_day,
             const std::string &slot_key);
// Records a history entry that is not an occurrence (reconcile).
std::int64_t insert_execution(Connection &c, const Execution &e);
void finish(Connection &c, std::int64_t id, const std::string &status, const std::string &message,
            std::optional<std::int64_t> change_id);
void set_change(Connection &c, std::int64_t id, std::int64_t change_id);
// Claims still pending (their process ended between the claim and the outcome).
std::vector<Execution> pending_executions(Connection &c);
// The plan's latest execution whose outcome is not known.
std::optional<Execution> latest_uncertain(Connection &c, std::int64_t plan_id);
// History entries newest first: {id, planId, performedAt, entityId, action, afterData?}.
Json history(Connection &c, std::int64_t enterprise_id, std::optional<std::int64_t> account_id,
             int limit);
// Demo data: an older entry without a recorded outcome.
void insert_legacy_entry(Connection &c, const Execution &e);

} // namespace talvex::store::dayparting

namespace talvex::store::dayparting {
// Demo plans for each active account of the enterprise in Los Angeles, Paris and Tokyo: an active
// one, one whose last execution is unknown, one in the older format, one on an archived
// campaign, with history (older entries without an outcome). `large` adds `extra_active` active
// plans on further campaigns. Does nothing when the enterprise has plans already.
int seed_demo(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now, int extra_active);
} // namespace talvex::store::dayparting
