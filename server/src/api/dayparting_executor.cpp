/*
 * Executes enabled dayparting plans against their campaigns through the change path. A scheduled
 * job calls run_pass, which reads the active plans, finds for each plan the slot covering the
 * current local hour in its zone, and drops occurrences already claimed. On days with a clock
 * change it also records skipped occurrences whose hours do not exist. The remaining occurrences
 * run in batches of 50 through change::apply_batch: one transaction claims the executions and
 * opens the changes, and another records the outcomes. An unknown outcome disables the plan and
 * notifies its author, and recover_pending turns executions left pending at startup into unknown.
 */
#include "api/dayparting_executor.hpp"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "domain/dayparting.hpp"
#include "http/router.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_store.hpp"
#include "store/dayparting.hpp"
#include "store/sim_clock.hpp"

namespace talvex::api::dayparting {
namespace store_dp = store::dayparting;
namespace slots = domain::dayparting;

namespace {

// This status and budget view is what the change path records as a campaign's before and after.
Json business_of(const store_dp::CampaignRef &c) {
  return {{"status", c.status}, {"budgetAmount", store::ads::money(c.budget)}};
}

// load resolves the campaign by local id alone, without an enterprise scope, and returns nullopt
// when it is gone.
change::EntityOps make_ops(std::string action) {
  change::EntityOps ops;
  ops.entity_kind = "campaign";
  ops.action = std::move(action);
  ops.load = [](store::Connection &c, const change::Item &i) -> std::optional<change::Current> {
    auto id = store::ads::parse_local_id(i.entity_id);
    auto row = id ? store_dp::find_campaign(c, *id) : std::nullopt;
    if (!row)
      return std::nullopt;
    return change::Current{store::ads::version_text(row->updated_at), business_of(*row),
                           row->platform_id, row->account_id};
  };
  // The item's request is sent unchanged as the platform update body.
  ops.call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update("campaign", cur.platform_id, i.request);
  };
  // After a platform success, only the keys present in the request are written. A pause request
  // updates the state and passes nullopt for the budget. The row is then re-read to report the new
  // version and values.
  ops.store = [](store::Connection &c, const change::Current &, const change::Item &i,
                 const sim::PlatformResult &) {
    const std::int64_t id = *store::ads::parse_local_id(i.entity_id);
    std::optional<std::string> state;
    std::optional<std::int64_t> budget;
    if (i.request.contains("state"))
      state = i.request["state"].get<std::string>();
    if (i.request.contains("budgetAmount"))
      budget = i.request["budgetAmount"].get<std::int64_t>();
    const std::int64_t version = store_dp::update_campaign(c, id, state, budget, store::now_ms());
    const auto row = store_dp::find_campaign(c, id);
    Json after = business_of(*row);
    return change::Stored{"", store::ads::version_text(version), after,
                          Json{{"id", i.entity_id}, {"status", row->status},
                               {"budgetAmount", store::ads::money(row->budget)}}};
  };
  // Reconcile reads Amazon only: the change is there when Amazon holds every requested value.
  ops.observe = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    // A campaign absent from Amazon counts as not applied. On a match, Amazon's copy becomes the
    // outcome's entity.
    sim::PlatformResult r;
    r.platform_id = cur.platform_id;
    auto seen = p.read("campaign", cur.platform_id);
    bool applied = seen.has_value();
    for (auto it = i.request.begin(); applied && it != i.request.end(); ++it)
      applied = seen->data.contains(it.key()) && seen->data[it.key()] == it.value();
    r.outcome = applied ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
    if (applied)
      r.entity = seen;
    else
      r.message = "Amazon does not hold this change";
    return r;
  };
  return ops;
}

// A budget slot sends budgetAmount; a pause slot sends state paused; any other action sends state
// enabled.
Json request_of(const slots::Slot &s) {
  if (s.action == "budget")
    return {{"budgetAmount", *s.amount}};
  return {{"state", s.action == "pause" ? "paused" : "enabled"}};
}

std::string describe(const slots::Slot &s, const std::string &currency) {
  if (s.action == "budget")
    return "Daily budget set to " + store::ads::money(*s.amount).dump() + " " + currency;
  return s.action == "pause" ? "Campaign paused" : "Delivery resumed";
}

