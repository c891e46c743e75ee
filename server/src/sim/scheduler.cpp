/*
 * Runs due jobs from the store on a pool of worker threads. Handlers are registered per kind in a
 * process-wide registry. Each worker claims one due job of a registered kind under a time-limited
 * lease, runs its handler, and writes back the end state that run_end derives: retry, next period,
 * done or failed. Due times follow the simulated clock, while leases and their expiry use real
 * time. An idle worker sleeps until the next due job or max_idle, and wake or wake_schedulers cut
 * that sleep short. start launches the workers and stop joins them.
 */
#include "sim/scheduler.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace talvex::sim {

namespace {

// These registries are function-local statics, so they are constructed on first use whatever the
// order of static initialisation. All three share this one mutex.
std::mutex &registry_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, JobHandler> &handlers() {
  static std::map<std::string, JobHandler> h;
  return h;
}
// This set holds every constructed scheduler, so wake_schedulers can reach them. The constructor
// inserts and the destructor erases under the registry mutex.
std::set<Scheduler *> &live() {
  static std::set<Scheduler *> s;
  return s;
}

// The snapshot of kinds restricts claims to jobs this process has a handler for.
std::vector<std::string> handler_kinds() {
  std::lock_guard lock(registry_mutex());
  std::vector<std::string> kinds;
  for (const auto &[k, _] : handlers())
    kinds.push_back(k);
  return kinds;
}

// The handler is returned as a copy, so it runs without the registry lock held.
std::optional<JobHandler> handler_for(const std::string &kind) {
  std::lock_guard lock(registry_mutex());
  auto it = handlers().find(kind);
  if (it == handlers().end())
    return std::nullopt;
  return it->second;
}

std::string make_owner() {
  std::random_device rd;
  char buf[64];
  // The process id plus 32 random bits keeps two schedulers in one process distinct as lease
  // owners.
  std::snprintf(buf, sizeof buf, "sched-%d-%08x", static_cast<int>(::getpid()), rd());
  return buf;
}

} // namespace

void register_job_handler(std::string kind, JobHandler handler) {
  std::lock_guard lock(registry_mutex());
  // Registering a kind a second time replaces its earlier handler.
  handlers()[std::move(kind)] = std::move(handler);
}

bool has_job_handler(const std::string &kind) {
  std::lock_guard lock(registry_mutex());
  return handlers().count(kind) > 0;
}

// This returns the first period slot strictly after now, skipping missed periods instead of
// running each. For example, due 1000, every 300, now 1700 gives periods = 700/300 + 1 = 3, so the
// result is 1900.
std::int64_t next_due(std::int64_t due_at, std::int64_t every_ms, std::int64_t now) {
  if (every_ms <= 0)
    return now;
  if (due_at > now)
    return due_at;
  const std::int64_t periods = (now - due_at) / every_ms + 1;
  return due_at + periods * every_ms;
}

std::int64_t retry_delay_ms(int attempts) {
  // 30 s, 1 min, 2 min, … capped at one hour.
  const int n = std::clamp(attempts, 1, 8);
  // Attempt 1 gives 30 s, attempt 2 gives 60 s, and attempt 7 gives 1 920 000 ms. Attempt 8 gives
  // 3 840 000 ms, which the cap lowers to one hour. Counts below 1 act as 1, and counts above 8
  // act as 8.
  return std::min<std::int64_t>(3600000, 30000LL << (n - 1));
}

void wake_schedulers() {
  std::lock_guard lock(registry_mutex());
  // Only the registry lock is held here; wake takes only that scheduler's own mutex.
  for (Scheduler *s : live())
    s->wake();
}

Scheduler::Scheduler(store::Database &db, const Clock &clock, JobLinks links, Options options)
    : db_(db), clock_(clock), links_(links), options_(std::move(options)) {
  if (options_.owner.empty())
    options_.owner = make_owner();
  std::lock_guard lock(registry_mutex());
  live().insert(this);
}

Scheduler::~Scheduler() {
  stop();
  std::lock_guard lock(registry_mutex());
  live().erase(this);
}

void Scheduler::start() {
  {
    std::lock_guard lock(mutex_);
    // A second start while workers exist does nothing.
    if (!threads_.empty())
      return;
    stopping_ = false;
  }
  // Leases left expired by a previous process are released before any worker claims.
  recover();
  // The simulated clock starts again at the real time after a restart; a recurring job that was
  // scheduled on a clock that ran fast waits at most one period.
  const std::int64_t now = clock_.now_ms();
  db_.write([&](store::Connection &c) { store::pull_in_recurring_jobs(c, now); });
  // There is at least one worker, even when workers is zero or negative.
  for (int i = 0; i < std::max(1, options_.workers); ++i)
    threads_.emplace_back([this] { worker(); });
}

void Scheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex and tested by the wait predicate, so a worker cannot miss it
    // between its check and its wait.
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto &t : threads_)
    if (t.joinable())
      t.join();
  // Clearing the threads lets start run again later.
  threads_.clear();
}

void Scheduler::wake() {
  {
    std::lock_guard lock(mutex_);
    // The flag persists until a worker's wait sees it, so a wake that arrives during a job makes
    // that worker's next idle wait return at once.
    woken_ = true;
  }
  cv_.notify_all();
}

