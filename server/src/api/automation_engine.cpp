/*
 * Decides which ads objects an automation rule would change and applies those changes through the
 * shared change runner. evaluate reads the stored definition, the account, the candidate objects
 * for a day window and the guard state. plan_run then filters the candidates by the rule's
 * conditions and its sample, unresolved, cooldown and bid guards, ranks the survivors by spend and
 * caps them at max_changes. run_rule records bid-guard skips and pushes each planned change
 * through change::Runner with per-kind EntityOps, keeping an execution row per object.
 * reconcile_execution settles an unknown change, compares the platform's copy with the execution
 * and disables the rule, and an hourly job advances facts before running every enabled rule.
 */
#include "api/automation_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "http/router.hpp"
#include "http/write_safety.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_facts.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"
#include "store/change_records.hpp"

namespace talvex::automation {

namespace ar = store::automation;
using store::ads::money;

namespace {

// Milliseconds per hour, used to turn cooldown_hours into a millisecond span.
constexpr std::int64_t kHourMs = 3600 * 1000;

// Maps the rule's scope kind to the platform's kind name; anything other than keyword or ad_group
// falls back to campaign.
const char *platform_kind(const std::string &kind) {
  return kind == "keyword" ? "keyword" : kind == "ad_group" ? "adGroup" : "campaign";
}

// The business view of a stored object used as before/after in logs; only keywords carry a bid,
// given in currency units through money.
Json business_of(const std::string &kind, const ar::ObjectRecord &r) {
  if (kind == "keyword")
    return {{"keywordText", r.name}, {"state", r.state}, {"bid", money(r.bid)}};
  if (kind == "ad_group")
    return {{"name", r.name}, {"state", r.state}};
  return {{"campaignName", r.name}, {"state", r.state}};
}

// Does Amazon's copy hold the requested patch (state and/or bid in hundredths)?
bool holds(const Json &data, const Json &patch) {
  // A patch without state passes this check, while a missing state in the data reads as empty and
  // so never matches a requested state.
  if (patch.contains("state") && data.value("state", "") != patch["state"].get<std::string>())
    return false;
  // The bid holds only if the platform's copy has a numeric bid equal to the patch's hundredths; a
  // missing or non-numeric bid counts as not held.
  if (patch.contains("bid") &&
      (!data.contains("bid") || !data["bid"].is_number() ||
       data["bid"].get<std::int64_t>() != patch["bid"].get<std::int64_t>()))
    return false;
  return true;
}

// Reports what the platform shows: the state always, and the bid in currency units only for
// keywords.
Json observed_of(const Json &data, const std::string &kind) {
  Json out = {{"state", data.value("state", "")}};
  if (kind == "keyword" && data.contains("bid") && data["bid"].is_number())
    out["bid"] = money(data["bid"].get<std::int64_t>());
  return out;
}

// A rule's attempted change as the log shows it: the object before, with the patch (API units)
// and the rule and execution that made it.
Json attempted(const Json &before, const Json &patch, const std::string &rule_id,
               const std::string &execution_id) {
  // A before that is not an object (null when the object was gone) starts from an empty object, so
  // the patch and ids can still be written.
  Json after = before.is_object() ? before : Json::object();
  for (auto it = patch.begin(); it != patch.end(); ++it)
    after[it.key()] = it.value();
  after["ruleId"] = rule_id;
  after["executionId"] = execution_id;
  return after;
}

// Builds the runner callbacks for one kind and action: load the current record and version, call
// the platform update, write the patch locally, describe the attempted after, and observe the
// platform's copy. kind is captured by value so the lambdas outlive this call.
change::EntityOps make_ops(std::string kind, std::string action) {
  change::EntityOps ops;
  ops.entity_kind = kind;
  ops.action = action;
  ops.load = [kind](store::Connection &c,
                    const change::Item &i) -> std::optional<change::Current> {
    // An entity id that does not parse as a local id yields no current record, the same as a
    // missing object.
    const auto id = store::ads::parse_local_id(i.entity_id);
    auto r = id ? ar::find_object(c, kind, *id) : std::nullopt;
    if (!r)
      return std::nullopt;
    return change::Current{r->version, business_of(kind, *r), r->platform_id, r->account_id};
  };
  ops.call = [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update(platform_kind(kind), cur.platform_id, i.request.at("patch"));
  };
  ops.store = [kind](store::Connection &c, const change::Current &, const change::Item &i,
                     const sim::PlatformResult &) {
    const Json &patch = i.request.at("patch");
    // Only the members the patch carries are written; an absent state or bid is passed as nullopt.
    const auto state =
        patch.contains("state") ? std::optional(patch["state"].get<std::string>()) : std::nullopt;
    const auto bid =
        patch.contains("bid") ? std::optional(patch["bid"].get<std::int64_t>()) : std::nullopt;
    const ar::ObjectRecord r =
        ar::write_object(c, kind, *store::ads::parse_local_id(i.entity_id), state, bid,
                         store::now_ms());
    Json after = business_of(kind, r);
    after["ruleId"] = i.request.value("ruleId", "");
    after["executionId"] = i.request.value("executionId", "");
    // The stored answer always carries both state and bid; run_rule drops the bid from it for
    // pause actions.
    return change::Stored{"", r.version, after,
                          Json{{"state", r.state}, {"bid", money(r.bid)}}};
  };
  ops.attempted_after = [](const change::Current &cur, const change::Item &i) {
    // The request patch holds the bid in hundredths; it is converted to currency units here so the
    // attempted view matches business_of.
    Json patch = i.request.at("patch");
    if (patch.contains("bid"))
      patch["bid"] = money(patch["bid"].get<std::int64_t>());
    return attempted(cur.business, patch, i.request.value("ruleId", ""),
                     i.request.value("executionId", ""));
  };
  ops.observe = [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    sim::PlatformResult r;
    r.platform_id = cur.platform_id;
    r.entity = p.read(platform_kind(kind), cur.platform_id);
    // Confirmed only when the re-read object exists and holds the whole patch; an unreadable
    // object counts as rejected.
    r.outcome = r.entity && holds(r.entity->data, i.request.at("patch"))
                    ? store::PlatformOutcome::Confirmed
                    : store::PlatformOutcome::Rejected;
    return r;
  };
  return ops;
}

// Returns one of four ops sets built once on first use. bid is consulted only for keywords, so an
// ad group or campaign always gets its pause ops.
const change::EntityOps &ops_for(const std::string &kind, bool bid) {
  static const change::EntityOps keyword_bid = make_ops("keyword", "update_bid");
  static const change::EntityOps keyword_pause = make_ops("keyword", "pause");
  static const change::EntityOps ad_group_pause = make_ops("ad_group", "pause");
  static const change::EntityOps campaign_pause = make_ops("campaign", "pause");
  if (kind == "keyword")
    return bid ? keyword_bid : keyword_pause;
  return kind == "ad_group" ? ad_group_pause : campaign_pause;
}

// Any op other than gt, gte, lt or lte falls through to eq, which compares both sides rounded to
// hundredths: 0.304 and 0.30 both round to 30 and count as equal.
bool compare(double v, const std::string &op, double t) {
  if (op == "gt")
    return v > t;
  if (op == "gte")
    return v >= t;
  if (op == "lt")
    return v < t;
  if (op == "lte")
    return v <= t;
  return std::llround(v * 100) == std::llround(t * 100);
}

// The bid guard: target → cap → currency unit → bounds. Sets after/limited, or the skip reason.
void plan_bid(const Definition &d, Hit &h, std::int64_t step) {
  // Without a current bid there is nothing to adjust, so the hit is skipped.
  if (!h.before) {
    h.blocked = "no_bid";
    return;
  }
  const double cur = static_cast<double>(*h.before);
  // adjust_bid sets an absolute bid from value in currency units; increase_bid and decrease_bid
  // move by a percentage of the current bid. With cur 100 hundredths and increase_bid 10, target
  // is 110.
  double target = d.action == "adjust_bid"     ? d.value * 100
                  : d.action == "increase_bid" ? cur * (1 + d.value / 100)
                                               : cur * (1 - d.value / 100);
  // allow is the largest permitted move: with max_adjustment_pct 20 and cur 100, allow is 20, so a
  // target of 150 is capped to 120 and marked limited.
  const double allow = cur * d.guards.max_adjustment_pct / 100;
  const double capped = std::clamp(target, cur - allow, cur + allow);
  h.limited = std::abs(capped - target) > 1e-9;
  // Rounds to the currency step. With step 100, cur 1000 and pct 15, allow is 150 and capped 1150
  // rounds to 1200; the 200 move exceeds the cap, so next steps back to 1100.
  auto next = static_cast<std::int64_t>(std::llround(capped / step)) * step;
  // Rounding must not carry the move past the cap.
  if (std::abs(static_cast<double>(next) - cur) > allow + 1e-9)
    next += next > cur ? -step : step;
  // lo rounds min_bid up to a step and hi rounds max_bid down; the 1e-9 keeps an exact multiple
  // from shifting a step. min_bid 0.02 with step 100 gives lo 100.
  const auto lo = static_cast<std::int64_t>(std::ceil(d.guards.min_bid * 100 / step - 1e-9)) * step;
  const auto hi = static_cast<std::int64_t>(std::floor(d.guards.max_bid * 100 / step + 1e-9)) * step;
  // If the rounded bounds cross (hi below lo), lo wins.
  const std::int64_t clamped = std::clamp(next, lo, std::max(lo, hi));
  if (clamped != next)
    h.limited = true;
  // The checks run in order, and only the first reason is kept: bounds forcing a move past the
  // cap, a move against the requested direction, then no change at all.
  if (std::abs(static_cast<double>(clamped) - cur) > allow + 1e-9)
    h.blocked = "bounds_conflict";
  else if ((d.action == "increase_bid" && clamped < *h.before) ||
           (d.action == "decrease_bid" && clamped > *h.before))
    h.blocked = "against_direction";
  else if (clamped == *h.before)
    h.blocked = "no_change";
  // Any bid-guard block sets bid_skip, so run_rule records it as a skipped execution that starts
  // the cooldown.
  if (!h.blocked.empty()) {
    h.bid_skip = true;
    return;
  }
  h.after = clamped;
}

// Audit entry for a change refused before the runner opened its own record; after shows the
// attempted patch with the rule and execution ids.
void log_attempt(store::Connection &c, const ar::Rule &rule, const std::string &kind,
                 const std::string &action, const Hit &h, std::int64_t execution_id,
                 const std::string &result, const Json &before, const Json &patch,
                 std::int64_t now) {
  store::AuditEntry e;
  e.company_id = rule.company_id;
  e.account_id = rule.account_id;
  e.entity_kind = kind;
  e.entity_id = std::to_string(h.id);
  e.action = action;
  e.source = "automation";
  e.result = result;
  e.performed_at = now;
  e.performed_by = rule.name;
  e.before = before;
  e.after = attempted(before, patch, std::to_string(rule.id), std::to_string(execution_id));
  store::insert_audit_entry(c, e);
}

// The rule members shown in audit before/after.
Json rule_fields(const ar::Rule &r) {
  return {{"name", r.name}, {"isEnabled", r.enabled}, {"dryRun", r.dry_run}};
}

} // namespace

// Bid step in hundredths: the listed currencies move in whole units (100), any other by 1.
std::int64_t money_step(const std::string &currency) {
  static const std::set<std::string> whole = {"JPY", "KRW", "CLP", "VND", "ISK", "HUF", "TWD"};
  return whole.count(currency) ? 100 : 1;
}

// Covers the period_days full local days before today in the account's zone; period 7 on local day
// D gives D-7 through D-1, excluding today.
Window window_for(std::int64_t now_ms, const std::string &timezone, int period_days) {
  const std::int64_t today = sim::zone_or_utc(timezone).local(now_ms).day;
  return {sim::format_day(today - period_days), sim::format_day(today - 1)};
}

// Spend is stored in hundredths and returned in currency units. acos and ctr are percentages and
// are absent when their divisor is zero, as is an unknown metric, so a condition on them then
// fails.
std::optional<double> figure(const ar::Candidate &c, const std::string &metric) {
  if (metric == "spend")
    return c.spend / 100.0;
  if (metric == "clicks")
    return static_cast<double>(c.clicks);
  if (metric == "orders")
    return static_cast<double>(c.orders);
  if (metric == "impressions")
    return static_cast<double>(c.impressions);
  if (metric == "acos")
    return c.sales > 0 ? std::optional(100.0 * c.spend / c.sales) : std::nullopt;
  if (metric == "ctr")
    return c.impressions > 0 ? std::optional(100.0 * c.clicks / c.impressions) : std::nullopt;
  return std::nullopt;
}

// With all, every condition must hold and an empty list matches; with any, one must hold and an
// empty list does not. A condition whose figure is absent counts as not holding.
bool matches(const Definition &d, const ar::Candidate &c) {
  const bool any = d.combinator == "any";
  for (const Condition &cond : d.conditions) {
    const auto v = figure(c, cond.metric);
    const bool ok = v && compare(*v, cond.op, cond.threshold);
    if (any && ok)
      return true;
    if (!any && !ok)
      return false;
  }
  return !any;
}

// Overload that turns the candidates into pointers for the main plan_run.
Plan plan_run(const Definition &d, const std::vector<ar::Candidate> &objects,
              const GuardState &guards, std::int64_t now_ms, std::int64_t step) {
  std::vector<const ar::Candidate *> each;
  each.reserve(objects.size());
  for (const ar::Candidate &o : objects)
    each.push_back(&o);
  return plan_run(d, each, guards, now_ms, step);
}

Plan plan_run(const Definition &d, const std::vector<const ar::Candidate *> &objects,
              const GuardState &guards, std::int64_t now_ms, std::int64_t step) {
  Plan plan;
  std::vector<Hit> passing;
  // Fractional cooldown hours are truncated to whole milliseconds.
  const auto cooldown_ms = static_cast<std::int64_t>(d.guards.cooldown_hours * kHourMs);
  for (const ar::Candidate *each : objects) {
    const ar::Candidate &o = *each;
    ++plan.checked;
    if (!matches(d, o))
      continue;
    ++plan.matched;
    Hit h;
    h.id = o.id;
    h.name = o.name;
    h.platform_id = o.platform_id;
    h.spend = o.spend;
    h.before = o.bid;
    const std::string key = std::to_string(o.id);
    const auto last = guards.last_change_at.find(key);
    // Only the first guard that fails is recorded, in this order: sample size, an unresolved
    // change on the object, the cooldown since the last rule change, then the bid guard. min_spend
    // is in currency units, while spend is in hundredths.
    if (o.clicks < d.guards.min_clicks || o.spend < d.guards.min_spend * 100 - 1e-9)
      h.blocked = "sample";
    else if (guards.unresolved.count(key))
      h.blocked = "unresolved";
    else if (last != guards.last_change_at.end() && now_ms - last->second < cooldown_ms)
      h.blocked = "cooldown";
    else if (d.bid_action())
      plan_bid(d, h, step);
    (h.blocked.empty() ? passing : plan.blocked).push_back(std::move(h));
  }
  // Passing hits are ranked by spend, highest first, with ties going to the lower id, so the cap
  // keeps the biggest spenders. With max_changes 20 and 25 passing, the 5 lowest spenders are
  // blocked as max_changes.
  std::stable_sort(passing.begin(), passing.end(), [](const Hit &a, const Hit &b) {
    return a.spend != b.spend ? a.spend > b.spend : a.id < b.id;
  });
  for (Hit &h : passing) {
    if (static_cast<int>(plan.changes.size()) < d.guards.max_changes) {
      plan.changes.push_back(std::move(h));
    } else {
      h.blocked = "max_changes";
      plan.blocked.push_back(std::move(h));
    }
  }
  return plan;
}

// Everything a run needs comes from this one connection; a missing account raises 404.
Evaluation evaluate(store::Connection &c, const ar::Rule &rule, std::int64_t now_ms) {
  Evaluation e;
  e.definition = read_definition(rule.name, rule.definition);
  auto account = ar::account_of(c, rule.company_id, rule.account_id);
  if (!account)
    throw http::ApiError(404, "not_found", "the rule's account no longer exists");
  e.account = *account;
  const Window w = window_for(now_ms, account->timezone, e.definition.period_days);
  const auto objects = ar::candidates(c, rule.company_id, rule.account_id, e.definition.scope_kind,
                                      e.definition.campaign_ids, w.from, w.to);
  GuardState g;
  g.unresolved = ar::unresolved_objects(c, rule.account_id, e.definition.scope_kind);
  // Only rule changes since now minus the cooldown are fetched, since older ones cannot block.
  g.last_change_at = ar::last_rule_changes(
      c, rule.account_id, e.definition.scope_kind,
      now_ms - static_cast<std::int64_t>(e.definition.guards.cooldown_hours * kHourMs));
  e.plan = plan_run(e.definition, objects, g, now_ms, money_step(account->currency));
  return e;
}

// Summary for the editor: hits lists changes first, then blocked objects, capped at 50 entries,
// while the counts cover everything.
Json evaluation_json(const Evaluation &e) {
  Json hits = Json::array();
  auto add = [&](const Hit &h) {
    if (hits.size() >= 50)
      return;
    Json j = {{"entityId", std::to_string(h.id)}, {"name", h.name},
              {"before", money(h.before)},       {"after", money(h.after)},
              {"limited", h.limited}};
    if (!h.blocked.empty())
      j["blockedReason"] = h.blocked;
    hits.push_back(std::move(j));
  };
  for (const Hit &h : e.plan.changes)
    add(h);
  for (const Hit &h : e.plan.blocked)
    add(h);
  return {{"affectedCount", e.plan.matched},
          {"totalChecked", e.plan.checked},
          {"changeCount", e.plan.changes.size()},
          {"action", e.definition.action},
          {"hits", hits}};
}

// Runs one rule as of now_ms and returns error, dry_run, success or failed. That status is stored
// as the rule's run result, except when the loop stops early on a changed rule.
std::string run_rule(store::Database &db, store::FaultControl &faults, const Clock &clock,
                     const ar::Rule &rule, std::int64_t now_ms) {
  Evaluation ev;
  try {
    // Any exception in evaluation, including the 404 for a missing account, ends the run as error
    // with nothing applied.
    ev = db.read([&](store::Connection &c) { return evaluate(c, rule, now_ms); });
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[automation] rule %lld: evaluation failed: %s\n",
                 static_cast<long long>(rule.id), e.what());
    db.write([&](store::Connection &c) { ar::set_run_result(c, rule.id, now_ms, "error"); });
    return "error";
  }
  // A dry run still evaluates, so it can also end as error, but it records nothing per object.
  if (rule.dry_run) {
    db.write([&](store::Connection &c) { ar::set_run_result(c, rule.id, now_ms, "dry_run"); });
    return "dry_run";
  }
  const Definition &d = ev.definition;
  const std::string &kind = d.scope_kind;
  const change::EntityOps &ops = ops_for(kind, d.bid_action());
  // Builds the execution row shared by skips and changes; its bid patch is in currency units.
  auto base = [&](const Hit &h) {
    ar::Execution x;
    x.company_id = rule.company_id;
    x.account_id = rule.account_id;
    x.rule_id = rule.id;
    x.rule_name = rule.name;
    x.performed_at = now_ms;
    x.object_kind = kind;
    x.object_id = std::to_string(h.id);
    x.object_name = h.name;
    x.patch = d.bid_action() ? Json{{"bid", money(h.after)}} : Json{{"state", "paused"}};
    return x;
  };
  // Bid-guard skips are recorded: they start the object's cooldown.
  db.write([&](store::Connection &c) {
    for (const Hit &h : ev.plan.blocked)
      if (h.bid_skip) {
        ar::Execution x = base(h);
        x.patch = Json::object();
        x.status = "skipped";
        x.reason = h.blocked;
        ar::insert_execution(c, x);
      }
  });
  // Set once any change ends other than confirmed.
  bool troubled = false;
  for (const Hit &h : ev.plan.changes) {
    // The rule may have been disabled, edited or deleted while earlier changes ran.
    const auto now_rule =
        db.read([&](store::Connection &c) { return ar::find_rule(c, rule.company_id, rule.id); });
    // Comparing updated_at catches edits. When the loop stops here, no run result is written and
    // the status so far is returned.
    if (!now_rule || !now_rule->enabled || now_rule->dry_run ||
        now_rule->updated_at != rule.updated_at)
      return troubled ? "failed" : "success";
    ar::Execution x = base(h);
    x.status = "pending";
    // The before view is read fresh per object and is null if the object vanished; it is kept for
    // the execution and for log_attempt.
    const Json before = db.read([&](store::Connection &c) {
      auto r = ar::find_object(c, kind, h.id);
      return r ? business_of(kind, *r) : Json(nullptr);
    });
    x.before = before;
    // The pending row is inserted first so that its id can travel with the change as executionId.
    x.id = db.write([&](store::Connection &c) { return ar::insert_execution(c, x); });
    // The platform patch carries the bid in hundredths, unlike x.patch.
    const Json platform_patch =
        d.bid_action() ? Json{{"bid", *h.after}} : Json{{"state", "paused"}};
    change::Actor actor{rule.company_id, std::nullopt, rule.name, change::Source::Automation};
    actor.clock = &clock; // the log shows rule changes on the simulated clock, like the run
    change::Runner runner(db, faults, ops, actor);
    change::Item item;
    item.entity_id = std::to_string(h.id);
    item.request = {{"patch", platform_patch},
                    {"ruleId", std::to_string(rule.id)},
                    {"executionId", std::to_string(x.id)}};
    try {
      const change::Outcome o = runner.apply(item);
      x.change_id = o.change_id ? std::optional(o.change_id) : std::nullopt;
      if (o.status == change::Outcome::Status::Succeeded) {
        x.status = "confirmed";
        // For pauses the bid is dropped from the stored answer, leaving only the state.
        x.observed = o.stored ? o.stored->answer : Json(nullptr);
        if (!d.bid_action() && x.observed.is_object())
          x.observed.erase("bid");
      } else {
        // Every outcome other than success becomes unknown or failed, with the runner's message as
        // the reason.
        x.status = o.status == change::Outcome::Status::Unknown ? "unknown" : "failed";
        x.reason = o.message;
      }
    } catch (const http::ApiError &e) {
      x.status = "failed";
      x.reason = e.message();
    }
    if (x.status != "confirmed")
      troubled = true;
    // The change path logs every change it opened; a refusal before that is logged here.
    db.write([&](store::Connection &c) {
      ar::update_execution(c, x);
      if (x.status != "confirmed" && !x.change_id)
        log_attempt(c, rule, kind, ops.action, h, x.id, x.status, before, x.patch,
                    clock.now_ms());
    });
  }
  // Reached only after every planned change was attempted.
  const std::string status = troubled ? "failed" : "success";
  db.write([&](store::Connection &c) { ar::set_run_result(c, rule.id, now_ms, status); });
  return status;
}