// Hours are not zero-padded, so a slot from 9 to 17 reads "<day> 9:00–17:00".
std::string occurrence_text(const std::string &local_day, const slots::Slot &s) {
  return local_day + " " + std::to_string(s.start) + ":00–" + std::to_string(s.end) + ":00";
}

// Nothing is sent without a notifier or an author. A failure is only logged, so the execution
// already recorded stays as it is.
void tell_author(Env &env, const store_dp::Plan &plan, const std::string &message) {
  if (!env.notifier || !plan.author_user_id)
    return;
  sim::NotificationInput n;
  n.title = "Dayparting plan \"" + plan.name + "\" needs reconciling";
  n.body = message + " The plan was disabled; reconcile it with Amazon before enabling it again.";
  n.type = "ads.dayparting";
  n.severity = "warning";
  n.data = {{"link", "/schedule"},
            {"planId", std::to_string(plan.id)},
            {"accountId", std::to_string(plan.account_id)}};
  try {
    env.notifier->notify_user(plan.enterprise_id, *plan.author_user_id, n);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[dayparting] could not notify the plan's author: %s\n", e.what());
  }
}

// An uncertain outcome: the plan stops, nothing is retried, its author is told.
void hold_unknown(Env &env, const store_dp::Plan &plan, std::int64_t execution_id,
                  const std::string &message, std::optional<std::int64_t> change_id) {
  // Finish, last status and disabling happen in one transaction; the author is told after it.
  env.db.write([&](store::Connection &c) {
    store_dp::finish(c, execution_id, "unknown", message, change_id);
    store_dp::set_last_execution(c, plan.id, "unknown", message, env.clock.now_ms());
    store_dp::set_active(c, plan.id, false, store::now_ms());
  });
  tell_author(env, plan, message);
}

// Records the occurrences of the local day whose every hour the clock change skipped.
int record_skipped(Env &env, const store_dp::Plan &plan, const std::vector<slots::Slot> &list,
                   const sim::LocalTime &lt) {
  // Only today's slots that have already ended (end at or before the current local hour) are
  // checked, and a slot is recorded as skipped when none of its hours exists. For example, when
  // clocks jump from 2:00 to 3:00, a 2–3 slot is recorded once the local hour reaches 3.
  int n = 0;
  const int weekday = sim::weekday(lt.day);
  for (const slots::Slot &s : list) {
    if (s.day != weekday || s.end > lt.hour)
      continue;
    bool any = false;
    for (int h = s.start; h < s.end && !any; ++h)
      any = local_hour_exists(*plan.timezone, lt.day, h);
    if (any)
      continue;
    store_dp::Execution e;
    e.enterprise_id = plan.enterprise_id;
    e.account_id = plan.account_id;
    e.plan_id = plan.id;
    e.campaign_id = plan.campaign_id;
    e.local_day = sim::format_day(lt.day);
    e.slot_key = slots::slot_key(s);
    e.action = s.action;
    e.status = "skipped";
    e.message = "Skipped: " + occurrence_text(*e.local_day, s) +
                " does not exist in " + *plan.timezone + " (clocks moved forward)";
    e.performed_at = env.clock.now_ms();
    // The read is a cheap check; claim inside the write still decides, so only a successful claim
    // is counted.
    if (env.db.read([&](store::Connection &c) {
          return store_dp::claimed(c, plan.id, *e.local_day, *e.slot_key);
        }))
      continue;
    const bool claimed = env.db.write([&](store::Connection &c) {
      return store_dp::claim(c, e).has_value();
    });
    n += claimed ? 1 : 0;
  }
  return n;
}

// The slots of a plan's stored text. Parsing is a pure function of the text, so each distinct
// text is parsed once per process: a pass then reads thousands of plans without building their
// JSON again.
std::shared_ptr<const std::vector<slots::Slot>> slots_of(const std::string &text) {
  // Parsing happens outside the lock, so two threads may parse the same text. emplace keeps the
  // first entry, and each caller gets an equal list. Text that is not a JSON array yields an empty
  // list, and that is cached too.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const std::vector<slots::Slot>>> parsed;
  {
    std::lock_guard lock(mutex);
    if (auto it = parsed.find(text); it != parsed.end())
      return it->second;
  }
  const Json json = Json::parse(text, nullptr, false);
  auto list = std::make_shared<const std::vector<slots::Slot>>(
      json.is_array() ? slots::slots_from_json(json) : std::vector<slots::Slot>{});
  std::lock_guard lock(mutex);
  if (parsed.size() >= 20000) // edited plans leave texts behind: start afresh now and then
    parsed.clear();
  parsed.emplace(text, list);
  return list;
}

