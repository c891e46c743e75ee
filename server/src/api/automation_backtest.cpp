/*
 * Answers the two backtest routes by rebuilding, for each past hourly run, the candidate objects,
 * their lookback figures and the guard state, then calling plan_run and recording its changes and
 * blocked objects under the run's local day. The object states are first rolled back to the start
 * of the range by undoing every later applied change. The runs are then walked in time order:
 * before each run, other sources' changes up to that hour are applied, and after it the plan's own
 * changes are applied. Figures are loaded lazily, one day at a time, and dropped once the window
 * has passed them. Money is summed in hundredths and converted by money() only for the output.
 */
#include "api/automation_backtest.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include "api/automation_engine.hpp"
#include "http/services.hpp"
#include "sim/time.hpp"
#include "store/ads_store.hpp"
#include "store/automation_rules.hpp"

namespace talvex::automation {

namespace ar = store::automation;
using store::ads::money;

namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

struct ObjectState {
  std::string state;
  std::optional<std::int64_t> bid;
};

// Rounds a currency amount to hundredths: 0.75 gives 75. A non-number, such as null, gives
// nullopt, and put then leaves the bid unchanged.
std::optional<std::int64_t> hundredths(const Json &v) {
  if (!v.is_number())
    return std::nullopt;
  return std::llround(v.get<double>() * 100);
}

// Puts a logged value set (business fields: state, bid in currency units) on an object.
void put(ObjectState &s, const Json &fields) {
  if (!fields.is_object())
    return;
  if (auto it = fields.find("state"); it != fields.end() && it->is_string())
    s.state = it->get<std::string>();
  if (auto it = fields.find("bid"); it != fields.end())
    if (auto b = hundredths(*it))
      s.bid = b;
}

// Only confirmed executions and reconciliations that matched count as having changed the object.
// Only these are rolled back and replayed.
bool applied(const ar::Execution &e) {
  return e.status == "confirmed" || e.status == "reconciled_match";
}
// Skipped executions and reconciliations that differed still start a cooldown, although they are
// not replayed as changes.
bool counts_for_cooldown(const ar::Execution &e) {
  return applied(e) || e.status == "skipped" || e.status == "reconciled_different";
}

struct Event {
  std::int64_t at;
  std::int64_t id;
  Json before, after;
};

struct DayResult {
  std::unordered_set<std::int64_t> checked, matched;
  // A later block reason overwrites an earlier one, so each object is counted once per day, under
  // its last reason.
  std::map<std::int64_t, std::string> blocked; // last reason of each blocked object
  Json changes = Json::array();
  std::int64_t spend = 0, sales = 0, orders = 0; // projected, hundredths
};

} // namespace

