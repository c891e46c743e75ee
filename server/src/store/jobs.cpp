/*
 * Reads and writes the rows of ads_jobs for the scheduler. enqueue_job adds work, and
 * claim_due_job turns one pending row into a running row under a lease. finish_job writes the
 * outcome of a run, but only for the worker that still holds the lease. release_expired_job_leases
 * and pull_in_recurring_jobs are sweeps that repair rows. A row moves from pending to running and
 * then back to pending, or on to done or failed. Every filter by kind binds the one JSON array
 * built by kinds_param.
 */
#include "store/jobs.hpp"

#include <algorithm>

namespace talvex::store {

namespace {

// The kinds travel as one JSON array parameter, read back with json_each(): one statement text
// for any set of kinds.
std::string kinds_param(const std::vector<std::string> &kinds) {
  Json a = Json::array();
  for (const std::string &k : kinds)
    a.push_back(k);
  return a.dump();
}

} // namespace

// A dedupe key that already has a row returns that row's id and leaves the row unchanged, so its
// payload and due time are not replaced.
std::int64_t enqueue_job(Connection &c, const NewJob &job) {
  if (job.dedupe_key) {
    if (auto id = c.scalar_int("SELECT id FROM ads_jobs WHERE dedupe_key = ?", *job.dedupe_key))
      return *id;
  }
  // Creation and update stamps use wall-clock ms, while due_at stays in the caller's simulated ms.
  const std::int64_t real = now_ms();
  // max_attempts is clamped to at least one, so a caller passing 0 or a negative number still gets
  // one attempt.
  c.exec("INSERT INTO ads_jobs (kind, dedupe_key, payload, due_at, every_ms, max_attempts, "
         "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         job.kind, job.dedupe_key, job.payload.dump(), job.due_at, job.every_ms,
         std::max(1, job.max_attempts), real, real);
  return c.last_insert_rowid();
}

std::optional<ClaimedJob> claim_due_job(Connection &c, const std::vector<std::string> &kinds,
                                        std::int64_t now, const JobLease &lease,
                                        std::int64_t now_real) {
  // The inner SELECT picks the earliest due job, breaking ties by id. The outer `state =
  // 'pending'` check means the claim changes nothing if another writer took that row first.
  // lease_until and updated_at are wall-clock times, and due_at is compared in simulated time.
  auto s = c.query("UPDATE ads_jobs SET state = 'running', lease_owner = ?, lease_until = ?, "
                   "attempts = attempts + 1, updated_at = ? "
                   "WHERE id = (SELECT id FROM ads_jobs WHERE state = 'pending' AND due_at <= ? "
                   "AND kind IN (SELECT value FROM json_each(?)) ORDER BY due_at, id LIMIT 1) "
                   "AND state = 'pending' "
                   "RETURNING id, kind, payload, due_at, every_ms, attempts, max_attempts",
                   lease.owner, lease.until_real, now_real, now, kinds_param(kinds));
  // No row means nothing of these kinds is due yet, or another worker claimed it.
  if (!s.step())
    return std::nullopt;
  ClaimedJob j;
  j.id = s.int64(0);
  j.kind = s.text(1);
  // Parsing without exceptions yields a discarded value on bad JSON, which is replaced by an empty
  // object.
  j.payload = Json::parse(s.text(2), nullptr, false);
  if (j.payload.is_discarded())
    j.payload = Json::object();
  j.due_at = s.int64(3);
  j.every_ms = s.opt_int64(4);
  j.attempts = static_cast<int>(s.int64(5));
  j.max_attempts = static_cast<int>(s.int64(6));
  // Steps the statement to its end. LIMIT 1 allows at most one returned row, so this loop finishes
  // at once.
  while (s.step()) {
  }
  return j;
}

std::optional<std::int64_t> earliest_due_job(Connection &c, const std::vector<std::string> &kinds) {
  // When no pending job of these kinds exists, MIN yields NULL.
  return c.scalar_int("SELECT MIN(due_at) FROM ads_jobs WHERE state = 'pending' "
                      "AND kind IN (SELECT value FROM json_each(?))",
                      kinds_param(kinds));
}

bool finish_job(Connection &c, std::int64_t id, std::string_view owner, const JobRunEnd &end,
                std::int64_t now_real) {
  std::optional<std::string> result;
  if (!end.result.is_null())
    result = end.result.dump();
  // runs grows by one only when counts_as_run is set. A null result keeps the stored one through
  // COALESCE. The lease columns are cleared. The `lease_owner = ?` condition makes a worker whose
  // lease was taken over write nothing, and the call then returns false.
  return c.exec("UPDATE ads_jobs SET state = ?, due_at = ?, attempts = ?, runs = runs + ?, "
                "last_run_at = ?, last_error = ?, result = COALESCE(?, result), "
                "lease_owner = NULL, lease_until = NULL, updated_at = ? "
                "WHERE id = ? AND lease_owner = ?",
                end.state, end.due_at, end.attempts, end.counts_as_run ? 1 : 0, end.ran_at,
                end.error, result, now_real, id, owner) > 0;
}

int release_expired_job_leases(Connection &c, std::int64_t now_real) {
  // A lease that ends exactly at now_real is still held; only a lease strictly in the past is
  // freed. attempts is left as it is, so the dead run still counts.
  return c.exec("UPDATE ads_jobs SET state = 'pending', lease_owner = NULL, lease_until = NULL, "
                "updated_at = ? WHERE state = 'running' AND lease_until < ?",
                now_real, now_real);
}

int pull_in_recurring_jobs(Connection &c, std::int64_t now) {
  // For example, with now 1000 and every_ms 600, a due_at of 5000 becomes 1600, while a due_at of
  // 1500 stays as it is.
  return c.exec("UPDATE ads_jobs SET due_at = ? + every_ms WHERE state = 'pending' "
                "AND every_ms IS NOT NULL AND due_at > ? + every_ms",
                now, now);
}

} // namespace talvex::store