// A slot occurrence due now: its plan, slot and the claim that will record it.
struct Due {
  // This points into the plan list of the calling run_pass, which must outlive the batch.
  const store_dp::Plan *plan = nullptr;
  slots::Slot slot;
  store_dp::Execution claim;
  std::optional<std::int64_t> execution_id; // set once claimed
  // Filled in by before_open from the campaign; it stays empty if the campaign is missing.
  std::string currency;
};

// Plans whose local day has a clock change: only they can hold hours that do not exist.
bool clock_changes_today(const sim::TimeZone &zone, std::int64_t day) {
  // Compares the zone's offset 12 hours before and 36 hours after the start of the day, a 48-hour
  // window around the local day. A change near the window's edges may also flag a neighbouring
  // day, which only costs one extra check.
  return zone.offset_at(day * 86400 - 43200) != zone.offset_at(day * 86400 + 129600);
}

// The occurrence of `plan` due at `now`, unless claimed before.
std::optional<Due> due_now(store::Connection &c, const store_dp::Plan &plan, std::int64_t now) {
  // Plans without a zone, or in an older format, or whose zone is unknown, never produce an
  // occurrence.
  if (!plan.timezone || plan.schedule_version != 1)
    return std::nullopt;
  const sim::TimeZone *zone = sim::find_zone(*plan.timezone);
  if (!zone)
    return std::nullopt;
  const sim::LocalTime lt = zone->local(now);
  const auto list = slots_of(plan.slots_text);
  const slots::Slot *slot = slots::slot_at(*list, sim::weekday(lt.day), lt.hour);
  if (!slot)
    return std::nullopt;
  Due d;
  d.plan = &plan;
  d.slot = *slot;
  store_dp::Execution &e = d.claim;
  e.enterprise_id = plan.enterprise_id;
  e.account_id = plan.account_id;
  e.plan_id = plan.id;
  e.campaign_id = plan.campaign_id;
  e.local_day = sim::format_day(lt.day);
  e.slot_key = slots::slot_key(*slot);
  e.action = slot->action;
  e.status = "pending";
  e.request = request_of(*slot);
  e.performed_at = now;
  // The claim check runs inside the evaluation read, so an occurrence claimed by an earlier pass
  // leaves this pass with nothing to write.
  if (store_dp::claimed(c, plan.id, *e.local_day, *e.slot_key))
    return std::nullopt;
  return d;
}

