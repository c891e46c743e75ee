// Creation jobs (/ads/creation-jobs): the wizard saves its input as a draft, a preview checks it
// and plans one step per Amazon entity, the user confirms with the preview's hash, and the
// scheduler builds the campaign in the background (api/creation_worker.hpp). Every answer is the
// whole job; every change names the job's `version` and moves it on, so a stale request or one
// that races the worker is refused (409) and changes nothing.
//
//   draft ─preview→ ready ─confirm→ queued → running → succeeded | failed | unknown
//   ready ─draft→ draft (a new preview is needed); ready ─preview→ ready (a fresh preview)
//   draft, ready, queued ─cancel→ cancelled
//   failed ─retry→ queued (steps not succeeded only)
//   unknown ─reconcile (the unclear step, with the id Amazon shows)→ queued
//   unknown ─recover (no step unclear)→ queued
#include <cstdlib>
#include <regex>

#include "api/creation_plan.hpp"
#include "api/creation_worker.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_store.hpp"
#include "store/creation_jobs.hpp"
#include "store/fault_settings.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
using store::creation::Job;

// The wizard's writes require every one of these scopes. The route check below only asks for any
// one of the manage scopes.
const std::vector<std::string> kCreateScopes = {"ads:campaign:manage", "ads:ad-group:create",
                                                "ads:ad:create", "ads:product-target:create"};

// Real time a preview stays valid: TALVEX_SERVER_CREATION_PREVIEW_TTL seconds (default 900);
// the fault flag `creationPreviewTtlMs` overrides it in tests.
std::int64_t preview_ttl_ms(http::Services &s) {
  // A test fault flag wins only when it is an integer. Any other value falls through to the
  // environment.
  const Json flag = s.faults.flag_value("creationPreviewTtlMs");
  if (flag.is_number_integer())
    return flag.get<std::int64_t>();
  if (const char *v = std::getenv("TALVEX_SERVER_CREATION_PREVIEW_TTL"); v && *v) {
    char *end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    // The environment value counts only when it is all digits and positive. "600" gives 600,000
    // ms, while "600s", "0" or "-5" fall back to the default.
    if (end && *end == 0 && n > 0)
      return n * 1000;
  }
  return 15 * 60 * 1000;
}

void require_create_scopes(http::Ctx &c) {
  // Stops at the first missing scope in list order and names it in the 403.
  for (const auto &s : kCreateScopes)
    if (!c.auth().has(s))
      throw ApiError(403, "forbidden", "creating campaigns needs the scope " + s,
                     {{"scope", s}});
}

std::int64_t id_param(http::Ctx &c) {
  // An id that does not parse is answered like a missing job, with 404.
  const auto id = store::ads::parse_local_id(c.param("id"));
  if (!id)
    throw ApiError(404, "not_found", "creation job not found");
  return *id;
}

Job load(http::Ctx &c) {
  const std::int64_t id = id_param(c);
  // The lookup is keyed by the caller's organisation as well as the id, so another organisation's
  // job is also a 404.
  auto j = c.services.db.read(
      [&](store::Connection &conn) { return store::creation::find(conn, c.auth().org_id, id); });
  if (!j)
    throw ApiError(404, "not_found", "creation job not found");
  return *j;
}

// 409 unless the job is in one of `allowed`, then 409 unless `version` is the job's.
void require_state(const Job &j, const Json &body, std::initializer_list<const char *> allowed,
                   const char *action) {
  bool ok = false;
  for (const char *s : allowed)
    ok = ok || j.status == s;
  // Status is checked before version, so a job in the wrong state answers invalid_status even when
  // the version is also stale. A body without an integer version is a 400, not a 409.
  if (!ok)
    throw ApiError(409, "invalid_status",
                   std::string("a ") + j.status + " job cannot be sent to " + action,
                   {{"status", j.status}, {"version", j.version}});
  if (!body.contains("version") || !body["version"].is_number_integer())
    throw ApiError(400, "invalid_field", "version is required", {{"field", "version"}});
  if (body["version"].get<std::int64_t>() != j.version)
    throw ApiError(409, "version_conflict", "the job changed meanwhile; reload it",
                   {{"currentVersion", j.version}, {"status", j.status}});
}

