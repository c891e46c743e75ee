#pragma once
// SQL of alert rules, their hourly evaluations and the alert inbox. A rule remembers whether its
// comparison held at the last evaluation, so a task is raised only when it starts to hold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::alerts {

struct Rule {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::string name;
  std::string metric = "spend";
  std::string op = "gt";
  double threshold = 100;
  int window_hours = 168;
  std::string level = "warning";
  bool enabled = true;
  std::string channel = "in_app";
  bool holding = false; // the comparison held at the last evaluation
  std::int64_t updated_at = 0;
};
Json to_json(const Rule &r);

std::vector<Rule> list_rules(Connection &c, std::int64_t enterprise_id, std::int64_t account_id);
std::optional<Rule> find_rule(Connection &c, std::int64_t enterprise_id, std::int64_t id);
std::vector<Rule> enabled_rules(Connection &c);
std::int64_t insert_rule(Connection &c, const Rule &r, std::int64_t now);
// Saves the edited fields; an edited rule starts again as "not holding".
void save_rule(Connection &c, const Rule &r, std::int64_t now);

// Records that (rule, hour) was evaluated; false when it already was (restart, second worker).
bool claim_evaluation(Connection &c, std::int64_t rule_id, std::int64_t hour,
                      std::optional<double> value, bool holding);
void set_holding(Connection &c, std::int64_t rule_id, bool holding);

struct Task {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> rule_id;
  std::optional<std::int64_t> rule_hour;
  std::optional<std::int64_t> reminder_id;
  std::string severity;
  std::string message;
  std::string entity_kind = "account";
  std::string entity_id;
  std::string metric;
  std::optional<double> metric_value;
  std::optional<double> threshold;
  std::string status = "open";
  std::int64_t created_at = 0; // simulated ms
  bool notified = false;
};
Json to_json(const Task &t);

std::int64_t insert_task(Connection &c, const Task &t);
std::optional<Task> find_task(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// The newest `limit` tasks of an account.
std::vector<Task> list_tasks(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                             int limit);
void set_task_status(Connection &c, std::int64_t id, const std::string &status,
                     const std::string &reason, std::int64_t now);
// Tasks whose notification has not gone out yet.
std::vector<Task> unnotified_tasks(Connection &c);
void mark_notified(Connection &c, std::int64_t task_id);
// Whether a notification for this task already exists (sent before a stop cut off the mark).
bool notification_exists(Connection &c, std::int64_t enterprise_id, std::int64_t task_id);

// Active users of the enterprise who may read alerts.
std::vector<std::int64_t> alert_readers(Connection &c, std::int64_t enterprise_id);

struct AccountClock {
  std::string timezone;
  std::string currency;
};
std::optional<AccountClock> account_clock(Connection &c, std::int64_t account_id);

} // namespace talvex::store::alerts