// Runs a batch of due occurrences through the change path: one transaction claims them (only
// while each plan is still active in the version this pass read) and opens their changes, the
// platform calls follow, one transaction records every outcome with its execution.
void run_batch(Env &env, std::vector<Due> &batch, PassReport &report) {
  // items is index-aligned with batch, and each hook uses its index to reach the matching Due.
  std::vector<change::BatchItem> items;
  items.reserve(batch.size());
  for (const Due &d : batch)
    items.push_back({&slot_ops(d.slot.action),
                     change::Actor{d.plan->enterprise_id, d.plan->author_user_id,
                                   "Dayparting: " + d.plan->name, change::Source::Dayparting,
                                   &env.clock},
                     change::Item{.entity_id = std::to_string(d.plan->campaign_id),
                                  .request = d.claim.request}});
  change::BatchHooks hooks;
  hooks.before_open = [&](store::Connection &c, std::size_t i) {
    Due &d = batch[i];
    auto fresh = store_dp::find_plan(c, d.plan->enterprise_id, d.plan->id);
    // An item whose plan was disabled or edited since the evaluation read, or whose occurrence is
    // already claimed, is skipped: returning false opens no change.
    if (!fresh || !fresh->active || fresh->updated_at != d.plan->updated_at)
      return false;
    d.execution_id = store_dp::claim(c, d.claim);
    if (!d.execution_id)
      return false;
    store_dp::set_last_execution(c, d.plan->id, "pending",
                                 "Running " + occurrence_text(*d.claim.local_day, d.slot),
                                 d.claim.performed_at);
    if (auto camp = store_dp::find_campaign(c, d.plan->campaign_id))
      d.currency = camp->currency;
    return true;
  };
  hooks.settled = [&](store::Connection &c, std::size_t i, const change::Outcome &o) {
    const Due &d = batch[i];
    // Skipped items have no execution, so there is nothing to record.
    if (!d.execution_id)
      return;
    const std::string when = occurrence_text(*d.claim.local_day, d.slot) + ": ";
    const std::int64_t at = env.clock.now_ms();
    const std::optional<std::int64_t> change_id =
        o.change_id ? std::optional(o.change_id) : std::nullopt;
    switch (o.status) {
    case change::Outcome::Status::Succeeded: {
      const std::string msg = when + describe(d.slot, d.currency);
      store_dp::finish(c, *d.execution_id, "succeeded", msg, change_id);
      store_dp::set_last_execution(c, d.plan->id, "succeeded", msg, at);
      break;
    }
    case change::Outcome::Status::Failed: {
      // Refused before anything was sent (e.g. an earlier change of the campaign is unknown),
      // or refused by Amazon.
      const std::string msg =
          when + (o.change_id ? "Amazon refused: " : "Not sent to Amazon: ") + o.message;
      store_dp::finish(c, *d.execution_id, "failed", msg, change_id);
      store_dp::set_last_execution(c, d.plan->id, "failed", msg, at);
      break;
    }
    case change::Outcome::Status::Unknown: {
      // An uncertain outcome: the plan stops, nothing is retried, its author is told.
      const std::string msg = when + "Amazon's answer was lost; outcome unknown";
      store_dp::finish(c, *d.execution_id, "unknown", msg, change_id);
      store_dp::set_last_execution(c, d.plan->id, "unknown", msg, at);
      store_dp::set_active(c, d.plan->id, false, store::now_ms());
      break;
    }
    }
  };
  const auto outcomes = change::apply_batch(env.db, env.faults, items, hooks);
  // Only claimed items count as run. Authors of unknown outcomes are notified after apply_batch,
  // outside its transactions.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i].execution_id)
      continue;
    ++report.ran;
    if (outcomes[i].status == change::Outcome::Status::Unknown)
      tell_author(env, *batch[i].plan,
                  occurrence_text(*batch[i].claim.local_day, batch[i].slot) +
                      ": Amazon's answer was lost; outcome unknown");
  }
}

} // namespace

// "budget" (a slot's action) and "update_budget" (a change record's action) share one ops object.
// Any action other than budget or pause gets the resume ops.
const change::EntityOps &slot_ops(const std::string &action) {
  static const change::EntityOps budget = make_ops("update_budget");
  static const change::EntityOps pause = make_ops("pause");
  static const change::EntityOps resume = make_ops("resume");
  if (action == "budget" || action == "update_budget")
    return budget;
  if (action == "pause")
    return pause;
  return resume;
}

// Treats the local time as UTC, then converts back using the offsets 12 hours before and after.
// The hour exists if either conversion lands on the same day and hour. For a jump from +1 to +2 at
// local 2:00, hour 2 comes back as 3:00 and as 1:00, so it does not exist. An unknown zone answers
// true, so nothing is skipped.
bool local_hour_exists(const std::string &zone_name, std::int64_t day, int hour) {
  const sim::TimeZone *zone = sim::find_zone(zone_name);
  if (!zone)
    return true;
  const std::int64_t naive = day * 86400 + hour * 3600;
  for (std::int64_t probe : {naive - 43200, naive + 43200}) {
    const std::int64_t t = naive - zone->offset_at(probe);
    const sim::LocalTime lt = zone->local(t * 1000);
    if (lt.day == day && lt.hour == hour)
      return true;
  }
  return false;
}

