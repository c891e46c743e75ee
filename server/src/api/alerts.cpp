// Alert rules (GET/POST /ads/alert-configs, PATCH /ads/alert-configs/{id}) and the alert inbox
// (GET /ads/alert-inbox, PATCH /ads/alert-inbox/{id}). Rules are evaluated hourly by
// alert_evaluator.hpp; alerts never change ads.
#include <cmath>
#include <cstdio>
#include <set>

#include "api/alert_evaluator.hpp"
#include "core/utf8.hpp"
#include "http/family.hpp"
#include "http/notifier.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/alerts.hpp"
#include "store/alerts_seed.hpp"
#include "store/audit_log.hpp"
#include "store/identity.hpp"

namespace talvex::api {
namespace {

namespace sa = store::alerts;
using http::ApiError;

// Either scope lets a user read, so managers can read too; every changing route needs the manage
// scope.
const std::vector<std::string> kReaders = {"ads:alert:read", "ads:alert:manage"};
const std::vector<std::string> kManagers = {"ads:alert:manage"};

// Every validation failure is a 400 with the offending field named in the details.
ApiError bad(const std::string &field, const std::string &message) {
  return ApiError(400, "invalid_field", message, {{"field", field}});
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), e.g. "é" is two bytes and
// counts 1. Callers check utf8::valid first.
std::size_t chars_of(const std::string &s) {
  std::size_t n = 0;
  for (unsigned char ch : s)
    n += (ch & 0xC0) != 0x80;
  return n;
}

// Takes the id from the body's accountId (string or integer) when a body has one, else from the
// accountId query. An unparseable id and an account the org cannot access both give the same 404.
std::int64_t account_of(store::Connection &c, http::Ctx &ctx, const Json *body = nullptr) {
  std::optional<std::string> text;
  if (body && body->contains("accountId")) {
    const Json &v = (*body)["accountId"];
    if (v.is_string())
      text = v.get<std::string>();
    else if (v.is_number_integer())
      text = std::to_string(v.get<long long>());
    else
      throw bad("accountId", "accountId must be an id");
  } else {
    text = ctx.query("accountId");
  }
  if (!text || text->empty())
    throw bad("accountId", "accountId is required");
  auto id = store::ads::parse_local_id(*text);
  if (!id || !store::ads::account_access(c, ctx.auth().org_id, *id))
    throw ApiError(404, "not_found", "ad account not found");
  return *id;
}

// An absent key keeps the current value; a present one must be a string from the allowed set.
// edit_task passes "" as current, so a missing status comes back empty.
std::string one_of(const Json &b, const char *key, const std::set<std::string> &allowed,
                   const std::string &current) {
  if (!b.contains(key))
    return current;
  if (!b[key].is_string() || !allowed.count(b[key].get<std::string>()))
    throw bad(key, std::string(key) + " is not one of the allowed values");
  return b[key].get<std::string>();
}

// A threshold as a number or as decimal text ("0.30"); finite and not negative.
double threshold_of(const Json &v) {
  // Starts as NAN, so values that are neither number nor string (null, bool, object) fail the
  // isfinite check.
  double d = NAN;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string text = v.get<std::string>();
    char *end = nullptr;
    d = std::strtod(text.c_str(), &end);
    // Rejects text that is empty, has no parsed prefix or has trailing characters. Any x or n
    // excludes the hex, nan and inf forms strtod would otherwise accept.
    if (text.empty() || end == text.c_str() || *end != '\0' ||
        text.find_first_of("xXnN") != std::string::npos) // no hex, nan or inf
      d = NAN;
  }
  if (!std::isfinite(d))
    throw bad("threshold", "threshold must be a number");
  if (d < 0)
    throw bad("threshold", "threshold must not be negative");
  return d;
}

// The rule as the request describes it, over `base` (the defaults or the stored rule).
sa::Rule rule_from(const Json &b, sa::Rule r) {
  // The name is checked even when the body has none, so a create without ruleName fails, its base
  // name being empty.
  if (b.contains("ruleName")) {
    if (!b["ruleName"].is_string())
      throw bad("ruleName", "ruleName must be text");
    r.name = b["ruleName"].get<std::string>();
  }
  std::string trimmed = r.name;
  // Only leading whitespace is removed, enough to reject a name made only of whitespace; the
  // stored name keeps it.
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  if (trimmed.empty())
    throw bad("ruleName", "the rule needs a name");
  // Invalid UTF-8 fails here with the same message as an over-long name.
  if (!utf8::valid(r.name) || chars_of(r.name) > 200)
    throw bad("ruleName", "the rule name is longer than 200 characters");
  r.metric = one_of(b, "metric",
                    {"spend", "sales", "orders", "clicks", "impressions", "acos", "roas", "ctr",
                     "cpc", "cvr"},
                    r.metric);
  r.op = one_of(b, "operator", {"gt", "gte", "lt", "lte", "eq"}, r.op);
  if (b.contains("threshold"))
    r.threshold = threshold_of(b["threshold"]);
  if (b.contains("windowHours")) {
    const Json &w = b["windowHours"];
    // Accepts an integer or a digit-only string under six characters, which stoi can parse without
    // overflow; anything else becomes -1 and fails the check below. E.g. "168" gives 168 and "1e2"
    // gives -1.
    const int hours = w.is_number_integer() ? w.get<int>()
                      : w.is_string() && !w.get<std::string>().empty() &&
                              w.get<std::string>().find_first_not_of("0123456789") ==
                                  std::string::npos &&
                              w.get<std::string>().size() < 6
                          ? std::stoi(w.get<std::string>())
                          : -1;
    // Whole days only: 1, 7, 14 or 30, which message_of and rule_figures get by dividing by 24.
    if (hours != 24 && hours != 168 && hours != 336 && hours != 720)
      throw bad("windowHours", "windowHours must be 24, 168, 336 or 720");
    r.window_hours = hours;
  }
  r.level = one_of(b, "level", {"info", "warning", "critical"}, r.level);
  if (b.contains("enabled")) {
    if (!b["enabled"].is_boolean())
      throw bad("enabled", "enabled must be true or false");
    r.enabled = b["enabled"].get<bool>();
  }
  r.channel = one_of(b, "channel", {"in_app"}, r.channel);
  return r;
}

http::Reply list_rules(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    Json out = Json::array();
    // The account comes from the query here; account_of throws inside the read, so nothing is
    // listed on error.
    for (const sa::Rule &r : sa::list_rules(c, ctx.auth().org_id, account_of(c, ctx)))
      out.push_back(sa::to_json(r));
    return out;
  });
}