// Settles one execution by hand: reconcile its change if still unknown, read the platform's copy,
// classify it as match or different, and disable the rule, all in one audit entry. Returns the
// updated execution.
ar::Execution reconcile_execution(store::Database &db, store::FaultControl &faults,
                                  const ar::Execution &e, const std::string &performed_by,
                                  std::optional<std::int64_t> user_id, std::int64_t now_ms) {
  // The execution patch is in currency units; whether it has a bid picks the bid or pause ops.
  const bool bid = e.patch.contains("bid");
  const auto id = *store::ads::parse_local_id(e.object_id);
  // Settle the open change first, so the server's record takes Amazon's value when applied.
  if (e.change_id) {
    const auto change = db.read(
        [&](store::Connection &c) { return store::find_change(c, e.company_id, *e.change_id); });
    // Only an unknown change is reconciled; a refusal is printed to stderr and the comparison
    // still goes on.
    if (change && change->state == "unknown") {
      change::Runner runner(db, faults, ops_for(e.object_kind, bid),
                            change::Actor{e.company_id, user_id, performed_by,
                                          change::Source::Manual});
      try {
        runner.reconcile(*e.change_id);
      } catch (const http::ApiError &err) {
        std::fprintf(stderr, "[automation] reconcile of change %lld: %s\n",
                     static_cast<long long>(*e.change_id), err.message().c_str());
      }
    }
  }
  const auto record = db.read([&](store::Connection &c) { return ar::find_object(c, e.object_kind, id); });
  if (!record)
    throw http::ApiError(404, "not_found", "the changed object no longer exists");
  sim::Platform platform(db, faults);
  const auto amazon = platform.read(platform_kind(e.object_kind), record->platform_id);
  // Converts the stored currency-unit bid back to hundredths so that holds compares like with
  // like: 1.25 becomes 125.
  Json patch_hundredths = Json::object();
  if (e.patch.contains("state"))
    patch_hundredths["state"] = e.patch["state"];
  if (bid && e.patch["bid"].is_number())
    patch_hundredths["bid"] = std::llround(e.patch["bid"].get<double>() * 100);
  ar::Execution out = e;
  out.observed = amazon ? observed_of(amazon->data, e.object_kind) : Json(nullptr);
  // A missing platform object counts as reconciled_different.
  out.status = amazon && holds(amazon->data, patch_hundredths) ? "reconciled_match"
                                                               : "reconciled_different";
  out.reconciled_at = now_ms;
  db.write([&](store::Connection &c) {
    ar::update_execution(c, out);
    auto rule = ar::find_rule(c, e.company_id, e.rule_id);
    store::AuditEntry a;
    a.company_id = e.company_id;
    a.account_id = e.account_id;
    a.entity_kind = "automation_rule";
    a.entity_id = std::to_string(e.rule_id);
    a.action = "reconcile";
    a.source = "manual";
    a.result = out.status;
    a.performed_at = now_ms;
    a.performed_by = performed_by;
    a.user_id = user_id;
    // A rule that still exists is disabled and its updated_at bumped, which also stops a run in
    // progress at its next recheck.
    if (rule) {
      a.before = rule_fields(*rule);
      rule->enabled = false;
      rule->updated_at = http::write_safety::next_version();
      ar::update_rule(c, *rule);
      a.after = rule_fields(*rule);
    }
    // The execution id and observed values are added even when the rule was deleted.
    a.after["executionId"] = std::to_string(e.id);
    a.after["observed"] = out.observed;
    store::insert_audit_entry(c, a);
  });
  return out;
}