PassReport run_pass(Env env, std::optional<std::int64_t> only_plan) {
  PassReport report;
  const std::int64_t now = env.clock.now_ms();
  // Plans are read once per pass. only_plan narrows evaluation to the plan just enabled, and
  // report.plans counts only the plans evaluated.
  const auto plans = env.db.read([](store::Connection &c) { return store_dp::active_plans(c); });
  // Evaluation in one read: most passes find every occurrence claimed already and write nothing.
  std::vector<Due> due;
  std::vector<const store_dp::Plan *> changing_clocks;
  env.db.read([&](store::Connection &c) {
    for (const store_dp::Plan &plan : plans) {
      if (only_plan && plan.id != *only_plan)
        continue;
      ++report.plans;
      try {
        if (plan.timezone && plan.schedule_version == 1)
          if (const sim::TimeZone *zone = sim::find_zone(*plan.timezone);
              zone && clock_changes_today(*zone, zone->local(now).day))
            changing_clocks.push_back(&plan);
        // An error in one plan is logged and only that plan is left out of this pass.
        if (auto d = due_now(c, plan, now))
          due.push_back(std::move(*d));
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[dayparting] plan %lld: %s\n", static_cast<long long>(plan.id),
                     e.what());
      }
    }
  });
  // Skipped occurrences are recorded before the due batches run, each in its own transaction.
  for (const store_dp::Plan *plan : changing_clocks) {
    try {
      const sim::LocalTime lt = sim::find_zone(*plan->timezone)->local(now);
      report.skipped += record_skipped(env, *plan, *slots_of(plan->slots_text), lt);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[dayparting] plan %lld: %s\n", static_cast<long long>(plan->id),
                   e.what());
    }
  }
  // A process that ends mid-batch leaves the whole batch unknown: batches stay small.
  constexpr std::size_t kBatch = 50;
  for (std::size_t from = 0; from < due.size(); from += kBatch) {
    std::vector<Due> batch(due.begin() + static_cast<std::ptrdiff_t>(from),
                           due.begin() + static_cast<std::ptrdiff_t>(std::min(due.size(), from + kBatch)));
    try {
      run_batch(env, batch, report);
    } catch (const change::SimulatedCrash &) {
      throw;
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[dayparting] a batch of %zu slot(s) failed: %s\n", batch.size(),
                   e.what());
    }
  }
  return report;
}

// The count includes executions whose plan no longer exists, even though those are not marked
// unknown.
int recover_pending(Env env) {
  const auto pending =
      env.db.read([](store::Connection &c) { return store_dp::pending_executions(c); });
  for (const store_dp::Execution &e : pending) {
    auto plan = env.db.read(
        [&](store::Connection &c) { return store_dp::find_plan(c, e.enterprise_id, e.plan_id); });
    if (!plan)
      continue;
    hold_unknown(env, *plan, e.id,
                 "The server stopped while this slot ran; Amazon's outcome is unknown",
                 std::nullopt);
  }
  return static_cast<int>(pending.size());
}

namespace {
// CPU time of the calling thread, in ms: a pass's own work, apart from waits and other load.
double thread_cpu_ms() {
  // Uses CLOCK_THREAD_CPUTIME_ID, so time the thread spends waiting does not count.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

const sim::JobHandlerRegistrar pass_job(kPassJob, [](sim::JobContext &job) {
  // The job fails without the platform's faults link, because run_pass needs it to build the
  // change path.
  if (!job.links.faults)
    return sim::JobResult::fail("no platform");
  std::optional<std::int64_t> only;
  // A planId in the payload restricts the pass to that plan, as set_state enqueues it.
  if (job.payload.contains("planId") && job.payload["planId"].is_number_integer())
    only = job.payload["planId"].get<std::int64_t>();
  try {
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = thread_cpu_ms();
    const PassReport r =
        run_pass({job.db, *job.links.faults, job.clock, job.links.notifier}, only);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              started)
                        .count();
    // The pass also keeps the saved clock recent, so a killed process restarts near this time.
    store::save_clock(job.db, job.now);
    return sim::JobResult::done(
        Json{{"plans", r.plans}, {"ran", r.ran}, {"skipped", r.skipped}, {"ms", ms},
             {"cpuMs", thread_cpu_ms() - cpu_started}});
  } catch (const change::SimulatedCrash &) {
    // A simulated crash is reported as a failed job; any other exception propagates out of the
    // handler.
    return sim::JobResult::fail("simulated crash after the platform call");
  }
});
} // namespace

} // namespace talvex::api::dayparting