// account_of runs inside the write, so a missing or foreign account aborts it before insert.
http::Reply create_rule(http::Ctx &ctx) {
  const Json &b = ctx.body();
  return http::Reply::created(ctx.services.db.write([&](store::Connection &c) {
    sa::Rule base;
    base.enterprise_id = ctx.auth().org_id;
    base.account_id = account_of(c, ctx, &b);
    // Clearing the name makes rule_from require a ruleName in the body.
    base.name.clear();
    sa::Rule r = rule_from(b, base);
    // The channel and holding state are set after rule_from, so the body cannot choose them for a
    // new rule.
    r.channel = "in_app";
    r.holding = false;
    const std::int64_t now = store::now_ms();
    r.id = sa::insert_rule(c, r, now);
    // updated_at is the same time passed to insert_rule.
    r.updated_at = now;
    return sa::to_json(r);
  }));
}

http::Reply edit_rule(http::Ctx &ctx) {
  const Json &b = ctx.body();
  return ctx.services.db.write([&](store::Connection &c) {
    auto id = store::ads::parse_local_id(ctx.param("id"));
    // A bad id and a rule of another org both give 404.
    auto current = id ? sa::find_rule(c, ctx.auth().org_id, *id) : std::nullopt;
    if (!current)
      throw ApiError(404, "not_found", "alert rule not found");
    sa::Rule r = rule_from(b, *current);
    if (b.contains("accountId"))
      r.account_id = account_of(c, ctx, &b);
    sa::save_rule(c, r, store::now_ms());
    // The rule is read back after save_rule, so the response shows the stored rule.
    return sa::to_json(*sa::find_rule(c, ctx.auth().org_id, r.id));
  });
}

http::Reply list_inbox(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    Json out = Json::array();
    // At most 500 tasks are returned for the account.
    for (const sa::Task &t : sa::list_tasks(c, ctx.auth().org_id, account_of(c, ctx), 500))
      out.push_back(sa::to_json(t));
    return out;
  });
}