Json backtest(store::Connection &c, const BacktestInput &in) {
  const Definition &d = in.definition;
  const std::string &kind = d.scope_kind;
  const auto account = ar::account_of(c, in.company_id, in.account_id);
  // The account must belong to the company; otherwise the answer is 404.
  if (!account)
    throw http::ApiError(404, "not_found", "account not found");
  const sim::TimeZone &zone = sim::zone_or_utc(account->timezone);
  const std::int64_t step = money_step(account->currency);
  const std::int64_t today = zone.local(in.now_ms).day;
  // The range is the `days` whole local days before today; today is excluded. For example, today =
  // day 100 with days = 7 gives days 93 to 99.
  const std::int64_t first = today - in.days, last = today - 1;

  // The UTC hours whose local day lies in the range: the runs to replay.
  std::vector<std::int64_t> runs;
  // The scan starts 26 hours before the UTC midnight of the first day and ends two days after
  // today. This span is wider than any zone offset, and the hours found are in ascending order, so
  // runs.front() is the earliest run.
  for (std::int64_t t = (first * kDayMs / kHourMs - 26) * kHourMs; t < (today + 2) * kDayMs;
       t += kHourMs) {
    const std::int64_t day = zone.local(t).day;
    if (day >= first && day <= last)
      runs.push_back(t);
  }
  if (runs.empty())
    return {{"days", Json::array()}, {"totals", Json::object()}};
  const std::int64_t start = runs.front();

  // Today's objects, rolled back to the range's start.
  std::vector<ar::Candidate> objects = ar::objects(c, in.account_id, kind, d.campaign_ids, true);
  std::unordered_map<std::int64_t, ObjectState> state;
  std::set<std::int64_t> products; // objects of Sponsored Products campaigns
  for (const ar::Candidate &o : objects) {
    // Each object's state starts at its current value; the reverse walk below takes it back to the
    // start of the range.
    state[o.id] = {o.state, o.bid};
    if (o.sponsored_products)
      products.insert(o.id);
  }

  const std::vector<ar::Execution> history = ar::executions_before(c, in.account_id, kind, in.now_ms);
  // A draft has rule_id 0, so `own` is false for every execution and all of the history counts as
  // others'.
  const auto own = [&](const ar::Execution &e) { return in.rule_id && e.rule_id == in.rule_id; };
  std::vector<Event> changes_since; // every change at or after the start, oldest first
  for (const ar::Execution &e : history)
    if (e.performed_at >= start && applied(e))
      changes_since.push_back({e.performed_at, std::stoll(e.object_id), e.before, e.patch});
  for (const ar::LoggedChange &l : ar::other_changes_since(c, in.company_id, in.account_id, kind, start))
    changes_since.push_back({l.at, l.entity_id, l.before, l.after});
  // stable_sort keeps executions ahead of logged changes that have the same timestamp, because the
  // executions were added first.
  std::stable_sort(changes_since.begin(), changes_since.end(),
                   [](const Event &a, const Event &b) { return a.at < b.at; });
  // Applying each `before` from newest to oldest leaves the value every object had at the start.
  // For example, a bid changed from 1.00 to 1.20 and then from 1.20 to 1.50 ends at 1.00.
  for (auto it = changes_since.rbegin(); it != changes_since.rend(); ++it)
    if (auto s = state.find(it->id); s != state.end())
      put(s->second, it->before);

  // What happens meanwhile without this rule: others' changes, replayed at their times.
  std::vector<Event> replay;
  // The rule's own executions are left out of the replay because the simulation makes its own
  // changes in their place.
  for (const ar::Execution &e : history)
    if (e.performed_at >= start && applied(e) && !own(e))
      replay.push_back({e.performed_at, std::stoll(e.object_id), nullptr, e.patch});
  for (const ar::LoggedChange &l : ar::other_changes_since(c, in.company_id, in.account_id, kind, start))
    replay.push_back({l.at, l.entity_id, nullptr, l.after});
  std::stable_sort(replay.begin(), replay.end(),
                   [](const Event &a, const Event &b) { return a.at < b.at; });

  // Guard history that stays real: others' executions, and the rule's own before the range.
  std::vector<const ar::Execution *> guard_history;
  // The rule's real executions from before the range still feed the cooldown and unresolved
  // checks. Its executions inside the range are stood in for by simulated_changes.
  for (const ar::Execution &e : history)
    if (!own(e) || e.performed_at < start)
      guard_history.push_back(&e);
  // Keyed by the object id as a string, the same form as Execution::object_id and the GuardState
  // keys.
  std::map<std::string, std::int64_t> simulated_changes; // object → last simulated change

  // Facts per day, kept for the window and the projection.
  std::map<std::int64_t, std::unordered_map<std::int64_t, ar::Figures>> day_figures;
  auto figures_of = [&](std::int64_t day) -> const std::unordered_map<std::int64_t, ar::Figures> & {
    auto it = day_figures.find(day);
    if (it == day_figures.end()) {
      const std::string text = sim::format_day(day);
      it = day_figures.emplace(day, ar::figures(c, in.company_id, in.account_id, kind, text, text)).first;
    }
    return it->second;
  };
  std::unordered_map<std::int64_t, ar::Figures> window;
  std::int64_t window_day = first;
  // Seeds the window with the period_days days before the first day: a period of 7 with first = 93
  // sums days 86 to 92.
  for (std::int64_t day = first - d.period_days; day < first; ++day)
    for (const auto &[id, f] : figures_of(day))
      window[id] += f;

  std::map<std::int64_t, DayResult> days;
  std::vector<const ar::Candidate *> candidates;
  candidates.reserve(objects.size());
  std::map<std::int64_t, std::string> touched; // objects the simulation changed: pause or bid
  std::size_t next_event = 0;
  for (const std::int64_t t : runs) {
    const std::int64_t day = zone.local(t).day;
    // Each step adds window_day and removes window_day - period_days, so a run on local day D sees
    // days D-period to D-1, its completed lookback. The cached day one older than the removed one
    // has already left the window and is erased.
    for (; window_day < day; ++window_day) { // slide the window one day on
      for (const auto &[id, f] : figures_of(window_day))
        window[id] += f;
      for (const auto &[id, f] : figures_of(window_day - d.period_days))
        window[id] -= f;
      day_figures.erase(window_day - d.period_days - 1);
    }
    // Other sources' changes that happened strictly before this run's hour take effect before the
    // run is planned.
    for (; next_event < replay.size() && replay[next_event].at < t; ++next_event)
      if (auto s = state.find(replay[next_event].id); s != state.end())
        put(s->second, replay[next_event].after);

    // The objects are updated in place (a window entry, once there, stays), not copied per run.
    candidates.clear();
    for (ar::Candidate &o : objects) {
      const ObjectState &s = state[o.id];
      // Paused objects, including those the simulation paused earlier, are not candidates.
      if (s.state != "enabled")
        continue;
      o.bid = s.bid;
      if (auto f = window.find(o.id); f != window.end())
        o.set_figures(f->second);
      candidates.push_back(&o);
    }
    GuardState guards;
    // Cooldown hours may be fractional: 1.5 hours gives 5,400,000 ms.
    const auto cooldown_ms = static_cast<std::int64_t>(d.guards.cooldown_hours * kHourMs);
    for (const ar::Execution *e : guard_history) {
      if (e->performed_at >= t)
        break;
      // An execution is unresolved at time t if it is still pending or unknown, or if it was
      // reconciled only after t. This matches what the live run would have seen at that hour.
      const bool open_then = e->status == "pending" || e->status == "unknown" ||
                             (e->reconciled_at && *e->reconciled_at > t);
      if (open_then)
        guards.unresolved.insert(e->object_id);
      if (counts_for_cooldown(*e) && t - e->performed_at < cooldown_ms)
        guards.last_change_at[e->object_id] = e->performed_at;
    }
    // A simulated change within the cooldown overrides a real one only if it is later.
    for (const auto &[id, at] : simulated_changes)
      if (t - at < cooldown_ms)
        guards.last_change_at[id] = std::max(guards.last_change_at[id], at);

    const Plan plan = plan_run(d, candidates, guards, t, step);
    DayResult &r = days[day];
    for (const ar::Candidate *x : candidates)
      r.checked.insert(x->id);
    for (const Hit &h : plan.changes) {
      r.matched.insert(h.id);
      r.changes.push_back({{"entityId", std::to_string(h.id)},
                           {"name", h.name},
                           {"at", store::iso8601(t)},
                           {"before", money(h.before)},
                           {"after", d.bid_action() ? money(h.after) : Json(nullptr)},
                           {"limited", h.limited}});
      ObjectState &s = state[h.id];
      // The plan's result is written into the simulated state, so later runs and the projection
      // see it. A new bid is stored, or the object is paused and so drops out of the candidates.
      if (d.bid_action())
        s.bid = h.after;
      else
        s.state = "paused";
      touched[h.id] = d.bid_action() ? "bid" : "pause";
      simulated_changes[std::to_string(h.id)] = t;
    }
    for (const Hit &h : plan.blocked) {
      r.matched.insert(h.id);
      r.blocked[h.id] = h.blocked;
      // A skipped bid also starts a cooldown, just as a skipped real execution counts for
      // cooldown.
      if (h.bid_skip)
        simulated_changes[std::to_string(h.id)] = t;
    }
    // Projection: what the objects touched so far really had that day, re-priced for bids.
    if (t == runs.back() || zone.local(t + kHourMs).day != day) {
      std::int64_t spend = 0, sales = 0, orders = 0;
      const auto &facts = figures_of(day);
      // Covers every object touched since the start of the range, not only those touched that day,
      // because `touched` keeps growing.
      for (const auto &[id, how] : touched) {
        auto f = facts.find(id);
        if (f == facts.end())
          continue;
        ar::Candidate x;
        x.sponsored_products = products.count(id) > 0;
        x.set_figures(f->second);
        // A bid change re-prices spend as clicks times the simulated bid: 40 clicks at 85
        // hundredths gives 3400, which is 34.00. A pause keeps the real spend. Sales and orders
        // are the real figures in both cases.
        spend += how == "bid" ? f->second.clicks * state[id].bid.value_or(0) : x.spend;
        sales += x.sales;
        orders += x.orders;
      }
      r.spend = spend;
      r.sales = sales;
      r.orders = orders;
    }
  }

  Json out_days = Json::array();
  std::int64_t total_spend = 0, total_sales = 0, total_orders = 0, total_changes = 0;
  std::map<std::string, int> total_blocked;
  for (auto &[day, r] : days) {
    Json blocked = Json::object();
    for (const auto &[id, reason] : r.blocked) {
      // Counts objects per reason: three objects blocked for the same reason give that reason a
      // count of 3, for the day and in the totals.
      blocked[reason] = blocked.value(reason, 0) + 1;
      ++total_blocked[reason];
    }
    total_spend += r.spend;
    total_sales += r.sales;
    total_orders += r.orders;
    total_changes += static_cast<std::int64_t>(r.changes.size());
    out_days.push_back({{"date", sim::format_day(day)},
                        {"checked", r.checked.size()},
                        {"matched", r.matched.size()},
                        {"changes", r.changes},
                        {"blocked", blocked},
                        {"projected",
                         {{"spend", money(r.spend)},
                          {"sales", money(r.sales)},
                          {"orders", r.orders},
                          {"estimate", d.bid_action()}}}});
  }
  // totals.objects is the number of distinct objects the simulation changed at least once over the
  // whole range.
  return {{"action", d.action},
          {"from", sim::format_day(first)},
          {"to", sim::format_day(last)},
          {"currency", account->currency},
          {"days", out_days},
          {"totals",
           {{"changes", total_changes},
            {"objects", touched.size()},
            {"blocked", total_blocked},
            {"projected",
             {{"spend", money(total_spend)},
              {"sales", money(total_sales)},
              {"orders", total_orders},
              {"estimate", d.bid_action()}}}}}};
}

