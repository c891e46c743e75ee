#pragma once
// Hourly evaluation of reminder rules, with the alert rules' pass. A reminder compares one figure
// of its campaign (or the keyword, product ad, target or ad group it names) over its last `days`
// local days with its amount:
//   last0  the figure itself, today so far included;
//   last1  the figure over the days ending yesterday minus the same days one day earlier;
//   last7  the same, against the days seven days earlier.
// "lg" holds above the amount, "lt" below it. Money is in the account's currency units, CTR,
// conversion rate and ACOS are fractions. A ratio without its divisor gives no verdict. As with
// alert rules, a task and a notification are raised only when the comparison starts to hold, and
// each (reminder, hour) is evaluated once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/alerts.hpp"
#include "store/database.hpp"
#include "store/warnings.hpp"

namespace talvex::api::warnings {

struct ReminderReport {
  int reminders = 0;
  int evaluated = 0;
  std::vector<store::alerts::Task> raised; // committed; their notifications are still to send
};
ReminderReport evaluate_reminders(store::Database &db, std::int64_t now_ms);

// The figure a reminder compares, or nothing when it has no value.
std::optional<double> reminder_value(store::Connection &c, const store::warnings::Reminder &r,
                                     const store::warnings::ReminderScope &scope,
                                     std::int64_t now_ms);

} // namespace talvex::api::warnings