// Saves the job (compare-and-set on its version); 409 when something else changed it first.
Json commit(http::Ctx &c, Job &j, bool run_now = false) {
  // The save and, when run_now is set, the queued run happen inside one write call. A failed
  // compare-and-set returns before anything is enqueued.
  const bool saved = c.services.db.write([&](store::Connection &conn) {
    if (!store::creation::save(conn, j, store::now_ms()))
      return false;
    if (run_now)
      creation::enqueue_run(conn, j.id, c.services.clock.now_ms());
    return true;
  });
  if (!saved)
    throw ApiError(409, "version_conflict", "the job changed meanwhile; reload it");
  // Schedulers are woken only after the write call has returned, so the run they pick up is
  // already stored.
  if (run_now)
    sim::wake_schedulers();
  return creation::to_json(j);
}

store::creation::Account account_of(http::Ctx &c, const Json &input) {
  // A missing or unparsable accountId and an account outside the caller's organisation all end in
  // the same 422.
  const auto id = store::ads::parse_local_id(input.value("accountId", ""));
  auto a = id ? c.services.db.read([&](store::Connection &conn) {
    return store::creation::account(conn, c.auth().org_id, *id);
  })
              : std::nullopt;
  if (!a)
    throw ApiError(422, "invalid_input", "accountId names no ad account of yours",
                   {{"field", "accountId"}});
  return *a;
}

// Drops everything the last preview produced: hash, expiry and steps. The job must be previewed
// again before confirm can accept it.
void reset_preview(Job &j) {
  j.input_hash.clear();
  j.preview_expires.reset();
  j.steps = Json::array();
}

http::Reply list_jobs(http::Ctx &c) {
  // Listing requires an accountId query. An account outside the caller's organisation is a 404,
  // and an account without jobs gives an empty array.
  const auto id = store::ads::parse_local_id(c.query("accountId").value_or(""));
  if (!id)
    throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  return c.services.db.read([&](store::Connection &conn) {
    if (!store::creation::account(conn, c.auth().org_id, *id))
      throw ApiError(404, "account_not_found", "ad account not found");
    Json out = Json::array();
    for (const auto &j : store::creation::list(conn, c.auth().org_id, *id))
      out.push_back(creation::to_json(j));
    return out;
  });
}

http::Reply capabilities(http::Ctx &) {
  // The targeting lists per type match those creation::check accepts for each campaign type.
  return Json{{"campaignTypes", {"sponsoredProducts", "sponsoredDisplay", "sponsoredBrands"}},
              {"targetingByType",
               {{"sponsoredProducts", {"auto", "keywords", "products"}},
                {"sponsoredBrands", {"keywords", "products"}},
                {"sponsoredDisplay", {"products", "audiences"}}}},
              {"displayFormats", {"image", "video"}},
              {"brandFormats", {"productCollection", "storeSpotlight", "video", "brandVideo"}}};
}

http::Reply create_job(http::Ctx &c) {
  require_create_scopes(c);
  const Json &body = c.body();
  const std::string key = http::write_safety::require_request_key(body);
  // The input is normalised before the account check, so the account is read from the same input
  // that is stored and passed to write_safety::once.
  const Json input = creation::normalise(body.value("input", Json(nullptr)));
  const auto account = account_of(c, input);
  http::Reply r = http::write_safety::once(
      c.services, c, "creation-job.create", key, Json{{"input", input}}, [&]() -> http::Reply {
        Job j;
        j.enterprise_id = c.auth().org_id;
        j.account_id = account.id;
        j.created_by = c.auth().user_id;
        j.request_key = key;
        j.status = "draft";
        j.input = input;
        j.created_at = j.updated_at = store::now_ms();
        j.id = c.services.db.write(
            [&](store::Connection &conn) { return store::creation::insert(conn, j); });
        return http::Reply(201, creation::to_json(j));
      });
  // Error answers, including replayed ones, are returned as they are.
  if (r.status >= 300)
    return r;
  // A repeat answers the job as it is now, not as it was first saved.
  auto now = c.services.db.read([&](store::Connection &conn) {
    return store::creation::find_by_key(conn, c.auth().org_id, key);
  });
  // When no job is found under the key, the first answer is returned unchanged.
  return now ? http::Reply(r.status, creation::to_json(*now)) : r;
}

