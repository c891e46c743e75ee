#pragma once
// How a rule is evaluated and run. One planning function serves the preview, the hourly run and
// the backtest: it reads the candidates' figures and the guard state it is given and decides,
// without writing anything, which objects a run changes (in its order) and which it blocks.
// run_rule() then takes the plan through the change path when the rule is live.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/automation_definition.hpp"
#include "change/runner.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "store/automation_rules.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::automation {

// Smallest step of a bid in hundredths: 100 for currencies without minor units.
std::int64_t money_step(const std::string &currency);

// The completed local days a rule looks at: `period_days` days ending the day before `now`'s
// local day in the account's zone.
struct Window {
  std::string from, to;
};
Window window_for(std::int64_t now_ms, const std::string &timezone, int period_days);

// A figure as conditions see it; nothing when it cannot be computed (a ratio over 0).
std::optional<double> figure(const store::automation::Candidate &c, const std::string &metric);
bool matches(const Definition &d, const store::automation::Candidate &c);

struct GuardState {
  std::set<std::string> unresolved;                   // objects with an open outcome
  std::map<std::string, std::int64_t> last_change_at; // last rule change or skip per object
};

struct Hit {
  std::int64_t id = 0;
  std::string name;
  std::string platform_id;
  std::int64_t spend = 0;
  std::optional<std::int64_t> before, after; // bids in hundredths
  bool limited = false;
  std::string blocked;    // empty: changes; else the guard that blocked it
  bool bid_skip = false;  // blocked by the bid guard (a live run records it as skipped)
};

struct Plan {
  int checked = 0;
  int matched = 0;
  std::vector<Hit> changes; // in run order
  std::vector<Hit> blocked;
};

// The guards, in order: sample, unresolved outcome, cooldown, bid, run limit.
Plan plan_run(const Definition &d, const std::vector<store::automation::Candidate> &objects,
              const GuardState &guards, std::int64_t now_ms, std::int64_t step);
// The same over objects held elsewhere (the backtest keeps one copy across its runs).
Plan plan_run(const Definition &d, const std::vector<const store::automation::Candidate *> &objects,
              const GuardState &guards, std::int64_t now_ms, std::int64_t step);

// Candidates, guard state and plan of a rule as the database holds them now.
struct Evaluation {
  Definition definition;
  store::automation::AccountInfo account;
  Plan plan;
};
Evaluation evaluate(store::Connection &c, const store::automation::Rule &rule, std::int64_t now_ms);
// The answer of the preview: affectedCount, totalChecked, action, hits (at most 50).
Json evaluation_json(const Evaluation &e);

// One hourly run of a rule at `now_ms` (the hour it was due): simulation records only the run;
// live takes each change through the change path with an execution per object, logged on
// `clock`. Returns the run status.
std::string run_rule(store::Database &db, store::FaultControl &faults, const Clock &clock,
                     const store::automation::Rule &rule, std::int64_t now_ms);

// Settles an open execution from Amazon's state (read only), disables the rule and logs it.
store::automation::Execution reconcile_execution(store::Database &db, store::FaultControl &faults,
                                                 const store::automation::Execution &e,
                                                 const std::string &performed_by,
                                                 std::optional<std::int64_t> user_id,
                                                 std::int64_t now_ms);

// An automation_rule entry of the operation log.
void log_rule_change(store::Connection &c, const store::automation::Rule &before_rule,
                     const store::automation::Rule *after_rule, const std::string &action,
                     const std::string &performed_by, std::optional<std::int64_t> user_id,
                     std::int64_t now_ms, const Json &extra = Json::object());

inline constexpr const char *kHourlyJob = "automation.hourly";

} // namespace talvex::automation
