/*
 * Evaluates every stored reminder against its watched entity's metric. evaluate_reminders first
 * computes all values in one read, through reminder_scope and reminder_value, which reads the
 * metric over local-day periods with figures. It then, in one write, claims each reminder's hour,
 * raises an alert task where the condition holds and the stored flag says it did not, and records
 * the new holding state. A condition that stays true across hours therefore raises a single task.
 * An exception in one reminder is logged and leaves that reminder counted as not holding.
 */
#include "api/warning_reminders.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "api/alert_evaluator.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"
#include "store/read_snapshot.hpp"

namespace talvex::api::warnings {
namespace sw = store::warnings;
namespace sa = store::alerts;
namespace metrics = store::metrics;

namespace {

// Campaign, and any value outside the listed cases, ends at the Campaign level after the switch.
metrics::Level level_of(sw::ReminderScope::Level l) {
  switch (l) {
  case sw::ReminderScope::Level::AdGroup:
    return metrics::Level::AdGroup;
  case sw::ReminderScope::Level::Keyword:
    return metrics::Level::Keyword;
  case sw::ReminderScope::Level::Target:
    return metrics::Level::Target;
  case sw::ReminderScope::Level::ProductAd:
    return metrics::Level::ProductAd;
  case sw::ReminderScope::Level::Campaign:
    break;
  }
  return metrics::Level::Campaign;
}

// The alert figure a quota names.
const char *metric_of(const std::string &quota) {
  if (quota == "click")
    return "clicks";
  if (quota == "cost")
    return "spend";
  if (quota == "cr")
    return "cvr";
  if (quota == "acos")
    return "acos";
  if (quota == "ctr")
    return "ctr";
  return "impressions";
}

// The figures of the watched entity over periods of local days: a keyword, target or product
// ad by key seeks; a campaign or ad group from the aggregation.
std::vector<std::optional<double>> figures(store::Connection &c, const sw::Reminder &r,
                                           const sw::ReminderScope &scope,
                                           const std::vector<std::pair<std::int64_t, std::int64_t>> &periods) {
  const metrics::Level level = level_of(scope.level);
  auto value_of = [&](std::optional<metrics::Row> row) {
    // A period without facts yields the value of an all-zero row, with sales and orders set to 0,
    // rather than none.
    if (!row) { // no facts: nothing was spent or sold
      row = metrics::Row{};
      row->sales = row->orders = 0;
    }
    return alerts::metric_value(metric_of(r.quota), metrics::to_json(*row));
  };
  std::vector<std::optional<double>> out;
  // Entity levels query totals restricted to scope.entity_id and take the first row of each
  // period, if any.
  if (level == metrics::Level::Keyword || level == metrics::Level::Target ||
      level == metrics::Level::ProductAd) {
    std::vector<metrics::Period> wanted;
    for (const auto &[from, to] : periods)
      wanted.push_back({sim::format_day(from), sim::format_day(to)});
    const auto totals = metrics::entity_totals(c, r.enterprise_id, r.account_id, level, wanted, 2,
                                               scope.entity_id);
    for (const auto &rows : totals)
      out.push_back(value_of(rows.empty() ? std::nullopt : std::optional(rows.front())));
    return out;
  }
  // Campaign and ad-group levels run one aggregation per period over the scope's campaign and pick
  // out the entity's row. If several rows match, the last one is kept.
  for (const auto &[from, to] : periods) {
    metrics::Query q;
    q.enterprise_id = r.enterprise_id;
    q.account_ids = {r.account_id};
    q.campaign_ids = {scope.campaign_id};
    q.from = sim::format_day(from);
    q.to = sim::format_day(to);
    q.window = 2; // 14-day attribution, as the alerts
    q.level = level;
    std::optional<metrics::Row> row;
    for (const metrics::Row &found : metrics::aggregate(c, q))
      if (found.id == scope.entity_id)
        row = found;
    out.push_back(value_of(row));
  }
  return out;
}

// Values of at least 100 in magnitude, and whole numbers, get two decimals; others get four
// significant digits. So 1234.567 gives "1234.57", 5 gives "5.00" and 0.123456 gives "0.1235".
std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 100 || v == std::floor(v) ? "%.2f" : "%.4g", v);
  return buf;
}

std::string message_of(const sw::Reminder &r, const sw::ReminderScope &scope, double value) {
  std::string quota = r.quota;
  for (char &ch : quota)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string unit = r.quota == "cost" ? " " + scope.currency : "";
  std::string what = quota + " of " + scope.entity_kind + " " + std::to_string(scope.entity_id) +
                     " (campaign \"" + scope.campaign_name + "\") over the last " + r.days +
                     " day(s)";
  if (r.subtrahend == "last0")
    what += " is " + number_text(value) + unit;
  else
    what += " changed by " + number_text(value) + unit + " against " +
            (r.subtrahend == "last1" ? "1 day" : "7 days") + " earlier";
  // Any fcondition other than "lt" is worded as "above", matching how evaluate_reminders tests it.
  return what + ", " + (r.fcondition == "lt" ? "below " : "above ") + r.amount + " (reminder " +
         std::to_string(r.id) + ")";
}

} // namespace