namespace {

// Only an integer from 1 to 60 is accepted. A float such as 7.0 is not an integer in the JSON
// library and is refused.
int days_of(const Json &b) {
  const auto it = b.find("days");
  if (it == b.end() || !it->is_number_integer() || it->get<std::int64_t>() < 1 ||
      it->get<std::int64_t>() > 60)
    throw http::ApiError(400, "invalid_field", "days must be from 1 to 60", {{"field", "days"}});
  return static_cast<int>(it->get<std::int64_t>());
}

} // namespace

void backtest_routes(http::Router &r) {
  // For a saved rule: the rule must belong to the caller's organisation. Its stored definition is
  // read again under its name, and its id lets the backtest replace the rule's real executions
  // with simulated ones.
  r.post("/ads/automation-rules/{id}/backtest", {.scopes_any = {"ads:automation:act"}},
         [](http::Ctx &c) {
           const int days = days_of(c.body());
           const auto id = store::ads::parse_local_id(c.param("id"));
           return c.services.db.read([&](store::Connection &db) {
             const auto rule = id ? ar::find_rule(db, c.auth().org_id, *id) : std::nullopt;
             if (!rule)
               throw http::ApiError(404, "not_found", "rule not found");
             return backtest(db, {c.auth().org_id, rule->account_id, rule->id,
                                  read_definition(rule->name, rule->definition), days,
                                  c.services.clock.now_ms()});
           });
         });
  // For a draft: the full definition is checked with parse_definition, and rule_id 0 keeps every
  // real execution in the replay.
  r.post("/ads/automation-rules/backtest", {.scopes_any = {"ads:automation:act"}},
         [](http::Ctx &c) {
           const Json &b = c.body();
           const int days = days_of(b);
           const auto defn = b.find("definition");
           if (defn == b.end() || !defn->is_object())
             throw http::ApiError(400, "invalid_definition", "definition must be an object",
                                  {{"field", "definition"}});
           const Definition d = parse_definition(*defn);
           const auto text = b.value("accountId", "");
           const auto account = store::ads::parse_local_id(text);
           if (!account)
             throw http::ApiError(400, "invalid_field", "accountId must be an account id",
                                  {{"field", "accountId"}});
           return c.services.db.read([&](store::Connection &db) {
             // The account must belong to the caller's organisation, and every campaign in the
             // filter must belong to that account.
             if (!ar::account_of(db, c.auth().org_id, *account))
               throw http::ApiError(400, "invalid_definition", "the account is not one of yours",
                                    {{"field", "accountId"}});
             if (!d.campaign_ids.empty() && !ar::campaigns_of_account(db, *account, d.campaign_ids))
               throw http::ApiError(400, "invalid_definition", "a campaign is not one of the account's",
                                    {{"field", "scopeFilter.campaignId"}});
             return backtest(db, {c.auth().org_id, *account, 0, d, days, c.services.clock.now_ms()});
           });
         });
}

} // namespace talvex::automation
