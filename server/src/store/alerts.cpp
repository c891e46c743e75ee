/*
 * Stores alert rules, their hourly evaluations and the tasks they raise, and renders rules and
 * tasks as API JSON. The schema makes repeated work collapse to one record. alert_evaluations
 * allows one row per rule and hour, so claim_evaluation returns true for only one caller. Partial
 * unique indexes allow one task per rule or reminder per hour. rule_from and task_from read
 * columns by index, following kRuleColumns and kTaskColumns. The functions that list enabled rules
 * and unnotified tasks span all enterprises, while the inbox and lookup functions filter by
 * enterprise.
 */
#include "store/alerts.hpp"

#include <algorithm>

#include "store/ads_store.hpp"
#include "store/identity.hpp"
#include "store/sim_clock.hpp"

namespace talvex::store::alerts {
namespace {

// Registered as version 1 of "ads.alerts". rule_id and reminder_id in alert_tasks are nullable and
// carry no foreign key. Each unique index applies only to rows where its id is set. The partial
// indexes on enabled and notified match the WHERE clauses of enabled_rules and unnotified_tasks.
const MigrationRegistrar reg("ads.alerts", {{1, "alert rules, evaluations and inbox", R"sql(
CREATE TABLE alert_rules (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  rule_name TEXT NOT NULL,
  metric TEXT NOT NULL,
  operator TEXT NOT NULL,
  threshold REAL NOT NULL,
  window_hours INTEGER NOT NULL,
  level TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  channel TEXT NOT NULL DEFAULT 'in_app',
  holding INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX alert_rules_account ON alert_rules(enterprise_id, account_id);
CREATE INDEX alert_rules_enabled ON alert_rules(enabled) WHERE enabled = 1;

-- One evaluation per rule and hour of the simulated clock, whoever runs it.
CREATE TABLE alert_evaluations (
  rule_id INTEGER NOT NULL REFERENCES alert_rules(id),
  hour INTEGER NOT NULL,
  value REAL,
  holding INTEGER NOT NULL,
  PRIMARY KEY (rule_id, hour)
) WITHOUT ROWID;

CREATE TABLE alert_tasks (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL,
  rule_id INTEGER,
  rule_hour INTEGER,
  reminder_id INTEGER,
  severity TEXT NOT NULL,
  message TEXT NOT NULL,
  entity_kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  metric TEXT NOT NULL DEFAULT '',
  metric_value REAL,
  threshold REAL,
  status TEXT NOT NULL DEFAULT 'open',
  reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  notified INTEGER NOT NULL DEFAULT 0
);
-- A crossing raises one task, however many workers saw it.
CREATE UNIQUE INDEX alert_tasks_crossing ON alert_tasks(rule_id, rule_hour) WHERE rule_id IS NOT NULL;
CREATE UNIQUE INDEX alert_tasks_reminder ON alert_tasks(reminder_id, rule_hour) WHERE reminder_id IS NOT NULL;
CREATE INDEX alert_tasks_inbox ON alert_tasks(enterprise_id, account_id, created_at DESC, id DESC);
CREATE INDEX alert_tasks_unnotified ON alert_tasks(notified) WHERE notified = 0;
)sql"}});

// Must stay in the order rule_from reads: index 0 is id and index 12 is updated_at. created_at is
// not selected, so a Rule never carries it.
constexpr const char *kRuleColumns =
    "id, enterprise_id, account_id, rule_name, metric, operator, threshold, window_hours, level, "
    "enabled, channel, holding, updated_at";

Rule rule_from(Statement &s) {
  Rule r;
  r.id = s.int64(0);
  r.enterprise_id = s.int64(1);
  r.account_id = s.int64(2);
  r.name = s.text(3);
  r.metric = s.text(4);
  r.op = s.text(5);
  r.threshold = s.real(6);
  r.window_hours = static_cast<int>(s.int64(7));
  r.level = s.text(8);
  r.enabled = s.int64(9) != 0;
  r.channel = s.text(10);
  r.holding = s.int64(11) != 0;
  r.updated_at = s.int64(12);
  return r;
}

// Takes the statement by value and steps it until exhausted.
std::vector<Rule> rules_of(Statement s) {
  std::vector<Rule> out;
  while (s.step())
    out.push_back(rule_from(s));
  return out;
}

// reason and updated_at are not selected, so Task values read here never carry them.
constexpr const char *kTaskColumns =
    "id, enterprise_id, account_id, rule_id, rule_hour, reminder_id, severity, message, "
    "entity_kind, entity_id, metric, metric_value, threshold, status, created_at, notified";

Task task_from(Statement &s) {
  Task t;
  t.id = s.int64(0);
  t.enterprise_id = s.int64(1);
  t.account_id = s.int64(2);
  t.rule_id = s.opt_int64(3);
  t.rule_hour = s.opt_int64(4);
  t.reminder_id = s.opt_int64(5);
  t.severity = s.text(6);
  t.message = s.text(7);
  t.entity_kind = s.text(8);
  t.entity_id = s.text(9);
  t.metric = s.text(10);
  t.metric_value = s.opt_real(11);
  t.threshold = s.opt_real(12);
  t.status = s.text(13);
  t.created_at = s.int64(14);
  t.notified = s.int64(15) != 0;
  return t;
}

std::vector<Task> tasks_of(Statement s) {
  std::vector<Task> out;
  while (s.step())
    out.push_back(task_from(s));
  return out;
}

} // namespace

// enterprise_id and holding are not exposed.
Json to_json(const Rule &r) {
  return {{"id", std::to_string(r.id)},
          {"accountId", std::to_string(r.account_id)},
          {"ruleName", r.name},
          {"metric", r.metric},
          {"operator", r.op},
          {"threshold", r.threshold},
          {"windowHours", r.window_hours},
          {"level", r.level},
          {"enabled", r.enabled},
          {"channel", r.channel},
          {"updatedAt", ads::version_text(r.updated_at)}};
}

std::vector<Rule> list_rules(Connection &c, std::int64_t enterprise_id, std::int64_t account_id) {
  return rules_of(c.query(std::string("SELECT ") + kRuleColumns +
                              " FROM alert_rules WHERE enterprise_id = ? AND account_id = ? "
                              "ORDER BY id",
                          enterprise_id, account_id));
}

std::optional<Rule> find_rule(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kRuleColumns +
                       " FROM alert_rules WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return rule_from(s);
}

// Spans every enterprise and is grouped by account.
std::vector<Rule> enabled_rules(Connection &c) {
  return rules_of(c.query(std::string("SELECT ") + kRuleColumns +
                          " FROM alert_rules WHERE enabled = 1 ORDER BY account_id, id"));
}

// Both stamps start at now. holding is taken from r as given.
std::int64_t insert_rule(Connection &c, const Rule &r, std::int64_t now) {
  c.exec("INSERT INTO alert_rules (enterprise_id, account_id, rule_name, metric, operator, "
         "threshold, window_hours, level, enabled, channel, holding, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.enterprise_id, r.account_id, r.name, r.metric, r.op, r.threshold, r.window_hours,
         r.level, r.enabled, r.channel, r.holding, now, now);
  return c.last_insert_rowid();
}

// Matches on id alone and leaves enterprise_id unchanged. It resets holding to 0. The new
// updated_at is computed by next_version from r.updated_at, so a rule read at 1000 and saved at
// 1000 gets 1001.
void save_rule(Connection &c, const Rule &r, std::int64_t now) {
  c.exec("UPDATE alert_rules SET account_id = ?, rule_name = ?, metric = ?, operator = ?, "
         "threshold = ?, window_hours = ?, level = ?, enabled = ?, channel = ?, holding = 0, "
         "updated_at = ? WHERE id = ?",
         r.account_id, r.name, r.metric, r.op, r.threshold, r.window_hours, r.level, r.enabled,
         r.channel, ads::next_version(r.updated_at, now), r.id);
}

// INSERT OR IGNORE affects one row only for the first caller of a given rule and hour. Any later
// caller gets false, and the first stored value and holding flag stay in place.
bool claim_evaluation(Connection &c, std::int64_t rule_id, std::int64_t hour,
                      std::optional<double> value, bool holding) {
  return c.exec("INSERT OR IGNORE INTO alert_evaluations (rule_id, hour, value, holding) "
                "VALUES (?, ?, ?, ?)",
                rule_id, hour, value, holding) == 1;
}

// Does not move updated_at, so the rule's version as seen by the API stays the same.
void set_holding(Connection &c, std::int64_t rule_id, bool holding) {
  c.exec("UPDATE alert_rules SET holding = ? WHERE id = ?", holding, rule_id);
}

// createdAt is formatted directly with iso8601. Unset optional fields are sent as null.
Json to_json(const Task &t) {
  return {{"id", std::to_string(t.id)},
          {"accountId", std::to_string(t.account_id)},
          {"severity", t.severity},
          {"message", t.message},
          {"entityKind", t.entity_kind},
          {"entityId", t.entity_id},
          {"createdAt", iso8601(t.created_at)},
          {"status", t.status},
          {"metric", t.metric},
          {"metricValue", t.metric_value ? Json(*t.metric_value) : Json(nullptr)},
          {"threshold", t.threshold ? Json(*t.threshold) : Json(nullptr)},
          {"ruleId", t.rule_id ? Json(std::to_string(*t.rule_id)) : Json(nullptr)},
          {"reminderId", t.reminder_id ? Json(std::to_string(*t.reminder_id)) : Json(nullptr)}};
}

// updated_at starts equal to created_at. A second task with the same rule_id and rule_hour, or the
// same reminder_id and rule_hour, breaks a unique index.
std::int64_t insert_task(Connection &c, const Task &t) {
  c.exec("INSERT INTO alert_tasks (enterprise_id, account_id, rule_id, rule_hour, reminder_id, "
         "severity, message, entity_kind, entity_id, metric, metric_value, threshold, status, "
         "created_at, updated_at, notified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         t.enterprise_id, t.account_id, t.rule_id, t.rule_hour, t.reminder_id, t.severity,
         t.message, t.entity_kind, t.entity_id, t.metric, t.metric_value, t.threshold, t.status,
         t.created_at, t.created_at, t.notified);
  return c.last_insert_rowid();
}

std::optional<Task> find_task(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kTaskColumns +
                       " FROM alert_tasks WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return task_from(s);
}

// Newest first, with id breaking ties between equal created_at values. The newest limit tasks are
// returned.
std::vector<Task> list_tasks(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                             int limit) {
  return tasks_of(c.query(std::string("SELECT ") + kTaskColumns +
                              " FROM alert_tasks WHERE enterprise_id = ? AND account_id = ? "
                              "ORDER BY created_at DESC, id DESC LIMIT ?",
                          enterprise_id, account_id, limit));
}

// Matches on id alone. The reason is written here but is never read back by the task queries.
void set_task_status(Connection &c, std::int64_t id, const std::string &status,
                     const std::string &reason, std::int64_t now) {
  c.exec("UPDATE alert_tasks SET status = ?, reason = ?, updated_at = ? WHERE id = ?", status,
         reason, now, id);
}

// Spans every enterprise and is returned in insertion order.
std::vector<Task> unnotified_tasks(Connection &c) {
  return tasks_of(c.query(std::string("SELECT ") + kTaskColumns +
                          " FROM alert_tasks WHERE notified = 0 ORDER BY id"));
}

void mark_notified(Connection &c, std::int64_t task_id) {
  c.exec("UPDATE alert_tasks SET notified = 1 WHERE id = ?", task_id);
}

// The task id is compared as a string, because the taskId stored in the notification JSON is
// expected to be a string. json_extract returns text for it, and text never equals an integer.
bool notification_exists(Connection &c, std::int64_t enterprise_id, std::int64_t task_id) {
  return c
      .scalar_int("SELECT 1 FROM notifications WHERE company_id = ? AND type = 'ads.alert' "
                  "AND json_extract(data, '$.taskId') = ? LIMIT 1",
                  enterprise_id, std::to_string(task_id))
      .has_value();
}

// Includes only active users who hold either the read scope or the manage scope.
std::vector<std::int64_t> alert_readers(Connection &c, std::int64_t enterprise_id) {
  std::vector<std::int64_t> out;
  for (const UserRecord &u : users_of_company(c, enterprise_id)) {
    const bool may_read = std::any_of(u.scopes.begin(), u.scopes.end(), [](const std::string &s) {
      return s == "ads:alert:read" || s == "ads:alert:manage";
    });
    if (u.status == "active" && may_read)
      out.push_back(u.id);
  }
  return out;
}

// Looks up the account without an enterprise filter. It returns nullopt for an unknown account and
// falls back to UTC and USD when a column is NULL.
std::optional<AccountClock> account_clock(Connection &c, std::int64_t account_id) {
  auto s = c.query("SELECT timezone, currency_code FROM ads_accounts WHERE id = ?", account_id);
  if (!s.step())
    return std::nullopt;
  return AccountClock{s.opt_text(0).value_or("UTC"), s.opt_text(1).value_or("USD")};
}

} // namespace talvex::store::alerts