// Audit entry for a manual rule edit. create has a null before, and without after_rule the after
// and extra are left out; keys in extra override rule_fields keys of the same name.
void log_rule_change(store::Connection &c, const ar::Rule &before_rule, const ar::Rule *after_rule,
                     const std::string &action, const std::string &performed_by,
                     std::optional<std::int64_t> user_id, std::int64_t now_ms, const Json &extra) {
  store::AuditEntry a;
  a.company_id = before_rule.company_id;
  a.account_id = before_rule.account_id;
  a.entity_kind = "automation_rule";
  a.entity_id = std::to_string(before_rule.id);
  a.action = action;
  a.source = "manual";
  a.result = "succeeded";
  a.performed_at = now_ms;
  a.performed_by = performed_by;
  a.user_id = user_id;
  a.before = action == "create" ? Json(nullptr) : rule_fields(before_rule);
  if (after_rule) {
    a.after = rule_fields(*after_rule);
    for (auto it = extra.begin(); it != extra.end(); ++it)
      a.after[it.key()] = it.value();
  }
  store::insert_audit_entry(c, a);
}

namespace {

// Hourly on the UTC hour of the simulated clock: facts first (a midnight run must see the day
// that just ended), then every enabled rule at the hour it was due.
const sim::JobHandlerRegistrar hourly(kHourlyJob, [](sim::JobContext &job) {
  store::advance_facts(job.db, job.now);
  // Without fault settings the job fails after the facts have already advanced, and no rule runs.
  if (!job.links.faults)
    return sim::JobResult::fail("no platform fault settings");
  const auto rules = job.db.read([](store::Connection &c) { return ar::enabled_rules(c); });
  Json statuses = Json::object();
  for (const ar::Rule &r : rules)
    statuses[std::to_string(r.id)] = run_rule(job.db, *job.links.faults, job.clock, r, job.due_at);
  return sim::JobResult::done(Json{{"rules", statuses}});
});

} // namespace

} // namespace talvex::automation
