#pragma once
// Hourly evaluation of alert rules. Each enabled rule compares one figure of its account, over
// the last windowHours ÷ 24 local days ending today so far (sales and orders at 14-day
// attribution), with its threshold. A task and a notification are raised only when the
// comparison holds and did not hold at the previous evaluation; each (rule, hour) is evaluated
// once, so restarts and a second worker change nothing. Reminder rules (warning_reminders.hpp)
// are evaluated in the same pass.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "sim/notification_sink.hpp"
#include "store/alerts.hpp"
#include "store/database.hpp"

namespace talvex::api::alerts {

constexpr const char *kPassJob = "alerts.pass";
constexpr std::int64_t kHourMs = 3600 * 1000;

struct Env {
  store::Database &db;
  const Clock &clock;
  sim::NotificationSink *notifier = nullptr;
};

struct PassReport {
  int rules = 0;
  int reminders = 0;
  int evaluated = 0;
  int reminders_evaluated = 0;
  int raised = 0;
};
PassReport run_pass(Env env);

// Sends the notifications of tasks raised before a stop cut them off; never a second one.
int send_missing_notifications(Env env);

// The figure a rule watches, in currency units or as a ratio; nothing when it has no value
// (a ratio whose divisor is 0, or sales not yet known).
std::optional<double> metric_value(const std::string &metric, const Json &figures);

bool holds(const std::string &op, double value, double threshold);

// Notifies the users who may read alerts of each task, then marks the tasks notified.
void notify_tasks(Env env, const std::vector<store::alerts::Task> &tasks);

} // namespace talvex::api::alerts
