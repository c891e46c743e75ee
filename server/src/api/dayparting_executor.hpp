#pragma once
// Runs dayparting plans: at each pass, every active plan whose current local hour (in the plan's
// zone) falls in a slot claims that slot occurrence (plan, local day, slot) under a unique key in
// the transaction that records it pending, calls Amazon through the change path outside that
// transaction, then records the outcome. Due occurrences go in small batches: one transaction
// claims a batch and opens its changes, one records its outcomes. A claim found again means the
// occurrence already ran (restart, second worker, clock jump, re-enabling), so it never runs
// twice.
#include <cstdint>
#include <optional>

#include "change/runner.hpp"
#include "core/clock.hpp"
#include "sim/notification_sink.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::api::dayparting {

constexpr const char *kPassJob = "dayparting.pass";
constexpr std::int64_t kPassEveryMs = 15 * 60 * 1000; // every hour boundary of any zone

struct Env {
  store::Database &db;
  store::FaultControl &faults;
  const Clock &clock;
  sim::NotificationSink *notifier = nullptr;
};

struct PassReport {
  int plans = 0;
  int ran = 0;
  int skipped = 0;
};
// One pass at the clock's current time; `only_plan` limits it to one plan.
PassReport run_pass(Env env, std::optional<std::int64_t> only_plan = std::nullopt);

// Start-up: claims left pending by a process that ended between claim and outcome become
// "unknown", their plans are disabled and their authors told. Nothing is sent again.
int recover_pending(Env env);

// The change-path description of a campaign change made by a slot, by action
// ("budget", "pause", "resume").
const change::EntityOps &slot_ops(const std::string &action);

// Whether local hour `hour` of local day `day` exists in the zone (not skipped by a clock change).
bool local_hour_exists(const std::string &zone, std::int64_t day, int hour);

} // namespace talvex::api::dayparting
