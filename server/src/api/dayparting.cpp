// Dayparting plans: GET/POST /ads/dayparting-plans, PATCH /ads/dayparting-plans/{id}, POST
// …/{id}/state and …/{id}/reconcile, GET /ads/dayparting-plans/history. A plan controls one
// campaign by weekly slots in its marketplace's zone; saving always leaves it disabled, and the
// executor (dayparting_executor.hpp) acts on enabled plans.
#include <cstdio>

#include "api/dayparting_executor.hpp"
#include "core/utf8.hpp"
#include "domain/dayparting.hpp"
#include "http/family.hpp"
#include "http/notifier.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/change_records.hpp"
#include "store/dayparting.hpp"
#include "store/identity.hpp"
#include "store/sim_clock.hpp"

namespace talvex::api {
namespace {

namespace dp = store::dayparting;
using http::ApiError;

// Listing plans and history accepts any of these three scopes, because the routes use scopes_any;
// every route that writes needs ads:dayparting:manage.
const std::vector<std::string> kReaders = {"ads:schedule:read", "ads:schedule:manage",
                                           "ads:dayparting:manage"};
const std::vector<std::string> kManagers = {"ads:dayparting:manage"};

// Every validation failure of a plan body is a 422 with code invalid_plan, and the offending field
// is named in the details so a client can mark it.
ApiError invalid(const std::string &field, const std::string &message) {
  return ApiError(422, "invalid_plan", message, {{"field", field}});
}

// Accepts the id as a JSON string or an integer; an integer becomes its decimal text, so 42 and
// "42" yield the same id. A missing key or a non-integer number is "required", and text that
// parse_local_id rejects is "not an id".
std::int64_t local_id(const Json &body, const char *key) {
  if (!body.contains(key) || !(body[key].is_string() || body[key].is_number_integer()))
    throw invalid(key, std::string(key) + " is required");
  const std::string text =
      body[key].is_string() ? body[key].get<std::string>() : std::to_string(body[key].get<long long>());
  auto id = store::ads::parse_local_id(text);
  if (!id)
    throw invalid(key, std::string(key) + " is not an id");
  return *id;
}

// This is the optional account filter for listing and history. An absent or empty accountId means
// no filter, while an id that does not parse or is outside the caller's enterprise is a 404 rather
// than an empty result.
std::optional<std::int64_t> account_query(store::Connection &c, http::Ctx &ctx) {
  auto text = ctx.query("accountId");
  if (!text || text->empty())
    return std::nullopt;
  auto id = store::ads::parse_local_id(*text);
  if (!id || !store::ads::account_access(c, ctx.auth().org_id, *id))
    throw ApiError(404, "not_found", "ad account not found");
  return id;
}

// The plan as the request describes it, checked against the caller's enterprise.
dp::Plan plan_from_request(store::Connection &c, http::Ctx &ctx, const Json &b) {
  dp::Plan p;
  p.enterprise_id = ctx.auth().org_id;
  if (!b.contains("planName") || !b["planName"].is_string())
    throw invalid("planName", "planName is required");
  p.name = b["planName"].get<std::string>();
  // Only leading whitespace is removed, which is enough to detect a blank name; the stored name
  // keeps its spaces.
  std::string trimmed = p.name;
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  if (trimmed.empty())
    throw invalid("planName", "the plan needs a name");
  // Counts code points by counting the bytes that are not UTF-8 continuation bytes (10xxxxxx). For
  // example, "é" is 0xC3 0xA9, which counts as 1, so 200 such letters (400 bytes) pass.
  std::size_t chars = 0;
  for (unsigned char ch : p.name)
    chars += (ch & 0xC0) != 0x80;
  if (!utf8::valid(p.name) || chars > 200)
    throw invalid("planName", "the plan name is longer than 200 characters");
  p.account_id = local_id(b, "accountId");
  p.campaign_id = local_id(b, "campaignId");
  // The account is checked before the campaign, so a campaign of another enterprise is reported on
  // accountId only when the account itself is foreign.
  if (!store::ads::account_access(c, p.enterprise_id, p.account_id))
    throw invalid("accountId", "the ad account is not one of this enterprise");
  auto campaign = dp::find_campaign(c, p.enterprise_id, p.campaign_id);
  // A campaign from a different account of the same enterprise is rejected as well, not only
  // unknown ones.
  if (!campaign || campaign->account_id != p.account_id)
    throw invalid("campaignId", "the campaign is not one of this ad account");
  if (campaign->status == "archived")
    throw invalid("campaignId", "an archived campaign cannot be scheduled");
  // A body without slots passes a null Json, so parse_slots decides whether that is acceptable.
  // Its second argument is true only for JPY campaigns, and its invalid_argument message becomes
  // the 422 message for the slots field.
  try {
    const auto slots = domain::dayparting::parse_slots(b.contains("slots") ? b["slots"] : Json(),
                                                       campaign->currency == "JPY");
    p.slots = domain::dayparting::to_json(slots);
  } catch (const std::invalid_argument &e) {
    throw invalid("slots", e.what());
  }
  p.timezone = campaign->timezone; // the marketplace's zone, written at every save
  // Every save writes version 1, which set_state and the executor require; this is how re-saving a
  // legacy plan makes it enableable again.
  p.schedule_version = 1;
  p.author_user_id = ctx.auth().user_id;
  return p;
}

// The lookup is scoped to the caller's enterprise, so another enterprise's plan gets the same 404
// as a missing or malformed id.
dp::Plan plan_of(store::Connection &c, http::Ctx &ctx) {
  auto id = store::ads::parse_local_id(ctx.param("id"));
  auto plan = id ? dp::find_plan(c, ctx.auth().org_id, *id) : std::nullopt;
  if (!plan)
    throw ApiError(404, "not_found", "dayparting plan not found");
  return *plan;
}

// A plan with no recorded execution counts as certain; only the statuses pending and unknown block
// edits and enabling.
bool uncertain(const dp::Plan &p) {
  return p.last_status && (*p.last_status == "pending" || *p.last_status == "unknown");
}

// The 409 message names the current status and the blocked action, e.g. "...is unknown; reconcile
// it with Amazon before editing it".
void refuse_uncertain(const dp::Plan &p, const char *what) {
  if (uncertain(p))
    throw ApiError(409, "execution_uncertain",
                   std::string("the last execution of this plan is ") + *p.last_status +
                       "; reconcile it with Amazon before " + what);
}

http::Reply list_plans(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    Json out = Json::array();
    for (const dp::Plan &p : dp::list_plans(c, ctx.auth().org_id, account_query(c, ctx)))
      out.push_back(dp::to_json(p));
    return out;
  });
}

