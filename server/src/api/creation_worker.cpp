/*
 * Runs a creation job's planned steps in order against the simulated Amazon platform, under a
 * renewable claim so that only one run works a job at a time. Each turn, run_job reads the job
 * afresh, moves queued to running and picks the first step not yet succeeded. It saves that step
 * as running with a new attempt and hands it to run_step, whose change::Runner creates the entity;
 * step_ops' store hook then writes the local record and saves the job. A lost answer or an
 * interrupted step makes the job unknown until settle looks on Amazon for a matching entity that
 * no local record holds; if one exists, the job waits for bind_step to attach its id.
 */
#include "api/creation_worker.hpp"

#include <atomic>

#include "api/creation_plan.hpp"
#include "change/runner.hpp"
#include "http/router.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"
#include "store/campaigns.hpp"
#include "store/change_records.hpp"
#include "store/creation_ledger.hpp"
#include "store/identity.hpp"

namespace talvex::api::creation {
namespace {

using store::creation::Job;
namespace ent = store::entities;

// Lease length on the real clock; run_job renews once more than a quarter of it (15000 ms) has
// passed since the last renewal, so a run stays inside its lease between steps.
constexpr std::int64_t kClaimMs = 60000; // real ms; renewed before every step

// Amazon id of step i, or empty while it has none; steps 0 and 1 supply the campaign and ad group
// ids that child requests need.
std::string step_pid(const Job &j, std::size_t i) {
  const Json &p = j.steps[i]["platformId"];
  return p.is_string() ? p.get<std::string>() : "";
}

// Local record id of step i, only when the step stored an integer one.
std::optional<std::int64_t> step_local(const Job &j, std::size_t i) {
  const Json &s = j.steps[i];
  if (s.contains("localId") && s["localId"].is_number_integer())
    return s["localId"].get<std::int64_t>();
  return std::nullopt;
}

// Parents are always steps 0 and 1; for step 0 itself, or a job of one step, the missing parent id
// is empty text.
Json request_of(const Job &j, std::size_t i) {
  return amazon_request(j.input, j.steps[i], step_pid(j, 0), j.steps.size() > 1 ? step_pid(j, 1) : "");
}

// Key per job, step and attempt, e.g. job 12, step key "campaign", attempt 2 gives
// "creation-12-campaign-2", so each retry of a step carries a key different from its earlier
// attempts.
std::string intent_key(const Job &j, std::size_t i) {
  return "creation-" + std::to_string(j.id) + "-" + j.steps[i]["key"].get<std::string>() + "-" +
         std::to_string(j.steps[i].value("attempt", 0));
}

std::string intent_kind(const Job &j, std::size_t i) {
  return platform_kind(j.steps[i]) + ".create";
}

// Only these four kinds live in the entities table; campaigns have their own table and creatives
// get no local record, so both give nothing.
std::optional<ent::Kind> local_kind(const std::string &kind) {
  if (kind == "adGroup")
    return ent::Kind::AdGroup;
  if (kind == "keyword")
    return ent::Kind::Keyword;
  if (kind == "productTarget")
    return ent::Kind::Target;
  if (kind == "productAd")
    return ent::Kind::ProductAd;
  return std::nullopt;
}

// Whether a local record already holds that Amazon entity.
bool bound(store::Connection &c, const Job &j, const std::string &kind, const std::string &pid) {
  // Campaigns are looked up within the job's enterprise and account, the other local kinds by
  // Amazon id alone; creatives always count as unheld.
  if (kind == "campaign")
    return store::campaigns::find_by_platform_id(c, j.enterprise_id, j.account_id, pid).has_value();
  if (auto k = local_kind(kind))
    return ent::platform_id_bound(c, *k, pid);
  return false;
}

// Writes the local record of a created entity and marks the step succeeded (caller saves).
void store_created(store::Connection &c, Job &j, std::size_t i, const domain::PlatformEntity &e,
                   std::int64_t now) {
  // An ad group's parent comes from step 0's local id and every other child's from step 1's. A
  // missing parent throws before the caller reaches its save, even though the step was already
  // marked succeeded in memory.
  const std::string kind = platform_kind(j.steps[i]);
  Json &step = j.steps[i];
  step["state"] = "succeeded";
  step["platformId"] = e.platform_id;
  step.erase("error");
  if (kind == "campaign") {
    step["localId"] = store::campaigns::insert_from_platform(c, j.enterprise_id, j.account_id, e, now).id;
    return;
  }
  const auto k = local_kind(kind);
  if (!k)
    return; // creatives: Amazon's record is the one that matters here
  // Parent ids are dropped from Amazon's data because the parent goes to insert separately as a
  // local Parent.
  Json fields = e.data;
  fields.erase("campaignId");
  fields.erase("adGroupId");
  std::optional<ent::Parent> parent;
  if (kind == "adGroup") {
    if (auto id = step_local(j, 0))
      parent = ent::find_campaign_parent(c, j.enterprise_id, *id);
  } else if (auto id = step_local(j, 1)) {
    parent = ent::find_ad_group_parent(c, j.enterprise_id, *id);
  }
  if (!parent)
    throw std::runtime_error("the parent of step " + step["key"].get<std::string>() +
                             " has no local record");
  step["localId"] = ent::insert(c, *k, j.enterprise_id, *parent, fields, e.platform_id, now);
}

// Closes the change record opened for the step's current attempt, if one exists, passing the
// step's local id as JSON text or empty.
void settle_open_change(store::Connection &c, const Job &j, std::size_t i, const std::string &state,
                        const std::string &message, std::int64_t now) {
  if (auto id = store::ledger::change_of_intent(c, j.enterprise_id, intent_kind(j, i),
                                                intent_key(j, i)))
    store::settle_change(c, *id, state, message, now,
                         j.steps[i].contains("localId") ? j.steps[i]["localId"].dump() : "");
}

// Tells the creator how the job ended when a notifier is linked; success carries no severity,
// failed and other ends are warnings, and the link reopens the wizard on this job.
void notify_end(sim::JobContext &job, const Job &j) {
  if (!job.links.notifier)
    return;
  const std::string name = j.input.value("name", "");
  sim::NotificationInput n;
  n.type = "ads.creation";
  n.title = j.status == "succeeded" ? "Campaign created (paused)"
            : j.status == "failed"  ? "Campaign creation incomplete"
                                    : "Campaign creation needs checking";
  n.body = name + (j.error.empty() ? "" : ": " + j.error);
  n.severity = j.status == "succeeded" ? "" : "warning";
  n.data = {{"jobId", std::to_string(j.id)},
            {"status", j.status},
            {"link", "/campaigns/new?creationType=" + j.input.value("campaignType", "") +
                         "&job=" + std::to_string(j.id)}};
  try {
    job.links.notifier->notify_user(j.enterprise_id, j.created_by, n);
  } catch (...) {
    // a lost notification never undoes the job's outcome
  }
}

// Releases the claim on every exit from run_job; errors are swallowed because a destructor must
// not throw.
struct Claim {
  store::Database &db;
  std::int64_t id;
  std::string owner;
  ~Claim() {
    try {
      db.write([&](store::Connection &c) { store::creation::release(c, id, owner); });
    } catch (...) {
    }
  }
};

// Again: run_job reads the job afresh and goes on; Stop: run_job ends with done.
enum class Next { Again, Stop };

// The step's entity is unclear: the job waits as unknown for the settling read.
Next make_unclear(sim::JobContext &job, Job &j, std::size_t i, const std::string &why) {
  // The save and the run due at settle_at share one write, so a saved unknown job always has its
  // settling run queued; if the save does not take, nothing is notified and the caller re-reads.
  j.steps[i]["state"] = "unknown";
  j.status = "unknown";
  j.error = why;
  j.settle_at = job.now + kSettleDelayMs;
  const bool saved = job.db.write([&](store::Connection &c) {
    if (!store::creation::save(c, j, store::now_ms()))
      return false;
    enqueue_run(c, j.id, *j.settle_at);
    return true;
  });
  if (saved)
    notify_end(job, j);
  return saved ? Next::Stop : Next::Again;
}

// Looks on Amazon for what the unclear step would have made.
Next settle(sim::JobContext &job, Job &j) {
  // With no unclear step left, only the settle time is dropped and the job is saved as it stands.
  const auto i = unclear_step(j);
  if (!i) {
    j.settle_at.reset();
    return job.db.write([&](store::Connection &c) { return store::creation::save(c, j, store::now_ms()); })
               ? Next::Stop
               : Next::Again;
  }
  // Only unheld matches count, so an entity that a local record already holds is never taken for
  // this step's.
  sim::Platform platform(job.db, *job.links.faults);
  const std::string kind = platform_kind(j.steps[*i]);
  std::vector<std::string> found;
  // Amazon's entities that match and that no local record holds.
  for (const auto &e : platform.find(kind, j.account_id, identity(request_of(j, *i))))
    if (!job.db.read([&](store::Connection &c) { return bound(c, j, kind, e.platform_id); }))
      found.push_back(e.platform_id);
  const std::int64_t now = store::now_ms();
  return job.db.write([&](store::Connection &c) {
    j.settle_at.reset();
    // No match means the lost attempt made nothing: its change record fails and the step returns
    // to pending, so the next pass runs it with attempt + 1 and a fresh intent key. On a match,
    // the job stays unknown without a settle time, which run_job treats as nothing to do, until
    // bind_step attaches the id.
    if (found.empty()) {
      settle_open_change(c, j, *i, "failed", "Amazon holds no such entity", now);
      j.steps[*i]["state"] = "pending";
      j.status = "queued";
      j.error.clear();
    } else {
      j.error = "Amazon holds a matching " + kind + " (" + found.front() +
                "); verify it and enter its id";
    }
    return store::creation::save(c, j, now);
  }) ? (found.empty() ? Next::Again : Next::Stop)
     : Next::Again;
}

// The hooks capture ids by value rather than the Job. So store re-reads the job inside the
// runner's write and saves that copy, throwing instead when the save does not take. Stored carries
// the local id as JSON text, the job version, Amazon's data and the step.
change::EntityOps step_ops(const Job &j, std::size_t i) {
  change::EntityOps ops;
  ops.entity_kind = platform_kind(j.steps[i]);
  ops.action = "create";
  ops.creates = true;
  const std::int64_t account = j.account_id;
  const std::string kind = ops.entity_kind;
  const std::int64_t id = j.id;
  const std::int64_t enterprise = j.enterprise_id;
  ops.call = [kind, account](sim::Platform &p, const change::Current &, const change::Item &item) {
    return p.create(kind, account, item.request);
  };
  ops.store = [id, enterprise, i](store::Connection &c, const change::Current &,
                                  const change::Item &, const sim::PlatformResult &r) {
    auto fresh = store::creation::find(c, enterprise, id);
    if (!fresh || !r.entity)
      throw std::runtime_error("the creation job vanished while its step ran");
    const std::int64_t now = store::now_ms();
    store_created(c, *fresh, i, *r.entity, now);
    if (!store::creation::save(c, *fresh, now))
      throw std::runtime_error("the creation job changed while its step ran");
    Json answer = fresh->steps[i];
    return change::Stored{answer.value("localId", Json(nullptr)).dump(), std::to_string(fresh->version),
                          r.entity->data, answer};
  };
  return ops;
}

// Runs step i of a running job; the job was saved with the step `running`.
Next run_step(sim::JobContext &job, Job &j, std::size_t i) {
  const change::EntityOps ops = step_ops(j, i);
  // The creator's username names the actor; when no user is found, "creation job" is used.
  const auto user = job.db.read([&](store::Connection &c) { return store::user_by_id(c, j.created_by); });
  change::Actor actor{.company_id = j.enterprise_id,
                      .user_id = j.created_by,
                      .name = user ? user->username : "creation job",
                      .source = change::Source::Manual,
                      .clock = &job.clock};
  change::Runner runner(job.db, *job.links.faults, ops, actor);
  change::Outcome o;
  try {
    o = runner.apply({.request = request_of(j, i), .intent_key = intent_key(j, i)});
  } catch (const http::ApiError &e) {
    o.status = change::Outcome::Status::Failed;
    o.message = e.message();
  }
  using S = change::Outcome::Status;
  // On success the store hook has already saved the step as succeeded, so the loop only needs to
  // re-read.
  if (o.status == S::Succeeded)
    return Next::Again;
  // The job is re-read so the step is marked on the latest saved version; a job that no longer
  // exists stops the run.
  auto fresh = job.db.read([&](store::Connection &c) { return store::creation::find_any(c, j.id); });
  if (!fresh)
    return Next::Stop;
  j = *fresh;
  if (o.status == S::Unknown)
    return make_unclear(job, j, i, "Amazon's answer to step " + j.steps[i]["key"].get<std::string>() +
                                       " was lost: " + o.message);
  // A rejected step fails the whole job; run_job leaves failed jobs alone, so later steps are
  // never tried.
  j.steps[i]["state"] = "rejected";
  j.steps[i]["error"] = o.message;
  j.status = "failed";
  j.error = j.steps[i]["key"].get<std::string>() + ": " + o.message;
  const bool saved =
      job.db.write([&](store::Connection &c) { return store::creation::save(c, j, store::now_ms()); });
  if (saved)
    notify_end(job, j);
  return saved ? Next::Stop : Next::Again;
}

sim::JobResult run_job(sim::JobContext &job) {
  const std::int64_t id = job.payload.value("jobId", std::int64_t{0});
  const std::string owner = "run-" + std::to_string(job.id);
  std::int64_t renewed = 0;
  auto renew = [&] {
    const std::int64_t real = Clock::real_now_ms();
    renewed = real;
    return job.db.write(
        [&](store::Connection &c) { return store::creation::claim(c, id, owner, real, real + kClaimMs); });
  };
  if (!renew())
    return sim::JobResult::retry_at(job.now + 500); // another run holds the job; look again
  Claim claim{job.db, id, owner};
  // The guard bounds one run; after 10000 passes the job is looked at again a second later.
  for (int guard = 0; guard < 10000; ++guard) {
    if (Clock::real_now_ms() - renewed > kClaimMs / 4)
      renew();
    auto found = job.db.read([&](store::Connection &c) { return store::creation::find_any(c, id); });
    if (!found)
      return sim::JobResult::done();
    Job j = *found;
    // An unknown job with a settle time waits for it on the job clock; one without a settle time
    // falls through to done below.
    if (j.status == "unknown" && j.settle_at) {
      if (job.clock.now_ms() < *j.settle_at)
        return sim::JobResult::retry_at(*j.settle_at);
      if (settle(job, j) == Next::Stop)
        return sim::JobResult::done();
      continue;
    }
    if (j.status == "queued") {
      j.status = "running";
      job.db.write([&](store::Connection &c) { return store::creation::save(c, j, store::now_ms()); });
      continue; // re-read: a cancel may have won
    }
    if (j.status != "running")
      return sim::JobResult::done();
    std::optional<std::size_t> next;
    // Steps run strictly in plan order, so a child never runs before its parents hold Amazon ids.
    for (std::size_t i = 0; i < j.steps.size(); ++i)
      if (j.steps[i].value("state", "") != "succeeded") {
        next = i;
        break;
      }
    // All steps are done, so the job succeeds; the next pass sees succeeded and ends.
    if (!next) {
      j.status = "succeeded";
      j.error.clear();
      if (job.db.write([&](store::Connection &c) { return store::creation::save(c, j, store::now_ms()); }))
        notify_end(job, j);
      continue;
    }
    const std::size_t i = *next;
    const std::string state = j.steps[i].value("state", "");
    if (state == "running" || state == "unknown") {
      // Cut off mid-call: never sent again blind.
      if (make_unclear(job, j, i,
                       "step " + j.steps[i]["key"].get<std::string>() +
                           " was interrupted; Amazon is being checked") == Next::Stop)
        return sim::JobResult::done();
      continue;
    }
    // Saving the step as running with a raised attempt before the call is what lets a later run
    // recognise an interrupted call; if the save does not take, the loop re-reads instead of
    // calling.
    j.steps[i]["state"] = "running";
    j.steps[i]["attempt"] = j.steps[i].value("attempt", 0) + 1;
    j.steps[i].erase("error");
    if (!job.db.write([&](store::Connection &c) { return store::creation::save(c, j, store::now_ms()); }))
      continue;
    if (run_step(job, j, i) == Next::Stop)
      return sim::JobResult::done();
  }
  return sim::JobResult::retry_at(job.now + 1000);
}

// Registers run_job under kRunJob during static initialisation.
const sim::JobHandlerRegistrar handler(kRunJob, run_job);

} // namespace

// Queues a run of the creation job at due, allowing the scheduler up to 20 attempts.
void enqueue_run(store::Connection &c, std::int64_t job_id, std::int64_t due) {
  store::enqueue_job(c, {.kind = kRunJob, .payload = {{"jobId", job_id}}, .due_at = due,
                         .max_attempts = 20});
}

// First step whose outcome is unclear; running counts too, because a step saved as running outside
// an active call never had its answer recorded.
std::optional<std::size_t> unclear_step(const Job &j) {
  for (std::size_t i = 0; i < j.steps.size(); ++i) {
    const std::string s = j.steps[i].value("state", "");
    if (s == "unknown" || s == "running")
      return i;
  }
  return std::nullopt;
}

// Attaches a user-named Amazon id to step i, returning a reason on refusal or nothing once bound.
// The version is checked before and again inside the write, where the holder check also runs, so a
// job changed or an id bound meanwhile is refused. On success the step succeeds, its change record
// closes as succeeded and the job is queued again.
std::optional<std::string> bind_step(store::Database &db, store::FaultControl &faults,
                                     std::int64_t enterprise, std::int64_t job_id,
                                     std::int64_t expected_version, std::size_t i,
                                     const std::string &pid, std::int64_t) {
  auto found = db.read([&](store::Connection &c) { return store::creation::find(c, enterprise, job_id); });
  if (!found || found->version != expected_version)
    return "the job changed meanwhile";
  Job j = *found;
  const std::string kind = platform_kind(j.steps[i]);
  sim::Platform platform(db, faults);
  const auto e = platform.read(kind, pid);
  if (!e || e->account_id != j.account_id)
    return "this ad account has no " + kind + " " + pid + " on Amazon";
  const Json want = identity(request_of(j, i));
  // Every identity member must equal Amazon's value, and a member Amazon lacks compares as null;
  // e.g. a wanted name "Shoes" against "Shoes 2" refuses, naming the member.
  for (auto it = want.begin(); it != want.end(); ++it) {
    const Json have = e->data.value(it.key(), Json(nullptr));
    if (have != it.value())
      return "the Amazon " + kind + " differs from this step in " + it.key();
  }
  std::optional<std::string> why;
  db.write([&](store::Connection &c) {
    auto fresh = store::creation::find(c, enterprise, job_id);
    if (!fresh || fresh->version != expected_version) {
      why = "the job changed meanwhile";
      return;
    }
    j = *fresh;
    if (bound(c, j, kind, pid)) {
      why = "that Amazon " + kind + " is already held by another record";
      return;
    }
    const std::int64_t now = store::now_ms();
    store_created(c, j, i, *e, now);
    settle_open_change(c, j, i, "succeeded", "", now);
    j.status = "queued";
    j.error.clear();
    j.settle_at.reset();
    store::creation::save(c, j, now);
  });
  return why;
}

// API view of a job: ids as strings, and steps cut to key, kind, state, platformId (null when
// none) and any error. An empty hash becomes null and an empty error is left out.
Json to_json(const Job &j) {
  Json steps = Json::array();
  for (const auto &s : j.steps) {
    Json out = {{"key", s["key"]}, {"kind", s["kind"]}, {"state", s["state"]},
                {"platformId", s.value("platformId", Json(nullptr))}};
    if (s.contains("error"))
      out["error"] = s["error"];
    steps.push_back(std::move(out));
  }
  Json out = {{"id", std::to_string(j.id)},
              {"version", j.version},
              {"status", j.status},
              {"input", j.input},
              {"inputHash", j.input_hash.empty() ? Json(nullptr) : Json(j.input_hash)},
              {"previewExpiresAt", j.preview_expires ? Json(store::iso8601(*j.preview_expires))
                                                     : Json(nullptr)},
              {"steps", steps},
              {"accountId", std::to_string(j.account_id)},
              {"createdAt", store::iso8601(j.created_at)},
              {"updatedAt", store::iso8601(j.updated_at)}};
  if (!j.error.empty())
    out["error"] = j.error;
  return out;
}

} // namespace talvex::api::creation
