#include "api/dayparting_executor.hpp"

#include <chrono>
#include <cstdio>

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

Json business_of(const store_dp::CampaignRef &c) {
  return {{"status", c.status}, {"budgetAmount", store::ads::money(c.budget)}};
}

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
  ops.call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update("campaign", cur.platform_id, i.request);
  };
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

std::string occurrence_text(const std::string &local_day, const slots::Slot &s) {
  return local_day + " " + std::to_string(s.start) + ":00–" + std::to_string(s.end) + ":00";
}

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

bool run_plan(Env &env, const store_dp::Plan &plan, PassReport &report) {
  if (!plan.timezone || plan.schedule_version != 1)
    return false;
  const sim::TimeZone *zone = sim::find_zone(*plan.timezone);
  if (!zone)
    return false;
  const std::int64_t now = env.clock.now_ms();
  const sim::LocalTime lt = zone->local(now);
  const std::vector<slots::Slot> list = slots::slots_from_json(plan.slots);
  // Days with a clock change are rare; only they can hold hours that do not exist.
  if (zone->offset_at(lt.day * 86400 - 43200) != zone->offset_at(lt.day * 86400 + 129600))
    report.skipped += record_skipped(env, plan, list, lt);
  const slots::Slot *slot = slots::slot_at(list, sim::weekday(lt.day), lt.hour);
  if (!slot)
    return false;

  store_dp::Execution e;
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
  // Most passes find the occurrence claimed already: a read, so they never queue for the lock.
  if (env.db.read([&](store::Connection &c) {
        return store_dp::claimed(c, plan.id, *e.local_day, *e.slot_key);
      }))
    return false;
  // The claim: only while the plan is still active in the version this pass read.
  std::optional<std::string> currency;
  const auto claimed = env.db.write([&](store::Connection &c) -> std::optional<std::int64_t> {
    auto fresh = store_dp::find_plan(c, plan.enterprise_id, plan.id);
    if (!fresh || !fresh->active || fresh->updated_at != plan.updated_at)
      return std::nullopt;
    auto id = store_dp::claim(c, e);
    if (id) {
      store_dp::set_last_execution(c, plan.id, "pending",
                                   "Running " + occurrence_text(*e.local_day, *slot), now);
      if (auto camp = store_dp::find_campaign(c, plan.campaign_id))
        currency = camp->currency;
    }
    return id;
  });
  if (!claimed)
    return false;
  ++report.ran;

  change::Actor actor{plan.enterprise_id, plan.author_user_id, "Dayparting: " + plan.name,
                      change::Source::Dayparting, &env.clock};
  change::Runner runner(env.db, env.faults, slot_ops(slot->action), actor);
  change::Outcome o;
  try {
    o = runner.apply({.entity_id = std::to_string(plan.campaign_id), .request = e.request});
  } catch (const change::SimulatedCrash &) {
    throw; // as if the process ended here: the claim stays pending
  } catch (const http::ApiError &err) {
    o.status = change::Outcome::Status::Failed;
    o.message = err.message();
  }
  const std::string when = occurrence_text(*e.local_day, *slot) + ": ";
  switch (o.status) {
  case change::Outcome::Status::Succeeded: {
    const std::string msg = when + describe(*slot, currency.value_or(""));
    env.db.write([&](store::Connection &c) {
      store_dp::finish(c, *claimed, "succeeded", msg, o.change_id);
      store_dp::set_last_execution(c, plan.id, "succeeded", msg, env.clock.now_ms());
    });
    break;
  }
  case change::Outcome::Status::Failed: {
    const std::string msg = when + "Amazon refused: " + o.message;
    env.db.write([&](store::Connection &c) {
      store_dp::finish(c, *claimed, "failed", msg,
                       o.change_id ? std::optional(o.change_id) : std::nullopt);
      store_dp::set_last_execution(c, plan.id, "failed", msg, env.clock.now_ms());
    });
    break;
  }
  case change::Outcome::Status::Unknown:
    hold_unknown(env, plan, *claimed, when + "Amazon's answer was lost; outcome unknown",
                 o.change_id);
    break;
  }
  return true;
}

} // namespace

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
  const auto plans = env.db.read([](store::Connection &c) { return store_dp::active_plans(c); });
  for (const store_dp::Plan &plan : plans) {
    if (only_plan && plan.id != *only_plan)
      continue;
    ++report.plans;
    try {
      run_plan(env, plan, report);
    } catch (const change::SimulatedCrash &) {
      throw;
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[dayparting] plan %lld: %s\n", static_cast<long long>(plan.id),
                   e.what());
    }
  }
  return report;
}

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
const sim::JobHandlerRegistrar pass_job(kPassJob, [](sim::JobContext &job) {
  if (!job.links.faults)
    return sim::JobResult::fail("no platform");
  std::optional<std::int64_t> only;
  if (job.payload.contains("planId") && job.payload["planId"].is_number_integer())
    only = job.payload["planId"].get<std::int64_t>();
  try {
    const auto started = std::chrono::steady_clock::now();
    const PassReport r =
        run_pass({job.db, *job.links.faults, job.clock, job.links.notifier}, only);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              started)
                        .count();
    // The pass also keeps the saved clock recent, so a killed process restarts near this time.
    store::save_clock(job.db, job.now);
    return sim::JobResult::done(
        Json{{"plans", r.plans}, {"ran", r.ran}, {"skipped", r.skipped}, {"ms", ms}});
  } catch (const change::SimulatedCrash &) {
    return sim::JobResult::fail("simulated crash after the platform call");
  }
});
} // namespace

} // namespace talvex::api::dayparting