void Scheduler::recover() {
  const std::int64_t real = Clock::real_now_ms();
  // Lease expiry is judged by real time, not the simulated clock.
  db_.write([&](store::Connection &c) { store::release_expired_job_leases(c, real); });
}

std::optional<std::int64_t> Scheduler::next_due_at() {
  const std::vector<std::string> kinds = handler_kinds();
  return db_.read([&](store::Connection &c) { return store::earliest_due_job(c, kinds); });
}

namespace {

// What a run leaves in its job's row: a thrown handler is retried with a growing delay until its
// attempts are used up; a recurring job then moves to its next period, counting the run.
store::JobRunEnd run_end(const store::ClaimedJob &job, const JobResult &result,
                         const std::optional<std::string> &thrown, std::int64_t done_sim) {
  // A job is recurring only when every_ms is present and positive.
  const bool recurring = job.every_ms && *job.every_ms > 0;
  store::JobRunEnd end;
  end.ran_at = done_sim;
  end.result = result.result;
  if (thrown) {
    end.error = *thrown;
    // While attempts remain, a thrown job retries after retry_delay_ms; for example, attempt 2
    // waits 60 s of simulated time.
    if (job.attempts < job.max_attempts) {
      end.state = "pending";
      end.due_at = done_sim + retry_delay_ms(job.attempts);
      end.attempts = job.attempts;
    } else if (recurring) {
      end.state = "pending";
      end.due_at = next_due(job.due_at, *job.every_ms, done_sim);
      end.counts_as_run = true;
    } else {
      end.state = "failed";
      end.due_at = job.due_at;
      end.attempts = job.attempts;
      end.counts_as_run = true;
    }
    return end;
  }
  switch (result.kind) {
  // RetryAt reschedules to the handler's time and does not count as a run.
  case JobResult::Kind::RetryAt:
    end.state = "pending";
    end.due_at = result.at;
    break;
  case JobResult::Kind::Done:
  case JobResult::Kind::Fail: {
    const bool failed = result.kind == JobResult::Kind::Fail;
    if (failed)
      end.error = result.error;
    end.counts_as_run = true;
    // A recurring job stays pending after both Done and Fail.
    if (recurring) {
      end.state = "pending";
      end.due_at = next_due(job.due_at, *job.every_ms, done_sim);
    } else {
      end.state = failed ? "failed" : "done";
      end.due_at = job.due_at;
      end.attempts = job.attempts;
    }
    break;
  }
  }
  return end;
}

} // namespace

bool Scheduler::run_one() {
  const std::vector<std::string> kinds = handler_kinds();
  const std::int64_t now = clock_.now_ms();
  const std::int64_t real = Clock::real_now_ms();
  // The lease deadline is real time plus lease_ms, which recover later compares against real time.
  const store::JobLease lease{options_.owner, real + options_.lease_ms};
  std::optional<store::ClaimedJob> job = db_.write(
      [&](store::Connection &c) { return store::claim_due_job(c, kinds, now, lease, real); });
  if (!job)
    return false;

  JobResult result;
  std::optional<std::string> thrown;
  const auto handler = handler_for(job->kind);
  try {
    JobContext ctx{db_,          clock_,        links_,      job->id, job->kind,
                   job->payload, job->attempts, job->due_at, now};
    // A kind without a handler becomes a Fail result rather than a thrown error, so it is neither
    // retried nor logged.
    result = handler ? (*handler)(ctx) : JobResult::fail("no handler for " + job->kind);
  } catch (const std::exception &e) {
    thrown = e.what();
  } catch (...) {
    thrown = "unknown failure";
  }

  // The clock is read again after the handler, so the end time and next period reflect how long
  // the run took.
  const store::JobRunEnd end = run_end(*job, result, thrown, clock_.now_ms());
  const std::int64_t done_real = Clock::real_now_ms();
  db_.write(
      [&](store::Connection &c) { store::finish_job(c, job->id, options_.owner, end, done_real); });
  if (thrown)
    std::fprintf(stderr, "[jobs] %s #%lld failed: %s\n", job->kind.c_str(),
                 static_cast<long long>(job->id), thrown->c_str());
  return true;
}

void Scheduler::worker() {
  // Expired leases are also released every 30 s of real time while the worker runs.
  std::int64_t last_recover = Clock::real_now_ms();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_)
        return;
    }
    bool ran = false;
    try {
      // Store errors are logged and the loop carries on rather than ending the thread.
      if (Clock::real_now_ms() - last_recover > 30000) {
        recover();
        last_recover = Clock::real_now_ms();
      }
      ran = run_one();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[jobs] scheduler: %s\n", e.what());
    }
    if (ran)
      continue;
    std::chrono::milliseconds wait = options_.max_idle;
    try {
      if (auto due = next_due_at()) {
        const std::int64_t ahead = *due - clock_.now_ms();
        // The simulated distance to the next due job becomes a real delay, clamped at zero and
        // capped at max_idle.
        wait = std::min(wait, std::max(std::chrono::milliseconds(0), clock_.real_delay(ahead)));
      }
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[jobs] scheduler: %s\n", e.what());
    }
    std::unique_lock lock(mutex_);
    // The wake flag is cleared after every wait, whatever ended it.
    cv_.wait_for(lock, wait, [&] { return stopping_ || woken_; });
    woken_ = false;
  }
}

} // namespace talvex::sim