std::optional<double> reminder_value(store::Connection &c, const sw::Reminder &r,
                                     const sw::ReminderScope &scope, std::int64_t now_ms) {
  // stoll throws on a non-numeric days value. evaluate_reminders catches it and marks the reminder
  // as not holding.
  const std::int64_t days = std::stoll(r.days);
  const std::int64_t today = sim::zone_or_utc(scope.timezone).local(now_ms).day;
  // "last0" includes today, however far it has run: days = 3 and today = 100 read 98..100.
  if (r.subtrahend == "last0")
    return figures(c, r, scope, {{today - days + 1, today}}).front();
  // Completed days on both sides, so that a part of today is never set against a whole day.
  const std::int64_t shift = r.subtrahend == "last1" ? 1 : 7;
  const std::int64_t end = today - 1;
  // With days = 3 and today = 100, "last1" sets 97..99 against 96..98, and the 7-day shift sets
  // 97..99 against 90..92.
  const auto both =
      figures(c, r, scope, {{end - days + 1, end}, {end - shift - days + 1, end - shift}});
  if (!both[0] || !both[1])
    return std::nullopt;
  // The result is the current period minus the earlier one; it is empty if either side has no
  // value.
  return *both[0] - *both[1];
}

ReminderReport evaluate_reminders(store::Database &db, std::int64_t now_ms) {
  ReminderReport report;
  // The hour index is counted from the epoch, so claiming it limits each reminder to one
  // evaluation per hour.
  const std::int64_t hour = now_ms / alerts::kHourMs;
  struct Verdict {
    sw::Reminder reminder;
    std::optional<sw::ReminderScope> scope;
    std::optional<double> value;
    bool holds = false;
  };
  std::vector<Verdict> verdicts;
  // The figures first, in one read and outside any write.
  db.read([&](store::Connection &c) {
    const store::ReadSnapshot snapshot(c);
    for (sw::Reminder &r : sw::all_reminders(c)) {
      Verdict v{std::move(r)};
      try {
        v.scope = sw::reminder_scope(c, v.reminder);
        if (v.scope)
          v.value = reminder_value(c, v.reminder, *v.scope, now_ms);
        // stod throws on a non-numeric amount, which lands in the catch below.
        const double amount = std::stod(v.reminder.amount);
        // Any fcondition other than "lt" is tested as "gt".
        v.holds = v.value && alerts::holds(v.reminder.fcondition == "lt" ? "lt" : "gt", *v.value,
                                           amount);
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[reminders] reminder %lld: %s\n",
                     static_cast<long long>(v.reminder.id), e.what());
        // After a failure the value is cleared, so the write pass can neither raise a task nor
        // keep the reminder marked as holding.
        v.value.reset();
        v.holds = false;
      }
      verdicts.push_back(std::move(v));
    }
  });
  report.reminders = static_cast<int>(verdicts.size());
  db.write([&](store::Connection &c) {
    for (const Verdict &v : verdicts) {
      const sw::Reminder &r = v.reminder;
      if (!sw::claim_reminder_hour(c, r.id, hour))
        continue; // evaluated this hour already, or deleted meanwhile
      ++report.evaluated;
      // The holding flag is read again inside the write, since it may have changed after the read
      // pass.
      const auto fresh = sw::find_reminder(c, r.enterprise_id, r.id);
      const bool held = fresh && fresh->holding;
      // holds is only true when a scope and a value were found, so the dereferences below are
      // backed.
      if (v.holds && !held) {
        sa::Task t;
        t.enterprise_id = r.enterprise_id;
        t.account_id = r.account_id;
        t.reminder_id = r.id;
        t.rule_hour = hour;
        t.severity = "warning";
        t.message = message_of(r, *v.scope, *v.value);
        t.entity_kind = v.scope->entity_kind;
        t.entity_id = std::to_string(v.scope->entity_id);
        t.metric = r.quota;
        t.metric_value = *v.value;
        t.threshold = std::stod(r.amount);
        t.created_at = now_ms;
        t.id = sa::insert_task(c, t);
        report.raised.push_back(t);
      }
      // The flag is written only when it changes. Clearing it once the condition stops holding
      // lets a later return raise a new task.
      if (v.holds != held)
        sw::set_reminder_holding(c, r.id, v.holds);
    }
  });
  return report;
}

} // namespace talvex::api::warnings
