/*
 * Stores dayparting plans, the executions that record each scheduled action, and the campaign
 * fields the scheduler reads and writes, all through SQL on a Connection. A plan row holds its
 * slots as JSON text, and its updated_at doubles as a version that save_plan, set_active and
 * update_campaign advance through ads::next_version. Executions come in two kinds. Occurrence
 * claims carry plan, local day and slot key and are deduplicated by a partial unique index.
 * History entries such as reconciles or legacy rows leave that key NULL. A claim is usually
 * inserted as pending and later settled by finish, and rows still pending can be found again
 * through pending_executions and latest_uncertain.
 */
#include "store/dayparting.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::dayparting {
namespace {

// Registers migration 1 of "ads.dayparting". The upsert in claim and the one-active-plan rule
// depend on the columns and WHERE clauses of the two partial unique indexes, so editing those
// indexes changes claiming and activation.
const MigrationRegistrar reg("ads.dayparting", {{1, "plans and executions", R"sql(
CREATE TABLE dayparting_plans (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  campaign_id INTEGER NOT NULL REFERENCES ads_campaigns(id),
  plan_name TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 0,
  schedule_version INTEGER NOT NULL DEFAULT 1,
  timezone TEXT,
  slots TEXT NOT NULL DEFAULT '[]',
  last_status TEXT,
  last_message TEXT,
  last_at INTEGER,
  author_user_id INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX dayparting_plans_account ON dayparting_plans(enterprise_id, account_id);
-- One active plan per campaign, whatever races between two requests.
CREATE UNIQUE INDEX dayparting_plans_one_active ON dayparting_plans(campaign_id) WHERE is_active = 1;

CREATE TABLE dayparting_executions (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL,
  plan_id INTEGER NOT NULL REFERENCES dayparting_plans(id),
  campaign_id INTEGER NOT NULL,
  local_day TEXT,
  slot_key TEXT,
  action TEXT NOT NULL,
  status TEXT NOT NULL,
  message TEXT NOT NULL DEFAULT '',
  request TEXT,
  change_id INTEGER,
  legacy INTEGER NOT NULL DEFAULT 0,
  performed_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
-- A slot occurrence runs at most once: the claim is this key.
CREATE UNIQUE INDEX dayparting_executions_occurrence
  ON dayparting_executions(plan_id, local_day, slot_key) WHERE slot_key IS NOT NULL;
CREATE INDEX dayparting_executions_history ON dayparting_executions(enterprise_id, account_id, performed_at);
CREATE INDEX dayparting_executions_pending ON dayparting_executions(status) WHERE status = 'pending';
)sql"}});

// The column order here is the index order plan_from reads, 0 to 12, so adding or moving a column
// means shifting every index there. last_at and created_at are written but never selected.
constexpr const char *kPlanColumns =
    "id, enterprise_id, account_id, campaign_id, plan_name, is_active, schedule_version, "
    "timezone, slots, last_status, last_message, author_user_id, updated_at";

// Reads the current row of s into a Plan.
Plan plan_from(Statement &s, bool parse_slots = true) {
  Plan p;
  p.id = s.int64(0);
  p.enterprise_id = s.int64(1);
  p.account_id = s.int64(2);
  p.campaign_id = s.int64(3);
  p.name = s.text(4);
  p.active = s.int64(5) != 0;
  p.schedule_version = static_cast<int>(s.int64(6));
  p.timezone = s.opt_text(7);
  if (parse_slots) {
    // Parses without exceptions, so malformed stored slots become an empty array instead of
    // failing the whole listing.
    p.slots = Json::parse(s.text(8), nullptr, false);
    if (p.slots.is_discarded())
      p.slots = Json::array();
  } else {
    // With parse_slots false, the text is kept raw in slots_text and slots stays at its default
    // empty array.
    p.slots_text = s.text(8);
  }
  p.last_status = s.opt_text(9);
  p.last_message = s.opt_text(10);
  p.author_user_id = s.opt_int64(11);
  p.updated_at = s.int64(12);
  return p;
}

// Collects every row of s, with slots parsed.
std::vector<Plan> plans_of(Statement s) {
  std::vector<Plan> out;
  while (s.step())
    out.push_back(plan_from(s));
  return out;
}

// Ends with a space so callers can append a WHERE clause directly. The joined account supplies
// currency and timezone, which campaign_from reads as plain text.
constexpr const char *kCampaignSelect =
    "SELECT c.id, c.account_id, c.platform_id, c.campaign_name, c.status, c.budget_amount, "
    "a.currency_code, a.timezone, c.updated_at FROM ads_campaigns c "
    "JOIN ads_accounts a ON a.id = c.account_id ";

// Reads only the first row, and no row gives nullopt.
std::optional<CampaignRef> campaign_from(Statement s) {
  if (!s.step())
    return std::nullopt;
  CampaignRef r;
  r.id = s.int64(0);
  r.account_id = s.int64(1);
  r.platform_id = s.text(2);
  r.name = s.text(3);
  r.status = s.text(4);
  r.budget = s.opt_int64(5);
  r.currency = s.text(6);
  r.timezone = s.text(7);
  r.updated_at = s.int64(8);
  return r;
}

} // namespace

// Shapes a plan for the API. Ids and the version are strings, timezone appears only when set, and
// lastExecution stays null until a last status exists, with a missing message shown as "".
Json to_json(const Plan &p) {
  Json schedule{{"version", p.schedule_version}, {"slots", p.slots}};
  if (p.timezone)
    schedule["timezone"] = *p.timezone;
  Json last = nullptr;
  if (p.last_status)
    last = {{"status", *p.last_status}, {"message", p.last_message.value_or("")}};
  schedule["lastExecution"] = last;
  return {{"id", std::to_string(p.id)},
          {"planName", p.name},
          {"accountId", std::to_string(p.account_id)},
          {"campaignId", std::to_string(p.campaign_id)},
          {"isActive", p.active},
          {"updatedAt", ads::version_text(p.updated_at)},
          {"schedule", std::move(schedule)}};
}

// When account_id is empty, ?2 IS NULL holds and every account of the enterprise is listed.
// Numbered parameters let one bound value serve both tests.
std::vector<Plan> list_plans(Connection &c, std::int64_t enterprise_id,
                             std::optional<std::int64_t> account_id) {
  return plans_of(c.query(std::string("SELECT ") + kPlanColumns +
                              " FROM dayparting_plans WHERE enterprise_id = ?1 "
                              "AND (?2 IS NULL OR account_id = ?2) ORDER BY id",
                          enterprise_id, account_id));
}

// Scoped by enterprise, so an id belonging to another enterprise yields nullopt.
std::optional<Plan> find_plan(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kPlanColumns +
                       " FROM dayparting_plans WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return plan_from(s);
}

// Crosses all enterprises and skips JSON parsing, so callers read slots_text.
std::vector<Plan> active_plans(Connection &c) {
  std::vector<Plan> out;
  auto s = c.query(std::string("SELECT ") + kPlanColumns +
                   " FROM dayparting_plans WHERE is_active = 1 ORDER BY id");
  while (s.step())
    out.push_back(plan_from(s, false));
  return out;
}

// Inserts p as given, including is_active, so an active plan for a campaign that already has one
// collides with dayparting_plans_one_active. last_at is set to now only when a last status is
// supplied, and created_at and updated_at both start at now. Returns the new row id.
std::int64_t insert_plan(Connection &c, const Plan &p, std::int64_t now) {
  c.exec("INSERT INTO dayparting_plans (enterprise_id, account_id, campaign_id, plan_name, "
         "is_active, schedule_version, timezone, slots, last_status, last_message, last_at, "
         "author_user_id, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         p.enterprise_id, p.account_id, p.campaign_id, p.name, p.active, p.schedule_version,
         p.timezone, p.slots.dump(), p.last_status, p.last_message,
         p.last_status ? std::optional<std::int64_t>(now) : std::nullopt, p.author_user_id, now,
         now);
  return c.last_insert_rowid();
}

std::int64_t save_plan(Connection &c, const Plan &p, std::int64_t now) {
  // The version is derived from the caller's p.updated_at, not re-read from the row.
  const std::int64_t version = ads::next_version(p.updated_at, now);
  // Always writes is_active = 0, so a saved plan must be re-enabled through set_active. The match
  // is by id alone, and enterprise_id and the last_* columns are left untouched.
  c.exec("UPDATE dayparting_plans SET account_id = ?, campaign_id = ?, plan_name = ?, "
         "is_active = 0, schedule_version = ?, timezone = ?, slots = ?, author_user_id = ?, "
         "updated_at = ? WHERE id = ?",
         p.account_id, p.campaign_id, p.name, p.schedule_version, p.timezone, p.slots.dump(),
         p.author_user_id, version, p.id);
  return version;
}

// Bumps the version from the stored updated_at. A missing row reads as 0 and the UPDATE then
// changes nothing, though a version is still returned.
std::int64_t set_active(Connection &c, std::int64_t id, bool active, std::int64_t now) {
  const std::int64_t previous =
      c.scalar_int("SELECT updated_at FROM dayparting_plans WHERE id = ?", id).value_or(0);
  const std::int64_t version = ads::next_version(previous, now);
  c.exec("UPDATE dayparting_plans SET is_active = ?, updated_at = ? WHERE id = ?", active, version,
         id);
  return version;
}

// Leaves updated_at alone, so recording an outcome does not change the plan's version.
void set_last_execution(Connection &c, std::int64_t id, const std::string &status,
                        const std::string &message, std::int64_t now) {
  c.exec("UPDATE dayparting_plans SET last_status = ?, last_message = ?, last_at = ? WHERE id = ?",
         status, message, now, id);
}

// Excludes plan_id itself, so an already active plan is not reported as clashing with itself.
bool other_active_plan(Connection &c, std::int64_t campaign_id, std::int64_t plan_id) {
  return c
      .scalar_int("SELECT 1 FROM dayparting_plans WHERE campaign_id = ? AND is_active = 1 "
                  "AND id <> ?",
                  campaign_id, plan_id)
      .has_value();
}

// Enterprise-scoped lookup.
std::optional<CampaignRef> find_campaign(Connection &c, std::int64_t enterprise_id,
                                         std::int64_t campaign_id) {
  return campaign_from(c.query(std::string(kCampaignSelect) +
                                   "WHERE c.enterprise_id = ? AND c.id = ?",
                               enterprise_id, campaign_id));
}

// Lookup by id alone, across enterprises.
std::optional<CampaignRef> find_campaign(Connection &c, std::int64_t campaign_id) {
  return campaign_from(c.query(std::string(kCampaignSelect) + "WHERE c.id = ?", campaign_id));
}

// Each empty optional binds NULL, and coalesce then keeps the current column. The version advances
// even when both are empty. For example, status "paused" with no budget changes the status only.
std::int64_t update_campaign(Connection &c, std::int64_t campaign_id,
                             const std::optional<std::string> &status,
                             const std::optional<std::int64_t> &budget, std::int64_t now) {
  const std::int64_t previous =
      c.scalar_int("SELECT updated_at FROM ads_campaigns WHERE id = ?", campaign_id).value_or(0);
  const std::int64_t version = ads::next_version(previous, now);
  c.exec("UPDATE ads_campaigns SET status = coalesce(?, status), "
         "budget_amount = coalesce(?, budget_amount), updated_at = ? WHERE id = ?",
         status, budget, version, campaign_id);
  return version;
}

std::optional<std::int64_t> claim(Connection &c, const Execution &e) {
  // exec returns the number of rows changed. The ON CONFLICT target matches the partial occurrence
  // index, so a repeated (plan, day, slot) inserts nothing and n is 0. A NULL slot_key falls
  // outside that index and is never deduplicated. performed_at keeps the caller's time, while
  // updated_at takes now_ms().
  const int n = c.exec(
      "INSERT INTO dayparting_executions (enterprise_id, account_id, plan_id, campaign_id, "
      "local_day, slot_key, action, status, message, request, performed_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (plan_id, local_day, slot_key) WHERE slot_key IS NOT NULL DO NOTHING",
      e.enterprise_id, e.account_id, e.plan_id, e.campaign_id, e.local_day, e.slot_key, e.action,
      e.status, e.message, e.request.is_null() ? std::nullopt : std::optional(e.request.dump()),
      e.performed_at, now_ms());
  // Zero rows means this occurrence was claimed earlier.
  if (n == 0)
    return std::nullopt;
  return c.last_insert_rowid();
}

// A pure read that lets a pass check before writing. It reserves nothing, so claim remains the
// step that decides.
bool claimed(Connection &c, std::int64_t plan_id, const std::string &local_day,
             const std::string &slot_key) {
  return c
      .scalar_int("SELECT 1 FROM dayparting_executions WHERE plan_id = ? AND local_day = ? "
                  "AND slot_key = ?",
                  plan_id, local_day, slot_key)
      .has_value();
}

// Leaves local_day and slot_key NULL, so these rows never collide with occurrence claims and may
// repeat.
std::int64_t insert_execution(Connection &c, const Execution &e) {
  c.exec("INSERT INTO dayparting_executions (enterprise_id, account_id, plan_id, campaign_id, "
         "action, status, message, request, change_id, performed_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.enterprise_id, e.account_id, e.plan_id, e.campaign_id, e.action, e.status, e.message,
         e.request.is_null() ? std::nullopt : std::optional(e.request.dump()), e.change_id,
         e.performed_at, now_ms());
  return c.last_insert_rowid();
}

// A missing change_id keeps the one already stored, and updated_at is refreshed.
void finish(Connection &c, std::int64_t id, const std::string &status, const std::string &message,
            std::optional<std::int64_t> change_id) {
  c.exec("UPDATE dayparting_executions SET status = ?, message = ?, "
         "change_id = coalesce(?, change_id), updated_at = ? WHERE id = ?",
         status, message, change_id, now_ms(), id);
}

// Sets the change id without touching status, message or updated_at.
void set_change(Connection &c, std::int64_t id, std::int64_t change_id) {
  c.exec("UPDATE dayparting_executions SET change_id = ? WHERE id = ?", change_id, id);
}

namespace {
// Includes SELECT and a trailing space, and its column order is what executions_of reads.
constexpr const char *kExecutionColumns =
    "SELECT id, enterprise_id, account_id, plan_id, campaign_id, local_day, slot_key, action, "
    "status, message, request, change_id, performed_at FROM dayparting_executions ";

// A NULL request leaves the default null Json. Stored text that fails to parse is kept as a
// discarded value, since parsing does not throw.
std::vector<Execution> executions_of(Statement s) {
  std::vector<Execution> out;
  while (s.step()) {
    Execution e;
    e.id = s.int64(0);
    e.enterprise_id = s.int64(1);
    e.account_id = s.int64(2);
    e.plan_id = s.int64(3);
    e.campaign_id = s.int64(4);
    e.local_day = s.opt_text(5);
    e.slot_key = s.opt_text(6);
    e.action = s.text(7);
    e.status = s.text(8);
    e.message = s.text(9);
    if (auto r = s.opt_text(10))
      e.request = Json::parse(*r, nullptr, false);
    e.change_id = s.opt_int64(11);
    e.performed_at = s.int64(12);
    out.push_back(std::move(e));
  }
  return out;
}
} // namespace

// Pending rows of every enterprise, which the partial status index serves.
std::vector<Execution> pending_executions(Connection &c) {
  return executions_of(c.query(std::string(kExecutionColumns) + "WHERE status = 'pending'"));
}

// Picks the highest id among the plan's pending and unknown rows, regardless of performed_at.
std::optional<Execution> latest_uncertain(Connection &c, std::int64_t plan_id) {
  auto list = executions_of(c.query(std::string(kExecutionColumns) +
                                        "WHERE plan_id = ? AND status IN ('pending', 'unknown') "
                                        "ORDER BY id DESC LIMIT 1",
                                    plan_id));
  if (list.empty())
    return std::nullopt;
  return list.front();
}

// ?3 caps the row count. Ties on performed_at are broken by id, so the order is stable.
Json history(Connection &c, std::int64_t enterprise_id, std::optional<std::int64_t> account_id,
             int limit) {
  Json out = Json::array();
  auto s = c.query("SELECT id, plan_id, campaign_id, action, status, message, legacy, "
                   "performed_at, request FROM dayparting_executions "
                   "WHERE enterprise_id = ?1 AND (?2 IS NULL OR account_id = ?2) "
                   "ORDER BY performed_at DESC, id DESC LIMIT ?3",
                   enterprise_id, account_id, limit);
  while (s.step()) {
    Json e{{"id", std::to_string(s.int64(0))},
           {"planId", std::to_string(s.int64(1))},
           {"entityId", std::to_string(s.int64(2))},
           {"action", s.text(3)},
           {"performedAt", ads::version_text(s.int64(7))}};
    // Legacy rows (legacy 1) get no afterData at all.
    if (s.int64(6) == 0) {
      Json after{{"result", s.text(4)}, {"message", s.text(5)}};
      if (auto r = s.opt_text(8)) {
        Json req = Json::parse(*r, nullptr, false);
        // budgetAmount is passed through ads::money, while state is copied as stored, whatever its
        // JSON type.
        if (req.is_object() && req.contains("budgetAmount") && req["budgetAmount"].is_number())
          after["budgetAmount"] = ads::money(req["budgetAmount"].get<std::int64_t>());
        if (req.is_object() && req.contains("state"))
          after["state"] = req["state"];
      }
      e["afterData"] = std::move(after);
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Marks the row legacy and sets updated_at to performed_at. message falls back to the column
// default, and request and change_id stay NULL.
void insert_legacy_entry(Connection &c, const Execution &e) {
  c.exec("INSERT INTO dayparting_executions (enterprise_id, account_id, plan_id, campaign_id, "
         "action, status, legacy, performed_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)",
         e.enterprise_id, e.account_id, e.plan_id, e.campaign_id, e.action, e.status,
         e.performed_at, e.performed_at);
}

} // namespace talvex::store::dayparting