http::Reply update_draft(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  const Json &body = c.body();
  require_state(j, body, {"draft", "ready"}, "draft");
  // A body without `input` keeps the stored input. A post carrying only the version therefore
  // still returns the job to draft and drops its preview.
  const Json input = creation::normalise(body.value("input", j.input));
  // The account is checked on the new input, so moving a job to another of the caller's own
  // accounts is refused too.
  if (account_of(c, input).id != j.account_id)
    throw ApiError(422, "invalid_input", "a job stays with its ad account",
                   {{"field", "accountId"}});
  j.input = input;
  j.status = "draft";
  reset_preview(j);
  return commit(c, j);
}

http::Reply preview(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  require_state(j, c.body(), {"draft", "ready"}, "preview");
  const auto account = account_of(c, j.input);
  // Currency and authorisation are checked at preview, not when the draft is created or changed.
  if (account.currency != "USD")
    throw ApiError(422, "invalid_input", "campaigns are created on USD accounts only",
                   {{"field", "accountId"}});
  if (!account.usable)
    throw ApiError(422, "invalid_input", "the ad account needs authorizing first",
                   {{"field", "accountId"}});
  // Today is the account's local day taken from the services clock, through zone_or_utc of the
  // account's zone.
  const std::string today = sim::format_day(
      sim::zone_or_utc(account.timezone).local(c.services.clock.now_ms()).day);
  // Checking and planning share one read. The dereference of the product lookup relies on check
  // having already refused any SKU missing from the catalogue.
  Json steps = c.services.db.read([&](store::Connection &conn) {
    creation::check(conn, c.auth().org_id, j.input, today);
    Json planned = creation::plan(j.input);
    for (auto &s : planned)
      if (s["kind"] == "productAd")
        s["data"]["asin"] =
            store::creation::product(conn, j.account_id, s["data"]["sku"].get<std::string>())->asin;
    return planned;
  });
  j.steps = steps;
  // The hash covers the input and the planned steps, including the looked-up ASINs. A catalogue
  // change that alters an ASIN therefore gives a different hash on the next preview.
  j.input_hash = creation::input_hash(j.input, steps);
  // Expiry is measured on store::now_ms, while `today` above comes from the services clock.
  j.preview_expires = store::now_ms() + preview_ttl_ms(c.services);
  j.status = "ready";
  j.error.clear();
  return commit(c, j);
}

http::Reply confirm(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  const Json &body = c.body();
  require_state(j, body, {"ready"}, "confirm");
  // A missing inputHash compares as the empty string, which cannot equal a hash this preview
  // stored.
  if (body.value("inputHash", "") != j.input_hash)
    throw ApiError(409, "preview_mismatch", "the input differs from the one previewed",
                   {{"status", j.status}});
  // A preview whose expiry equals the current time already counts as expired.
  if (!j.preview_expires || *j.preview_expires <= store::now_ms())
    throw ApiError(409, "preview_expired", "the preview expired; preview the job again",
                   {{"status", j.status}});
  j.status = "queued";
  // Passing true queues the run in the same write as the status change and wakes the schedulers.
  return commit(c, j, true);
}

http::Reply retry(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  require_state(j, c.body(), {"failed"}, "retry");
  // Only rejected steps return to pending. Succeeded steps, with their platform ids, are left as
  // they are.
  for (auto &s : j.steps)
    if (s.value("state", "") == "rejected")
      s["state"] = "pending";
  j.status = "queued";
  j.error.clear();
  return commit(c, j, true);
}

http::Reply recover(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  require_state(j, c.body(), {"unknown"}, "recover");
  // Recover is refused while any step is unclear; that step has to go through reconcile with
  // Amazon's id first.
  if (auto i = creation::unclear_step(j))
    throw ApiError(409, "step_unclear",
                   "step " + j.steps[*i]["key"].get<std::string>() +
                       " is unclear: verify it with the id Amazon shows first",
                   {{"status", j.status}, {"stepKey", j.steps[*i]["key"]}});
  j.status = "queued";
  j.error.clear();
  // Clearing settle_at along with the error lets the queued job start fresh.
  j.settle_at.reset();
  return commit(c, j, true);
}