// insert_plan returns the new id, and updated_at is set to the same timestamp. The response
// therefore carries the version a later edit or state change must send back as expectedVersion.
http::Reply create_plan(http::Ctx &ctx) {
  const Json &b = ctx.body();
  return http::Reply::created(ctx.services.db.write([&](store::Connection &c) {
    dp::Plan p = plan_from_request(c, ctx, b);
    const std::int64_t now = store::now_ms();
    p.id = dp::insert_plan(c, p, now);
    p.updated_at = now;
    return dp::to_json(p);
  }));
}

// The version check runs before the uncertainty check, and the whole body is validated again as a
// fresh plan. Only id, the prior version and the last execution fields come from the stored row,
// because plan_from_request leaves those fields empty.
http::Reply edit_plan(http::Ctx &ctx) {
  const Json &b = ctx.body();
  return ctx.services.db.write([&](store::Connection &c) {
    const dp::Plan current = plan_of(c, ctx);
    http::write_safety::require_expected_version(b, store::ads::version_text(current.updated_at),
                                                 "expectedVersion", "dayparting plan");
    refuse_uncertain(current, "editing it");
    dp::Plan p = plan_from_request(c, ctx, b);
    p.id = current.id;
    p.updated_at = current.updated_at;
    // save_plan receives the version read in this transaction and returns the new one, which
    // becomes the response's version.
    p.updated_at = dp::save_plan(c, p, store::now_ms());
    p.last_status = current.last_status;
    p.last_message = current.last_message;
    return dp::to_json(p);
  });
}

