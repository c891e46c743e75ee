#pragma once
// The background half of creation jobs: the scheduler handler that builds a confirmed job on
// Amazon one step at a time, the settling read of an unclear step, and the binding of an unclear
// step to an Amazon entity the user names (reconcile).
//
// A step is stored `running` before its Amazon call, and only the run that holds the job's claim
// calls Amazon. So a `running` step found by a run holding the claim was cut off (the process
// ended, or the run failed): it is never sent again. The job becomes `unknown` and, a short
// simulated delay later, a settling read looks on Amazon for what the step would have made:
// nothing there → the step returns to `pending` and the job runs on; found → the job stays
// `unknown` until the user verifies the step with that entity's id.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/creation_jobs.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::api::creation {

inline constexpr const char *kRunJob = "creation.run";
// Simulated delay before an unclear step is looked for on Amazon.
inline constexpr std::int64_t kSettleDelayMs = 3000;

// Schedules a run of the job at `due` (simulated ms), inside the caller's transaction. Call
// sim::wake_schedulers() after the commit.
void enqueue_run(store::Connection &c, std::int64_t job_id, std::int64_t due);

// Index of the first step that is `unknown` or `running`, if any.
std::optional<std::size_t> unclear_step(const store::creation::Job &j);

// Binds the unclear step `index` to the Amazon entity `platform_id` after reading it and checking
// account, kind, parent, name and settings, and that no local record holds it; stores the local
// record and returns the job to `queued`. The reason when it cannot; the job is then unchanged.
std::optional<std::string> bind_step(store::Database &db, store::FaultControl &faults,
                                     std::int64_t enterprise_id, std::int64_t job_id,
                                     std::int64_t expected_version, std::size_t index,
                                     const std::string &platform_id, std::int64_t now_sim);

// The job as the API answers it.
Json to_json(const store::creation::Job &j);

} // namespace talvex::api::creation