http::Reply reconcile(http::Ctx &c) {
  require_create_scopes(c);
  Job j = load(c);
  const Json &body = c.body();
  require_state(j, body, {"unknown"}, "reconcile");
  // Only the first unclear step, as unclear_step returns it, can be reconciled. The client must
  // name it by stepKey, so an id cannot be bound to a step other than the one shown.
  const auto i = creation::unclear_step(j);
  if (!i)
    throw ApiError(422, "invalid_input", "no step of this job is unclear; recover it instead",
                   {{"field", "stepKey"}});
  if (body.value("stepKey", "") != j.steps[*i]["key"])
    throw ApiError(422, "invalid_input",
                   "verify the first unclear step: " + j.steps[*i]["key"].get<std::string>(),
                   {{"field", "stepKey"}});
  // Digits only, 1 to 64 of them. "123" passes; "", "12a" and a 65-digit string are refused.
  static const std::regex digits("^[0-9]{1,64}$");
  const std::string pid = body.value("platformId", "");
  if (!std::regex_match(pid, digits))
    throw ApiError(422, "invalid_input", "an Amazon id has 1 to 64 digits",
                   {{"field", "platformId"}});
  // bind_step receives the version read at load. A returned reason means the id did not match and
  // is answered with 422; an empty result means the step was bound.
  if (auto why = creation::bind_step(c.services.db, c.services.faults, c.auth().org_id, j.id,
                                     j.version, *i, pid, c.services.clock.now_ms()))
    throw ApiError(422, "platform_mismatch", *why, {{"field", "platformId"}});
  // The job is read again so the answer shows it as stored after binding, and its run is queued in
  // the same write.
  auto bound = c.services.db.write([&](store::Connection &conn) {
    auto fresh = store::creation::find(conn, c.auth().org_id, j.id);
    creation::enqueue_run(conn, j.id, c.services.clock.now_ms());
    return fresh;
  });
  sim::wake_schedulers();
  return creation::to_json(*bound);
}

http::Reply cancel(http::Ctx &c) {
  // Cancel checks only the route's manage scope, not the creation scopes the other writes require.
  Job j = load(c);
  require_state(j, c.body(), {"draft", "ready", "queued"}, "cancel");
  j.status = "cancelled";
  return commit(c, j);
}

void routes(http::Router &r, http::Services &) {
  // Reading needs any one of these two scopes; writing needs campaign management.
  const std::vector<std::string> read = {"ads:campaign:read", "ads:campaign:manage"};
  const std::vector<std::string> manage = {"ads:campaign:manage"};
  r.get("/ads/creation-jobs", {.scopes_any = read}, list_jobs);
  r.get("/ads/creation-jobs/capabilities", {.scopes_any = read}, capabilities);
  r.get("/ads/creation-jobs/{id}", {.scopes_any = read},
        [](http::Ctx &c) -> http::Reply { return creation::to_json(load(c)); });
  r.post("/ads/creation-jobs", {.scopes_any = manage}, create_job);
  r.post("/ads/creation-jobs/{id}/draft", {.scopes_any = manage}, update_draft);
  r.post("/ads/creation-jobs/{id}/preview", {.scopes_any = manage}, preview);
  r.post("/ads/creation-jobs/{id}/confirm", {.scopes_any = manage}, confirm);
  r.post("/ads/creation-jobs/{id}/retry", {.scopes_any = manage}, retry);
  r.post("/ads/creation-jobs/{id}/reconcile", {.scopes_any = manage}, reconcile);
  r.post("/ads/creation-jobs/{id}/recover", {.scopes_any = manage}, recover);
  r.post("/ads/creation-jobs/{id}/cancel", {.scopes_any = manage}, cancel);
}

// The previous process is gone: its claims and leased runs end now, and unfinished jobs run on
// within seconds instead of waiting out a lease.
http::FamilyState start(http::Services &s) {
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    // Each id that release_all_after_restart returns gets a run queued at the current clock time.
    for (std::int64_t id : store::creation::release_all_after_restart(c, creation::kRunJob, now))
      creation::enqueue_run(c, id, now);
  });
  sim::wake_schedulers();
  return {};
}

} // namespace

TALVEX_FAMILY(creation_jobs, .routes = routes, .start = start);

} // namespace talvex::api