http::Reply set_state(http::Ctx &ctx) {
  const Json &b = ctx.body();
  // Confirmation and the isActive field are checked before any database access, so a malformed
  // request never opens a transaction.
  http::write_safety::require_confirmed(b);
  const bool active = http::field::boolean(b, "isActive");
  const bool enabled = ctx.services.db.write([&](store::Connection &c) {
    const dp::Plan p = plan_of(c, ctx);
    http::write_safety::require_expected_version(b, store::ads::version_text(p.updated_at),
                                                 "expectedVersion", "dayparting plan");
    // Asking for the state the plan already has writes nothing, enqueues no job and still answers
    // 204.
    if (p.active == active)
      return false;
    if (active) {
      // Enabling checks, in order: the schedule format, non-empty slots, no uncertain last
      // execution, no other active plan on the campaign, and a campaign that is not archived.
      // Disabling skips all of them.
      if (p.schedule_version != 1)
        throw ApiError(409, "legacy_plan",
                       "this plan uses an older schedule format; save it with new slots first");
      if (!p.slots.is_array() || p.slots.empty())
        throw ApiError(409, "no_slots", "a plan without time slots cannot be enabled");
      refuse_uncertain(p, "enabling it");
      if (dp::other_active_plan(c, p.campaign_id, p.id))
        throw ApiError(409, "campaign_has_active_plan",
                       "another active dayparting plan already controls this campaign");
      auto campaign = dp::find_campaign(c, p.enterprise_id, p.campaign_id);
      if (!campaign || campaign->status == "archived")
        throw ApiError(409, "campaign_archived", "the plan's campaign is archived");
    }
    // The active flag's timestamp uses store::now_ms, while the job's due time uses the simulated
    // clock.
    dp::set_active(c, p.id, active, store::now_ms());
    if (active) // the current slot may run at once
      sim::enqueue_job(c, {.kind = dayparting::kPassJob,
                           .payload = {{"planId", p.id}},
                           .due_at = ctx.services.clock.now_ms()});
    return active;
  });
  // Schedulers are woken only after the write transaction has returned, and only when a plan was
  // newly enabled.
  if (enabled)
    sim::wake_schedulers();
  return http::Reply::no_content();
}

// Read-only check against Amazon: settles an uncertain execution from Amazon's copy, brings the
// server's campaign in line with it, and leaves the plan disabled.
http::Reply reconcile_plan(http::Ctx &ctx) {
  const Json &b = ctx.body();
  http::write_safety::require_confirmed(b);
  // The plan and its latest uncertain execution are read together after the version check. The
  // Amazon calls below run outside any transaction.
  const auto read = ctx.services.db.read([&](store::Connection &c) {
    const dp::Plan p = plan_of(c, ctx);
    http::write_safety::require_expected_version(b, store::ads::version_text(p.updated_at),
                                                 "expectedVersion", "dayparting plan");
    return std::pair{p, dp::latest_uncertain(c, p.id)};
  });
  const dp::Plan &plan = read.first;
  const std::optional<dp::Execution> &last = read.second;
  // Changes made while reconciling are attributed to the calling user under the plan's name.
  const change::Actor actor = change::Actor{ctx.auth().org_id, ctx.auth().user_id,
                                            "Dayparting: " + plan.name,
                                            change::Source::Dayparting, &ctx.services.clock};
  // The change path settles its own open record from Amazon's state (read only).
  if (last && last->change_id) {
    auto record = ctx.services.db.read([&](store::Connection &c) {
      return store::find_change(c, plan.enterprise_id, *last->change_id);
    });
    // Only a change record still in state unknown goes through the runner. slot_ops picks the
    // campaign ops from the record's stored action.
    if (record && record->state == "unknown") {
      change::Runner runner(ctx.services.db, ctx.services.faults, dayparting::slot_ops(record->action),
                            actor);
      runner.reconcile(record->id);
    }
  }
  // The campaign is read after the runner, so the comparison sees whatever the runner's reconcile
  // stored.
  const auto campaign = ctx.services.db.read(
      [&](store::Connection &c) { return dp::find_campaign(c, plan.campaign_id); });
  if (!campaign)
    throw ApiError(404, "not_found", "the plan's campaign no longer exists");
  sim::Platform platform(ctx.services.db, ctx.services.faults);
  const auto seen = platform.read("campaign", campaign->platform_id);
  if (!seen)
    throw ApiError(409, "not_on_amazon", "Amazon holds no copy of this campaign");
  // A copy without a state, or without an integer budgetAmount, falls back to the server's value,
  // so that field never counts as a difference.
  const std::string amazon_state = seen->data.value("state", campaign->status);
  const std::optional<std::int64_t> amazon_budget =
      seen->data.contains("budgetAmount") && seen->data["budgetAmount"].is_number_integer()
          ? std::optional(seen->data["budgetAmount"].get<std::int64_t>())
          : campaign->budget;
  bool match = true;
  // With an uncertain execution, only its requested keys are compared. A request
  // {"state":"paused"} matches when Amazon holds state paused, whatever the budget. Without one,
  // state and budget are compared to the server's campaign.
  if (last && last->request.is_object()) {
    for (auto it = last->request.begin(); match && it != last->request.end(); ++it)
      match = seen->data.contains(it.key()) && seen->data[it.key()] == it.value();
  } else {
    match = amazon_state == campaign->status && amazon_budget == campaign->budget;
  }
  const std::string status = match ? "reconciled_match" : "reconciled_different";
  const std::string message =
      std::string(match ? "Amazon holds the expected values" : "Amazon differs from the plan's last action") +
      ": state " + amazon_state + ", daily budget " +
      (amazon_budget ? store::ads::money(*amazon_budget).dump() : std::string("—")) + " " +
      campaign->currency + ". The plan stays disabled.";
  // One write transaction does all of the following: it adopts Amazon's state and budget only
  // where they differ, closes the uncertain execution, adds a reconcile execution, records it as
  // the last status and disables the plan. The plan is then re-read so the response shows the
  // result.
  Json answer = ctx.services.db.write([&](store::Connection &c) {
    const std::int64_t sim_now = ctx.services.clock.now_ms();
    if (amazon_state != campaign->status || amazon_budget != campaign->budget)
      dp::update_campaign(c, campaign->id, amazon_state, amazon_budget, store::now_ms());
    if (last)
      dp::finish(c, last->id, status, message, std::nullopt);
    dp::Execution e;
    e.enterprise_id = plan.enterprise_id;
    e.account_id = plan.account_id;
    e.plan_id = plan.id;
    e.campaign_id = plan.campaign_id;
    e.action = "reconcile";
    e.status = status;
    e.message = message;
    e.performed_at = sim_now;
    dp::insert_execution(c, e);
    dp::set_last_execution(c, plan.id, status, message, sim_now);
    dp::set_active(c, plan.id, false, store::now_ms());
    return dp::to_json(*dp::find_plan(c, plan.enterprise_id, plan.id));
  });
  return answer;
}

