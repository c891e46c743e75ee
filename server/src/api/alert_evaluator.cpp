/*
 * Runs the hourly alert pass. It reads the enabled rules and sums each watched account's daily
 * metric rows per (account, window). It then compares each rule's figure with its threshold and
 * records the result under a per-(rule, hour) claim in one write. Figures are computed in a read
 * before that write, and rules edited in between are skipped. A task is raised only when a rule
 * goes from not holding to holding; reminder tasks are added, and all raised tasks are notified
 * after commit. A registered scheduler job runs the pass and reports counts with wall and thread
 * CPU time.
 */
#include "api/alert_evaluator.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>

#include "api/warning_reminders.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"
#include "store/sim_clock.hpp"
#include "store/read_snapshot.hpp"

namespace talvex::api::alerts {
namespace sa = store::alerts;
namespace metrics = store::metrics;

namespace {

// Unknown metric keys fall back to "Figure" rather than failing, so message_of always has a label.
const char *label_of(const std::string &metric) {
  static const std::map<std::string, const char *> labels = {
      {"spend", "Spend"},   {"sales", "Sales"}, {"orders", "Orders"},
      {"clicks", "Clicks"}, {"impressions", "Impressions"}, {"acos", "ACOS"},
      {"roas", "ROAS"},     {"ctr", "CTR"},     {"cpc", "CPC"},
      {"cvr", "Conversion rate"}};
  auto it = labels.find(metric);
  return it == labels.end() ? "Figure" : it->second;
}

// Any operator other than the four listed, "eq" included, reads as "equal to", matching holds,
// which treats every other op as equality.
const char *op_text(const std::string &op) {
  if (op == "gt")
    return "above";
  if (op == "gte")
    return "at or above";
  if (op == "lt")
    return "below";
  if (op == "lte")
    return "at or below";
  return "equal to";
}

std::string number_text(double v) {
  char buf[64];
  // "%.4g" keeps four significant digits for small ratios, e.g. 0.123456 gives "0.1235".
  std::snprintf(buf, sizeof buf, "%.4g", v);
  // Values of 1000 or more and whole numbers are rewritten with two decimals, e.g. 1234.5 gives
  // "1234.50" rather than "1235", and 3 gives "3.00".
  if (std::fabs(v) >= 1000 || v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string message_of(const sa::Rule &r, double value, const std::string &currency) {
  // Only spend, sales and cpc get the account currency after the number; counts and ratios are
  // shown bare.
  const bool money = r.metric == "spend" || r.metric == "sales" || r.metric == "cpc";
  // The day count is window_hours / 24, e.g. 168 gives "7 day(s)".
  return std::string(label_of(r.metric)) + " over the last " + std::to_string(r.window_hours / 24) +
         " day(s) is " + number_text(value) + (money ? " " + currency : "") + ", " +
         op_text(r.op) + " " + number_text(r.threshold) + " (rule \"" + r.name + "\")";
}

// Figures of each (account, window) the rules watch: the account's last windowHours ÷ 24 local
// days, today so far included. One read of every watched account's days per enterprise, summed
// per window here, instead of one aggregation per account and window.
struct Figures {
  Json figures;
  std::string currency;
};
// Keyed by (account_id, window_hours), so rules sharing an account and window share one entry.
// Every rule's enterprise and account is registered below, so every rule finds its entry.
std::map<std::pair<std::int64_t, int>, Figures> rule_figures(store::Connection &c,
                                                             const std::vector<sa::Rule> &rules,
                                                             std::int64_t now_ms) {
  struct Watched {
    std::int64_t today = 0;
    // The longest window in days over all of this account's rules; it sets how far back the single
    // query reaches.
    int longest = 1; // days
    std::string currency;
  };
  std::map<std::int64_t, std::map<std::int64_t, Watched>> by_enterprise;
  for (const sa::Rule &r : rules) {
    // operator[] creates entries on first sight, so each account appears once however many rules
    // watch it.
    Watched &w = by_enterprise[r.enterprise_id][r.account_id];
    w.longest = std::max(w.longest, r.window_hours / 24);
  }
  std::map<std::pair<std::int64_t, int>, Figures> out;
  for (auto &[enterprise, accounts] : by_enterprise) {
    metrics::Query q;
    q.enterprise_id = enterprise;
    q.window = 2; // 14-day attribution
    q.level = metrics::Level::Account;
    q.by_day = true;
    std::int64_t from = 0, to = 0;
    for (auto &[account, w] : accounts) {
      const auto clock = sa::account_clock(c, account);
      w.currency = clock ? clock->currency : "";
      // The account's local day number at now_ms in its own zone, or in UTC when no clock is
      // stored, so accounts in different zones can have different todays.
      w.today = sim::zone_or_utc(clock ? clock->timezone : "UTC").local(now_ms).day;
      // E.g. today = 100 and longest = 7 give first = 94: seven days, today included.
      const std::int64_t first = w.today - w.longest + 1;
      // While account_ids is still empty, from and to take this account's bounds, and later
      // accounts widen them with min and max. This check must run before the push_back below.
      from = q.account_ids.empty() ? first : std::min(from, first);
      to = q.account_ids.empty() ? w.today : std::max(to, w.today);
      q.account_ids.push_back(account);
    }
    q.from = sim::format_day(from);
    q.to = sim::format_day(to);
    std::map<std::int64_t, std::vector<metrics::Row>> days;
    // One aggregate call per enterprise covers all its watched accounts; the rows are then
    // bucketed by account.
    for (metrics::Row &r : metrics::aggregate(c, q))
      days[r.account_id].push_back(std::move(r));
    for (const sa::Rule &r : rules) {
      // Skips other enterprises' rules and (account, window) pairs already summed, so each pair is
      // computed once.
      if (r.enterprise_id != enterprise || out.count({r.account_id, r.window_hours}))
        continue;
      const Watched &w = accounts.at(r.account_id);
      // E.g. window_hours 168 with today = 100 keeps days 94 to 100 of the account's rows.
      const std::string first = sim::format_day(w.today - (r.window_hours / 24 - 1));
      const std::string last = sim::format_day(w.today);
      std::vector<metrics::Row> in_window;
      for (const metrics::Row &d : days[r.account_id])
        if (d.day >= first && d.day <= last)
          in_window.push_back(d);
      // An empty window gets a default Row, and its sales and orders are then set to 0, so an
      // empty window reports zero rather than no value.
      metrics::Row total = in_window.empty() ? metrics::Row{} : metrics::sum(in_window);
      if (in_window.empty()) // no facts: nothing was spent or sold
        total.sales = total.orders = 0;
      out[{r.account_id, r.window_hours}] = {metrics::to_json(total), w.currency};
    }
  }
  return out;
}

} // namespace

// Reads a numeric field named by the metric; a missing or non-numeric field yields nothing.
std::optional<double> metric_value(const std::string &metric, const Json &f) {
  auto num = [&](const char *key) -> std::optional<double> {
    if (f.contains(key) && f[key].is_number())
      return f[key].get<double>();
    return std::nullopt;
  };
  if (metric == "cvr") {
    auto orders = num("orders");
    auto clicks = num("clicks");
    if (!orders || !clicks || *clicks <= 0)
      return std::nullopt;
    // cvr is derived, e.g. 6 orders over 200 clicks gives 0.03. It yields nothing when either
    // field is missing or clicks ≤ 0.
    return *orders / *clicks;
  }
  return num(metric.c_str());
}

bool holds(const std::string &op, double value, double threshold) {
  // The tolerance scales with large thresholds: 1e-9 up to a threshold of 1, else 1e-9 ×
  // |threshold|, e.g. threshold 500 gives 5e-7. Strict ops must clear the threshold by more than
  // eps; inclusive ops accept values within eps of it.
  const double eps = 1e-9 * std::max(1.0, std::fabs(threshold));
  if (op == "gt")
    return value > threshold + eps;
  if (op == "gte")
    return value >= threshold - eps;
  if (op == "lt")
    return value < threshold - eps;
  if (op == "lte")
    return value <= threshold + eps;
  return std::fabs(value - threshold) <= eps;
}

void notify_tasks(Env env, const std::vector<sa::Task> &tasks) {
  // Returns without writing any notified mark, so these tasks stay unnotified.
  if (!env.notifier || tasks.empty())
    return;
  // Readers once per enterprise, the notified marks in one write at the end: a task whose mark
  // a stop cut off is found notified at start-up, never sent twice.
  std::map<std::int64_t, std::vector<std::int64_t>> readers;
  // Readers are looked up once per enterprise, however many tasks it has.
  env.db.read([&](store::Connection &c) {
    for (const sa::Task &t : tasks)
      if (!readers.count(t.enterprise_id))
        readers[t.enterprise_id] = sa::alert_readers(c, t.enterprise_id);
  });
  for (const sa::Task &task : tasks) {
    sim::NotificationInput n;
    n.title = "Alert: " + task.message;
    n.body = task.message;
    n.type = "ads.alert";
    // info gives an empty severity, critical stays critical, and any other level becomes warning.
    n.severity =
        task.severity == "info" ? "" : task.severity == "critical" ? "critical" : "warning";
    n.data = {{"link", "/warnings"},
              {"accountId", std::to_string(task.account_id)},
              {"ruleId", task.rule_id ? Json(std::to_string(*task.rule_id)) : Json(nullptr)},
              {"taskId", std::to_string(task.id)}};
    if (task.reminder_id)
      n.data["reminderId"] = std::to_string(*task.reminder_id);
    for (std::int64_t user : readers[task.enterprise_id]) {
      // A failure for one user is logged and skipped; the other readers are still notified and the
      // task is still marked below.
      try {
        env.notifier->notify_user(task.enterprise_id, user, n);
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[alerts] could not notify user %lld: %s\n",
                     static_cast<long long>(user), e.what());
      }
    }
  }
  env.db.write([&](store::Connection &c) {
    for (const sa::Task &task : tasks)
      sa::mark_notified(c, task.id);
  });
}

// Returns counts: rules read, rules evaluated this pass, and tasks raised (alert and reminder
// tasks together).
PassReport run_pass(Env env) {
  PassReport report;
  const std::int64_t now = env.clock.now_ms();
  // The hour index since the epoch; with the rule id it keys the claim, so a second run in the
  // same hour records nothing.
  const std::int64_t hour = now / kHourMs;
  const auto rules = env.db.read([](store::Connection &c) { return sa::enabled_rules(c); });
  report.rules = static_cast<int>(rules.size());
  // The figures first, in one read and outside any write: the write lock is then held only for
  // the short recording below, not while every account's facts are summed.
  struct Verdict {
    std::optional<double> value;
    bool holds = false;
    std::string currency;
  };
  std::vector<Verdict> verdicts(rules.size());
  env.db.read([&](store::Connection &c) {
    // The snapshot object lives for the whole read, spanning rule_figures and the verdict loop.
    const store::ReadSnapshot snapshot(c);
    const auto figures = rule_figures(c, rules, now);
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const sa::Rule &rule = rules[i];
      const Figures &f = figures.at({rule.account_id, rule.window_hours});
      Verdict &v = verdicts[i];
      v.value = metric_value(rule.metric, f.figures);
      // A rule whose figure has no value never holds.
      v.holds = v.value && holds(rule.op, *v.value, rule.threshold);
      v.currency = f.currency;
    }
  });
  std::vector<sa::Task> raised;
  env.db.write([&](store::Connection &c) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const sa::Rule &rule = rules[i];
      const Verdict &v = verdicts[i];
      // A rule edited or disabled since the figures were read waits for the next hour.
      const auto fresh = sa::find_rule(c, rule.enterprise_id, rule.id);
      if (!fresh || !fresh->enabled || fresh->updated_at != rule.updated_at)
        continue;
      if (!sa::claim_evaluation(c, rule.id, hour, v.value, v.holds))
        continue; // this hour was evaluated already
      // Incremented only after a successful claim, so evaluated counts only the rules this pass
      // recorded.
      ++report.evaluated;
      // Raises only on the transition: a rule that keeps holding raises nothing more until it
      // stops holding and holds again.
      if (v.holds && !fresh->holding) {
        sa::Task t;
        t.enterprise_id = rule.enterprise_id;
        t.account_id = rule.account_id;
        t.rule_id = rule.id;
        t.rule_hour = hour;
        t.severity = rule.level;
        t.message = message_of(rule, *v.value, v.currency);
        t.entity_kind = "account";
        t.entity_id = std::to_string(rule.account_id);
        t.metric = rule.metric;
        t.metric_value = *v.value;
        t.threshold = rule.threshold;
        t.created_at = now;
        // The id is set before t is copied into raised, so the notification carries its taskId.
        t.id = sa::insert_task(c, t);
        raised.push_back(t);
      }
      // Holding is updated in both directions; clearing it lets the rule raise again the next time
      // it holds.
      if (v.holds != fresh->holding)
        sa::set_holding(c, rule.id, v.holds);
    }
  });
  // Reminder rules are evaluated with the alerts and raise tasks the same way.
  warnings::ReminderReport reminders = warnings::evaluate_reminders(env.db, now);
  report.reminders = reminders.reminders;
  report.reminders_evaluated = reminders.evaluated;
  for (sa::Task &t : reminders.raised)
    raised.push_back(std::move(t));
  // Notifications go out after the tasks committed.
  notify_tasks(env, raised);
  report.raised = static_cast<int>(raised.size());
  return report;
}

