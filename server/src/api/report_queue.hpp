#pragma once
// The report queue on the scheduler: a task goes waiting → active (requesting, downloading,
// ingesting) → completed (stage "ready", its days become ingested) or failed. A rate limit or an
// unanswered call makes it "delayed" with a later attempt; the third failure ends it. After an
// unanswered request the platform is asked whether the report exists before requesting again.
#include <cstdint>

#include "core/json.hpp"
#include "store/database.hpp"
#include "store/reports.hpp"

namespace talvex::api::reports {

inline constexpr const char *kTaskJob = "reports.task";
inline constexpr int kMaxFailures = 3;
inline constexpr std::int64_t kStageMs = 2000; // simulated time each stage takes

// Queues the task's next run inside the caller's transaction; wake the schedulers after commit.
void schedule_task(store::Connection &c, std::int64_t task_id, std::int64_t due_at);

// The task as GET /ads/reports/tasks lists it.
Json task_json(const store::reports::Task &t, bool queue_unavailable);

} // namespace talvex::api::reports
