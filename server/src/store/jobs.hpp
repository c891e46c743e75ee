#pragma once
// SQL of the jobs table (ads_jobs): adding work, the atomic claim under a lease, finishing a run,
// and lease recovery. When to run, retry or give up is the scheduler's (sim/scheduler.hpp); this
// file only writes what it decided. Times named `real` are wall-clock ms (leases), the others are
// simulated ms (due times, runs).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct NewJob {
  std::string kind;
  Json payload = Json::object();
  std::int64_t due_at = 0;               // simulated ms
  std::optional<std::int64_t> every_ms;  // recurring period, simulated ms
  std::optional<std::string> dedupe_key; // at most one job per key
  int max_attempts = 5;
};
// Adds a job inside the caller's transaction. With a dedupe key that already has a job, that job
// is kept as it is and its id returned.
std::int64_t enqueue_job(Connection &c, const NewJob &job);

struct ClaimedJob {
  std::int64_t id = 0;
  std::string kind;
  Json payload = Json::object(); // an unreadable payload comes back as {}
  std::int64_t due_at = 0;
  std::optional<std::int64_t> every_ms;
  int attempts = 0; // counting this run
  int max_attempts = 1;
};

struct JobLease {
  std::string owner;
  std::int64_t until_real = 0;
};

// Claims the earliest pending job of `kinds` due at `now` for `lease` in one UPDATE, so two
// workers (or two processes on one file) never claim the same job. Counts the attempt.
std::optional<ClaimedJob> claim_due_job(Connection &c, const std::vector<std::string> &kinds,
                                        std::int64_t now, const JobLease &lease,
                                        std::int64_t now_real);

// The due time of the earliest pending job of `kinds`.
std::optional<std::int64_t> earliest_due_job(Connection &c, const std::vector<std::string> &kinds);

// What a finished run leaves in the job's row.
struct JobRunEnd {
  std::string_view state; // "pending" (again), "done", "failed"
  std::int64_t due_at = 0;
  int attempts = 0; // failed attempts so far in this period
  bool counts_as_run = false;
  std::int64_t ran_at = 0;
  std::optional<std::string> error;
  Json result = nullptr; // null keeps the previous result
};
// Writes the end of a run, only while `owner` still holds the lease (a run that outlived its
// lease was handed to another worker, whose record wins). True when written.
bool finish_job(Connection &c, std::int64_t id, std::string_view owner, const JobRunEnd &end,
                std::int64_t now_real);

// Runs whose lease ran out (their process died) become pending again.
int release_expired_job_leases(Connection &c, std::int64_t now_real);

// Recurring pending jobs due more than one period after `now` are moved to now + one period.
int pull_in_recurring_jobs(Connection &c, std::int64_t now);

} // namespace talvex::store