// Tasks that already have a notification are only marked notified; only the rest are sent. Returns
// how many were sent.
int send_missing_notifications(Env env) {
  const auto tasks = env.db.read([](store::Connection &c) { return sa::unnotified_tasks(c); });
  std::vector<sa::Task> missing;
  std::vector<std::int64_t> sent_before;
  env.db.read([&](store::Connection &c) {
    for (const sa::Task &t : tasks) {
      if (sa::notification_exists(c, t.enterprise_id, t.id))
        sent_before.push_back(t.id);
      else
        missing.push_back(t);
    }
  });
  if (!sent_before.empty())
    env.db.write([&](store::Connection &c) {
      for (std::int64_t id : sent_before)
        sa::mark_notified(c, id);
    });
  notify_tasks(env, missing);
  return static_cast<int>(missing.size());
}

namespace {
// CPU time of the calling thread, in ms: a pass's own work, apart from waits and other load.
double thread_cpu_ms() {
  timespec t{};
  // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time; seconds and nanoseconds are joined
  // as milliseconds.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Registers the handler for kPassJob. It times the pass by wall clock and thread CPU and returns
// the report as the job result.
const sim::JobHandlerRegistrar pass_job(kPassJob, [](sim::JobContext &job) {
  const auto started = std::chrono::steady_clock::now();
  const double cpu_started = thread_cpu_ms();
  const PassReport r = run_pass({job.db, job.clock, job.links.notifier});
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const double cpu_ms = thread_cpu_ms() - cpu_started;
  // Stores job.now through save_clock once the pass has finished.
  store::save_clock(job.db, job.now);
  return sim::JobResult::done(Json{{"rules", r.rules},
                                   {"reminders", r.reminders},
                                   {"remindersEvaluated", r.reminders_evaluated},
                                   {"evaluated", r.evaluated},
                                   {"raised", r.raised},
                                   {"ms", ms},
                                   {"cpuMs", cpu_ms}});
});
} // namespace

} // namespace talvex::api::alerts
