// /ads/automation-rules: rules that pause objects or move keyword bids on a schedule. A saved
// rule is always disabled and in simulation; going live is a second, confirmed step; every
// change names the version the user saw; unknown outcomes are reconciled read-only, which also
// disables the rule. Evaluation and runs: automation_engine.hpp.
#include "api/automation_backtest.hpp"
#include "api/automation_definition.hpp"
#include "api/automation_engine.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_store.hpp"
#include "store/automation_rules.hpp"
#include "store/identity.hpp"

namespace talvex::api {
namespace {

namespace ar = store::automation;
using automation::Definition;
using http::ApiError;

// Any one of these scopes opens the read endpoints, so holders of the bidding-rule scopes also see
// automation rules and executions; every write route in routes() asks for a single scope of its
// own.
const std::vector<std::string> kReadScopes = {"ads:automation:read", "ads:automation:manage",
                                              "ads:bidding-rule:read",
                                              "ads:bidding-rule:manage"};
// Used when the query has no limit; a given limit must pass parse_local_id and be at most 5000, or
// the request fails with 400.
constexpr int kDefaultExecutionLimit = 500;

// A path id that does not parse answers 404, the same answer as an id that belongs to no rule of
// the caller.
std::int64_t id_param(http::Ctx &c, std::string_view name) {
  const auto id = store::ads::parse_local_id(c.param(name));
  if (!id)
    throw ApiError(404, "not_found", "not found");
  return *id;
}

// A missing or unparsable accountId gives 400; a well-formed id outside the caller's organisation
// gives 404. The check runs in its own read, before the handler opens its transaction.
std::int64_t account_query(http::Ctx &c) {
  const auto text = c.query("accountId");
  const auto id = text ? store::ads::parse_local_id(*text) : std::nullopt;
  if (!id)
    throw ApiError(400, "invalid_field", "accountId must be an account id", {{"field", "accountId"}});
  const bool known = c.services.db.read([&](store::Connection &db) {
    return ar::account_of(db, c.auth().org_id, *id).has_value();
  });
  if (!known)
    throw ApiError(404, "not_found", "account not found");
  return *id;
}

// The performer name for the operation log: display name, else username, and the auth context's
// user() text when no user row is found.
std::string user_name(store::Connection &db, const http::AuthContext &who) {
  const auto u = store::user_by_id(db, who.user_id);
  return u ? (u->display_name.empty() ? u->username : u->display_name) : who.user();
}

// The account and campaigns must be the caller's; the campaigns must be of that account.
void check_ownership(store::Connection &db, std::int64_t org, std::int64_t account_id,
                     const Definition &d) {
  // Unlike account_query, an account outside the organisation is a 400 invalid_definition here,
  // because the id comes from the body's definition.
  if (!ar::account_of(db, org, account_id))
    throw ApiError(400, "invalid_definition", "the account is not one of yours",
                   {{"field", "scopeFilter.accountId"}});
  // The error field follows how many campaigns were given: one id points at
  // scopeFilter.campaignId, several at scopeFilter.campaignIds.
  if (!d.campaign_ids.empty() && !ar::campaigns_of_account(db, account_id, d.campaign_ids))
    throw ApiError(400, "invalid_definition", "a campaign is not one of the account's",
                   {{"field", d.campaign_ids.size() == 1 ? "scopeFilter.campaignId"
                                                         : "scopeFilter.campaignIds"}});
}

// The lookup is scoped to the organisation, so another organisation's rule answers 404 exactly
// like a missing one.
ar::Rule load_rule(store::Connection &db, std::int64_t org, std::int64_t id) {
  auto rule = ar::find_rule(db, org, id);
  if (!rule)
    throw ApiError(404, "not_found", "rule not found");
  return *rule;
}

http::Reply list_rules(http::Ctx &c) {
  const std::int64_t account = account_query(c);
  return c.services.db.read([&](store::Connection &db) {
    Json out = Json::array();
    for (const ar::Rule &r : ar::list_rules(db, c.auth().org_id, account))
      out.push_back(ar::rule_json(r));
    return out;
  });
}

http::Reply create_rule(http::Ctx &c) {
  Definition d = automation::parse_definition(c.body());
  // The parsed definition may omit the account, but creation needs it, since a new rule has no
  // stored account to fall back on the way an edit does.
  if (!d.account_id)
    throw ApiError(400, "invalid_definition", "scopeFilter.accountId is required",
                   {{"field", "scopeFilter.accountId"}});
  // `now` becomes created_at and the log time; updated_at is a separate token from next_version,
  // the value a later PATCH must echo as expectedVersion.
  const std::int64_t now = c.services.clock.now_ms();
  return c.services.db.write([&](store::Connection &db) {
    check_ownership(db, c.auth().org_id, *d.account_id, d);
    ar::Rule r;
    r.company_id = c.auth().org_id;
    r.account_id = *d.account_id;
    r.name = d.name;
    r.definition = d.to_json();
    // Whatever the body says, a new rule starts disabled and in simulation; version 2 is also what
    // a later mode change requires.
    r.enabled = false;
    r.dry_run = true;
    r.version = 2;
    r.updated_at = http::write_safety::next_version();
    r.created_at = now;
    r.id = ar::insert_rule(db, r);
    // For a create, the same rule is passed as both the before and the after side of the log
    // entry.
    automation::log_rule_change(db, r, &r, "create", user_name(db, c.auth()), c.auth().user_id, now);
    return http::Reply::created(ar::rule_json(r));
  });
}

// A PATCH body is exactly one of three kinds, decided by patch_kind before anything is read.
enum class PatchKind { Toggle, Edit, Mode };

PatchKind patch_kind(const Json &b) {
  const bool edit = b.contains("definition");
  const bool mode = b.contains("mode");
  // isEnabled counts as a toggle only without mode: {mode, isEnabled} is a Mode body, while
  // {definition, isEnabled} counts two kinds and is rejected.
  const bool toggle = b.contains("isEnabled") && !mode;
  // The bools add up as 0 or 1, so the sum is the number of kinds present; 0 or 2 or more gives
  // 400.
  if (edit + mode + toggle != 1)
    throw ApiError(400, "invalid_body",
                   "send exactly one of: {isEnabled}, {definition} or {mode, isEnabled, confirmed}");
  return edit ? PatchKind::Edit : mode ? PatchKind::Mode : PatchKind::Toggle;
}

http::Reply patch_rule(http::Ctx &c) {
  const Json &b = c.body();
  const PatchKind kind = patch_kind(b);
  const std::int64_t id = id_param(c, "id");
  const std::int64_t now = c.services.clock.now_ms();
  std::optional<Definition> d;
  // The definition is parsed before the transaction, so a malformed body fails without reading the
  // rule.
  if (kind == PatchKind::Edit) {
    if (!b["definition"].is_object())
      throw ApiError(400, "invalid_definition", "definition must be an object", {{"field", "definition"}});
    d = automation::parse_definition(b["definition"]);
  }
  // Changing the mode needs ads:campaign:manage on top of the ads:automation:manage scope the
  // route already asks for.
  if (kind == PatchKind::Mode && !c.auth().has("ads:campaign:manage"))
    throw ApiError(403, "forbidden", "changing the execution mode needs ads:campaign:manage");
  return c.services.db.write([&](store::Connection &db) {
    const ar::Rule before = load_rule(db, c.auth().org_id, id);
    // The version check comes before any kind-specific check, so a stale expectedVersion is
    // reported even for an edit of an enabled rule.
    http::write_safety::require_expected_version(b, before.updated_at, "expectedVersion", "rule");
    ar::Rule after = before;
    std::string action;
    switch (kind) {
    case PatchKind::Edit:
      // An edit leaves the rule disabled and in simulation, so a live rule has to go through the
      // confirmed mode step again after any edit.
      if (before.enabled)
        throw ApiError(409, "rule_enabled", "disable the rule before editing it");
      if (d->account_id && *d->account_id != before.account_id)
        throw ApiError(400, "invalid_definition", "a rule cannot move to another account",
                       {{"field", "scopeFilter.accountId"}});
      // The stored account is written into the definition so that check_ownership and to_json use
      // it even when the body left it out.
      d->account_id = before.account_id;
      check_ownership(db, c.auth().org_id, before.account_id, *d);
      after.name = d->name;
      after.definition = d->to_json();
      after.enabled = false;
      after.dry_run = true;
      action = "update";
      break;
    case PatchKind::Toggle: {
      if (!b["isEnabled"].is_boolean())
        throw ApiError(400, "invalid_field", "isEnabled must be true or false", {{"field", "isEnabled"}});
      after.enabled = b["isEnabled"].get<bool>();
      // Turning on a live rule changes ads from the next hour: it needs the confirmation.
      if (after.enabled && !before.enabled && !before.dry_run)
        http::write_safety::require_confirmed(b);
      action = after.enabled ? "enable" : "disable";
      break;
    }
    case PatchKind::Mode: {
      // Every mode change needs confirmation, including a switch back to dry_run.
      http::write_safety::require_confirmed(b);
      if (before.version != 2)
        throw ApiError(422, "rule_version", "only rules of version 2 can change their execution mode");
      // A non-string mode becomes empty text and fails the check below with 400.
      const std::string mode = b["mode"].is_string() ? b["mode"].get<std::string>() : "";
      if (mode != "live" && mode != "dry_run")
        throw ApiError(400, "invalid_field", "mode must be live or dry_run", {{"field", "mode"}});
      // isEnabled is optional here; without it the enabled flag stays as it was, so set_live on an
      // enabled rule takes effect from its next hourly run.
      if (b.contains("isEnabled")) {
        if (!b["isEnabled"].is_boolean())
          throw ApiError(400, "invalid_field", "isEnabled must be true or false", {{"field", "isEnabled"}});
        after.enabled = b["isEnabled"].get<bool>();
      }
      // Only live and dry_run get this far, so dry_run is true exactly when mode is dry_run.
      after.dry_run = mode != "live";
      action = after.dry_run ? "set_simulation" : "set_live";
      break;
    }
    }
    // Each kind gets a fresh version and a log entry even when nothing changes; disabling a
    // disabled rule still bumps the version and logs "disable".
    after.updated_at = http::write_safety::next_version();
    ar::update_rule(db, after);
    automation::log_rule_change(db, before, &after, action, user_name(db, c.auth()),
                                c.auth().user_id, now);
    return Json(ar::rule_json(after));
  });
}

http::Reply delete_rule(http::Ctx &c) {
  const std::int64_t id = id_param(c, "id");
  const std::int64_t now = c.services.clock.now_ms();
  c.services.db.write([&](store::Connection &db) {
    const ar::Rule r = load_rule(db, c.auth().org_id, id);
    // The rule is loaded first so that it can supply the before side of the log entry, whose after
    // side is null.
    ar::delete_rule(db, id, now);
    automation::log_rule_change(db, r, nullptr, "delete", user_name(db, c.auth()), c.auth().user_id,
                                now);
  });
  return http::Reply::no_content();
}

// The plan is computed inside a read transaction, so this preview writes nothing even though it is
// a POST.
http::Reply evaluate_rule(http::Ctx &c) {
  const std::int64_t id = id_param(c, "id");
  const std::int64_t now = c.services.clock.now_ms();
  return c.services.db.read([&](store::Connection &db) {
    const ar::Rule r = load_rule(db, c.auth().org_id, id);
    return automation::evaluation_json(automation::evaluate(db, r, now));
  });
}

http::Reply list_executions(http::Ctx &c) {
  const std::int64_t account = account_query(c);
  int limit = kDefaultExecutionLimit;
  if (auto text = c.query("limit")) {
    const auto n = store::ads::parse_local_id(*text);
    if (!n || *n > 5000)
      throw ApiError(400, "invalid_field", "limit must be from 1 to 5000", {{"field", "limit"}});
    limit = static_cast<int>(*n);
  }
  return c.services.db.read([&](store::Connection &db) {
    Json out = Json::array();
    for (const ar::Execution &e : ar::list_executions(db, c.auth().org_id, account, limit))
      out.push_back(ar::execution_json(e));
    return out;
  });
}

// Confirmation is checked first. The execution and the performer name are read together, the
// status is checked outside any transaction, and reconcile_execution then does its own database
// work.
http::Reply reconcile(http::Ctx &c) {
  http::write_safety::require_confirmed(c.body());
  const std::int64_t rule_id = id_param(c, "ruleId");
  const std::int64_t execution_id = id_param(c, "executionId");
  const auto [execution, by] = c.services.db.read([&](store::Connection &db) {
    auto e = ar::find_execution(db, c.auth().org_id, rule_id, execution_id);
    if (!e)
      throw ApiError(404, "not_found", "execution not found");
    return std::pair(*e, user_name(db, c.auth()));
  });
  // Executions that are already settled give 409 and name their status in the error body.
  if (execution.status != "pending" && execution.status != "unknown")
    throw ApiError(409, "execution_settled",
                   "only pending or unknown executions can be reconciled; this one is " +
                       execution.status,
                   {{"status", execution.status}});
  const ar::Execution done = automation::reconcile_execution(
      c.services.db, c.services.faults, execution, by, c.auth().user_id, c.services.clock.now_ms());
  return ar::execution_json(done);
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/automation-rules", {.scopes_any = kReadScopes}, list_rules);
  r.post("/ads/automation-rules", {.scopes_any = {"ads:automation:create"}}, create_rule);
  r.get("/ads/automation-rules/executions", {.scopes_any = kReadScopes}, list_executions);
  r.patch("/ads/automation-rules/{id}", {.scopes_any = {"ads:automation:manage"}}, patch_rule);
  r.del("/ads/automation-rules/{id}", {.scopes_any = {"ads:automation:delete"}}, delete_rule);
  r.post("/ads/automation-rules/{id}/evaluate", {.scopes_any = {"ads:automation:act"}},
         evaluate_rule);
  // The execution is looked up under both path ids, so an execution of another rule answers 404.
  r.post("/ads/automation-rules/{ruleId}/executions/{executionId}/reconcile",
         {.scopes_any = {"ads:automation:manage"}}, reconcile);
  automation::backtest_routes(r);
}

http::FamilyState start(http::Services &s) {
  // The first run falls on the next whole hour: a now_ms of 5,400,000 (1.5 h) gives 5,400,000 /
  // 3,600,000 = 1, plus 1, so the job is due at 7,200,000.
  const std::int64_t hour = 3600 * 1000;
  s.db.write([&](store::Connection &db) {
    sim::enqueue_job(db, sim::NewJob{.kind = automation::kHourlyJob,
                                     .payload = Json::object(),
                                     .due_at = (s.clock.now_ms() / hour + 1) * hour,
                                     .every_ms = hour,
                                     .dedupe_key = std::string(automation::kHourlyJob)});
  });
  // Schedulers are woken after the job is written, so they can see the new due time.
  sim::wake_schedulers();
  return {};
}

} // namespace

// Registers this family's routes and its start step, which schedules the hourly job.
TALVEX_FAMILY(automation_rules, .routes = routes, .start = start);

} // namespace talvex::api