http::Reply history(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    // History is capped at 500 entries, with the same optional account filter as the listing.
    return dp::history(c, ctx.auth().org_id, account_query(c, ctx), 500);
  });
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/dayparting-plans", {.scopes_any = kReaders}, list_plans);
  r.post("/ads/dayparting-plans", {.scopes_any = kManagers}, create_plan);
  r.get("/ads/dayparting-plans/history", {.scopes_any = kReaders}, history);
  r.patch("/ads/dayparting-plans/{id}", {.scopes_any = kManagers}, edit_plan);
  r.post("/ads/dayparting-plans/{id}/state", {.scopes_any = kManagers}, set_state);
  r.post("/ads/dayparting-plans/{id}/reconcile", {.scopes_any = kManagers}, reconcile_plan);
}

void seed(http::Services &s, const std::string &name) {
  // Only the demo and large seeds add plans, and only when a company named "demo" exists; large
  // passes 2000 to seed_demo instead of 0.
  if (name != "demo" && name != "large")
    return;
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    if (auto demo = store::find_company(c, "demo"))
      dp::seed_demo(c, demo->id, now, name == "large" ? 2000 : 0);
  });
}

// Claims left pending by the last process become unknown; the recurring pass starts on the
// next quarter hour of the simulated clock (every zone's hour boundary is one), plus one now.
http::FamilyState start(http::Services &s) {
  dayparting::Env env{s.db, s.faults, s.clock, &s.notifier};
  // Recovery runs before any pass is enqueued, so executions left pending by a stopped process are
  // marked unknown and their plans disabled before a pass could see them.
  if (int n = dayparting::recover_pending(env); n > 0)
    std::fprintf(stderr, "[dayparting] %d slot execution(s) cut off by the last stop are unknown\n",
                 n);
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    // Rounds the simulated now down to a multiple of the period, then adds one period. With the
    // 15-minute period the comment above describes, 10:07:30 gives 10:15:00. The fixed dedupe_key
    // gives the recurring job the same identity at every start.
    sim::enqueue_job(c, {.kind = dayparting::kPassJob,
                         .due_at = now - now % dayparting::kPassEveryMs + dayparting::kPassEveryMs,
                         .every_ms = dayparting::kPassEveryMs,
                         .dedupe_key = "dayparting.pass.recurring"});
    sim::enqueue_job(c, {.kind = dayparting::kPassJob, .due_at = now});
  });
  sim::wake_schedulers();
  return {};
}

} // namespace

// Registers the family's routes, seed and start hooks under the name dayparting.
TALVEX_FAMILY(dayparting, .routes = routes, .seed = seed, .start = start);

} // namespace talvex::api
