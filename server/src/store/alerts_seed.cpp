/*
 * Seeds demo alert data for one enterprise: for each active account it inserts the six rules of
 * kRules and 32 inbox tasks built by cycling indexes through the rule, status and severity tables,
 * then spreads `extra_rules` more rules over the accounts. Every rule is stamped as written 900
 * hours before `sim_now`. Nothing is written and 0 is returned when the enterprise already has any
 * alert rule.
 */
#include "store/alerts_seed.hpp"

#include <array>
#include <vector>

#include "store/alerts.hpp"

namespace talvex::store::alerts {
namespace {

struct RuleSeed {
  const char *name, *metric, *op;
  double threshold;
  int window_hours;
  const char *level;
  bool enabled;
};

// The sixth entry is the only disabled one; tasks and extra rules pick with `i % 5`, so they only
// ever use the first five, enabled entries.
constexpr std::array<RuleSeed, 6> kRules = {{
    {"Spend over 7 days above budget line", "spend", "gt", 5000, 168, "warning", true},
    {"ACOS above 35 % (14 days)", "acos", "gt", 0.35, 336, "critical", true},
    {"CTR below 0.2 % today", "ctr", "lt", 0.002, 24, "warning", true},
    {"Orders under 5 a week", "orders", "lt", 5, 168, "info", true},
    {"CPC above 2.50 (30 days)", "cpc", "gte", 2.5, 720, "warning", true},
    {"ROAS below 1 (paused check)", "roas", "lt", 1, 168, "critical", false},
}};

// Status follows `i % 4` and severity `(i / 4) % 4`, so tasks 0 to 15 cover each status and
// severity pair once, and tasks 16 to 31 cover them again.
constexpr std::array<const char *, 4> kStatuses = {"open", "acknowledged", "resolved", "ignored"};
constexpr std::array<const char *, 4> kSeverities = {"critical", "high", "warning", "info"};

std::vector<std::int64_t> active_accounts(Connection &c, std::int64_t enterprise_id) {
  std::vector<std::int64_t> out;
  auto s = c.query("SELECT id FROM ads_accounts WHERE enterprise_id = ? AND is_active = 1 "
                   "ORDER BY id",
                   enterprise_id);
  while (s.step())
    out.push_back(s.int64(0));
  return out;
}

// At most the eight lowest campaign ids; campaign tasks cycle over these.
std::vector<std::int64_t> campaigns_of(Connection &c, std::int64_t account_id) {
  std::vector<std::int64_t> out;
  auto s = c.query("SELECT id FROM ads_campaigns WHERE account_id = ? ORDER BY id LIMIT 8",
                   account_id);
  while (s.step())
    out.push_back(s.int64(0));
  return out;
}

} // namespace

int seed_demo(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now, int extra_rules) {
  // Any existing rule marks the enterprise as seeded, which makes a repeated call a no-op.
  if (c.scalar_int("SELECT 1 FROM alert_rules WHERE enterprise_id = ? LIMIT 1", enterprise_id))
    return 0;
  // Times are simulated milliseconds: 3,600,000 per hour.
  constexpr std::int64_t kHour = 3600 * 1000;
  const auto accounts = active_accounts(c, enterprise_id);
  int n = 0;
  for (std::int64_t account : accounts) {
    std::vector<std::int64_t> rule_ids;
    for (const RuleSeed &s : kRules) {
      Rule r;
      r.enterprise_id = enterprise_id;
      r.account_id = account;
      r.name = s.name;
      r.metric = s.metric;
      r.op = s.op;
      r.threshold = s.threshold;
      r.window_hours = s.window_hours;
      r.level = s.level;
      r.enabled = s.enabled;
      // Demo rules have been firing for a while: their tasks are in the inbox already, so the
      // first evaluation does not raise them again.
      r.holding = s.enabled;
      // rule_ids keeps kRules order, so rule_ids[i % 5] below is the rule built from kRules[i %
      // 5].
      rule_ids.push_back(insert_rule(c, r, sim_now - 900 * kHour));
      ++n;
    }
    const auto campaigns = campaigns_of(c, account);
    for (int i = 0; i < 32; ++i) {
      const RuleSeed &s = kRules[i % 5];
      Task t;
      t.enterprise_id = enterprise_id;
      t.account_id = account;
      t.status = kStatuses[i % 4];
      t.severity = kSeverities[(i / 4) % 4];
      // Spreads tasks back in time: task 0 is 2 hours old, task 31 is 31 * 7 + 2 = 219 hours old.
      t.created_at = sim_now - (i * 7 + 2) * kHour;
      t.notified = true;
      t.metric = s.metric;
      t.threshold = s.threshold;
      // Puts the value past the threshold on the side the comparison tests: "gt" and "gte" give
      // 1.25 times (spend 5000 gives 6250), "lt" gives 0.6 times (ctr 0.002 gives 0.0012).
      t.metric_value = s.threshold * (s.op[0] == 'g' ? 1.25 : 0.6);
      // Tasks 2, 5, 8 and so on are campaign tasks when the account has campaigns; tasks 4, 9, 14
      // and so on carry no rule and get the generic pacing message.
      const bool campaign_task = i % 3 == 2 && !campaigns.empty();
      const bool linked = i % 5 != 4;
      if (linked) {
        t.rule_id = rule_ids[i % 5];
        // The hour index of the task's creation, the same unit as the hour claimed per rule
        // evaluation.
        t.rule_hour = t.created_at / kHour;
      }
      if (campaign_task) {
        t.entity_kind = "campaign";
        t.entity_id = std::to_string(campaigns[i % campaigns.size()]);
        t.message = std::string("Campaign ") + t.entity_id + ": " + s.name;
      } else {
        t.entity_kind = "account";
        t.entity_id = std::to_string(account);
        t.message = linked ? std::string(s.name)
                           : std::string("Budget pacing review requested for this account");
      }
      insert_task(c, t);
    }
  }
  // The empty-accounts check also keeps the modulo below from dividing by zero. Accounts are taken
  // in turn: with 3 accounts, extra rule 4 goes to accounts[0] and is named "... #4".
  for (int i = 0; i < extra_rules && !accounts.empty(); ++i) {
    const RuleSeed &s = kRules[i % 5];
    Rule r;
    r.enterprise_id = enterprise_id;
    r.account_id = accounts[i % accounts.size()];
    r.name = std::string(s.name) + " #" + std::to_string(i + 1);
    r.metric = s.metric;
    r.op = s.op;
    r.threshold = s.threshold;
    r.window_hours = s.window_hours;
    r.level = s.level;
    // Like the demo rules, these have been evaluated for 900 hours: a crossing they show now
    // was raised long ago, and the first pass records steady state, not a flood of new tasks.
    r.holding = true;
    insert_rule(c, r, sim_now - 900 * kHour);
    ++n;
  }
  return n;
}

} // namespace talvex::store::alerts