// Moves a task between open, resolved and ignored with the reason recorded in the audit log.
// Nothing else changes: no ad, no rule.
http::Reply edit_task(http::Ctx &ctx) {
  const Json &b = ctx.body();
  // All body checks run before the write, so invalid input never takes the write lock.
  const std::string status = one_of(b, "status", {"resolved", "ignored", "open"}, "");
  if (status.empty())
    throw bad("status", "status is required");
  std::string reason;
  // A null reason counts as absent.
  if (b.contains("reason") && !b["reason"].is_null()) {
    if (!b["reason"].is_string())
      throw bad("reason", "reason must be text");
    reason = b["reason"].get<std::string>();
  }
  if (!utf8::valid(reason) || chars_of(reason) > 1000)
    throw bad("reason", "the reason is longer than 1,000 characters");
  // Reopening needs no reason; resolve and ignore need one with a non-whitespace character.
  if (status != "open" && reason.find_first_not_of(" \t\r\n") == std::string::npos)
    throw bad("reason", "a reason is required to resolve or ignore a task");
  return ctx.services.db.write([&](store::Connection &c) {
    auto id = store::ads::parse_local_id(ctx.param("id"));
    auto task = id ? sa::find_task(c, ctx.auth().org_id, *id) : std::nullopt;
    if (!task)
      throw ApiError(404, "not_found", "alert task not found");
    const std::int64_t now = store::now_ms();
    sa::set_task_status(c, task->id, status, reason, now);
    store::AuditEntry e;
    e.company_id = task->enterprise_id;
    e.account_id = task->account_id;
    e.target_kind = "alert_task";
    e.entity_kind = "alert_task";
    e.entity_id = std::to_string(task->id);
    e.action = status == "open" ? "reopen" : status == "resolved" ? "resolve" : "ignore";
    e.source = "manual";
    e.result = "succeeded";
    e.performed_at = ctx.services.clock.now_ms();
    auto user = store::user_by_id(c, ctx.auth().user_id);
    // The audit name is the display name, else the username, else the auth identity when the user
    // row is not found.
    e.performed_by = user ? (user->display_name.empty() ? user->username : user->display_name)
                          : ctx.auth().user();
    e.user_id = ctx.auth().user_id;
    e.before = {{"status", task->status}};
    e.after = {{"status", status}, {"reason", reason}};
    store::insert_audit_entry(c, e);
    // Only the status is updated in the returned copy; its other fields are as read before
    // set_task_status.
    task->status = status;
    return sa::to_json(*task);
  });
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/alert-configs", {.scopes_any = kReaders}, list_rules);
  r.post("/ads/alert-configs", {.scopes_any = kManagers}, create_rule);
  r.patch("/ads/alert-configs/{id}", {.scopes_any = kManagers}, edit_rule);
  r.get("/ads/alert-inbox", {.scopes_any = kReaders}, list_inbox);
  r.patch("/ads/alert-inbox/{id}", {.scopes_any = kManagers}, edit_task);
}

void seed(http::Services &s, const std::string &name) {
  // Only the "demo" and "large" seeds add alerts, and only when a company named "demo" exists;
  // "large" passes 1000 to seed_demo and "demo" passes 0.
  if (name != "demo" && name != "large")
    return;
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    if (auto demo = store::find_company(c, "demo"))
      sa::seed_demo(c, demo->id, now, name == "large" ? 1000 : 0);
  });
}

// The pass runs at every hour of the simulated clock and once now; notifications that a stop
// cut off go out first.
http::FamilyState start(http::Services &s) {
  alerts::Env env{s.db, s.clock, &s.notifier};
  // Cut-off notifications are sent before any new pass is queued.
  if (int n = alerts::send_missing_notifications(env); n > 0)
    std::fprintf(stderr, "[alerts] sent %d alert notification(s) cut off by the last stop\n", n);
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    sim::enqueue_job(c, {.kind = alerts::kPassJob,
                         .due_at = now - now % alerts::kHourMs + alerts::kHourMs,
                         .every_ms = alerts::kHourMs,
                         .dedupe_key = "alerts.pass.recurring"});
    // A one-off pass at start-up with no dedupe key; if one already ran this hour,
    // claim_evaluation makes it record nothing.
    sim::enqueue_job(c, {.kind = alerts::kPassJob, .due_at = now});
  });
  sim::wake_schedulers();
  return {};
}

} // namespace

// Registers the alerts family with its routes, seed and start hooks.
TALVEX_FAMILY(alerts, .routes = routes, .seed = seed, .start = start);

} // namespace talvex::api
