#pragma once
// Background work: report tasks, creation jobs, authorization requests, rule and plan
// evaluation, alerts, monitoring refresh. Jobs live in the database (store/jobs.hpp), so they
// survive a restart; a due job is claimed by one atomic UPDATE, so it runs once even with several
// workers or several server processes on one database file. Time is the server's simulated clock
// (core/clock.hpp): started with a clock speed of 3600, an hourly job runs every real second.
//
// A family adds a kind of work by registering a handler once (a static object is simplest):
//
//   static const sim::JobHandlerRegistrar reg("reports.task", [](sim::JobContext &job) {
//     ...                                   // job.payload, job.db, job.now, job.links
//     return sim::JobResult::done();        // or retry_at(when), or fail("why")
//   });
//
// and enqueues work inside its own write transaction, waking the scheduler after the commit:
//
//   db.write([&](store::Connection &c) { sim::enqueue_job(c, {.kind = "reports.task", ...}); });
//   sim::wake_schedulers();
//
// A handler that throws is retried with a growing delay up to max_attempts, then marked failed.
// Recurring jobs (every_ms) move to their next period after each run; missed periods are skipped,
// never run in a burst.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "sim/notification_sink.hpp"
#include "store/database.hpp"
#include "store/jobs.hpp"

namespace talvex::store {
class FaultControl;
}

namespace talvex::sim {

// What handlers may reach besides the database and the clock; null members are absent (unit
// tests run the scheduler alone).
struct JobLinks {
  store::FaultControl *faults = nullptr; // the simulated platform's fault settings
  NotificationSink *notifier = nullptr;  // tell users (call after your change committed)
};

struct JobContext {
  store::Database &db;
  const Clock &clock;
  JobLinks links;
  std::int64_t id;
  std::string kind;
  Json payload;
  int attempt;         // 1 on the first run of this period
  std::int64_t due_at; // simulated ms the job was due
  std::int64_t now;    // simulated ms when the run started
};

struct JobResult {
  enum class Kind { Done, RetryAt, Fail };
  Kind kind = Kind::Done;
  std::int64_t at = 0;
  std::string error;
  Json result = nullptr;

  static JobResult done(Json result = nullptr) { return {Kind::Done, 0, {}, std::move(result)}; }
  // Not finished: look again at `sim_ms` (a poll); does not count as a failed attempt.
  static JobResult retry_at(std::int64_t sim_ms) { return {Kind::RetryAt, sim_ms, {}, nullptr}; }
  // Give up without further attempts.
  static JobResult fail(std::string error) { return {Kind::Fail, 0, std::move(error), nullptr}; }
};

using JobHandler = std::function<JobResult(JobContext &)>;
void register_job_handler(std::string kind, JobHandler handler);
bool has_job_handler(const std::string &kind);
struct JobHandlerRegistrar {
  JobHandlerRegistrar(std::string kind, JobHandler handler) {
    register_job_handler(std::move(kind), std::move(handler));
  }
};

// Jobs are added inside the caller's transaction (store/jobs.hpp); a dedupe key that already has
// a job keeps that job and returns its id.
using store::enqueue_job;
using store::NewJob;

// The first time on the job's period grid that is later than `now` (missed periods are skipped).
std::int64_t next_due(std::int64_t due_at, std::int64_t every_ms, std::int64_t now);
// Delay before the next attempt after `attempts` failed ones (simulated ms).
std::int64_t retry_delay_ms(int attempts);

// Wakes every running scheduler of this process: call after committing new or earlier work.
void wake_schedulers();

class Scheduler {
public:
  struct Options {
    int workers = 2;
    std::int64_t lease_ms = 10 * 60 * 1000;   // real ms; a crashed run is retried after this
    std::chrono::milliseconds max_idle{1000}; // longest real wait between looks at the table
    std::string owner;                        // lease owner name; generated when empty
  };

  Scheduler(store::Database &db, const Clock &clock, JobLinks links, Options options);
  Scheduler(store::Database &db, const Clock &clock, JobLinks links = {})
      : Scheduler(db, clock, links, Options{}) {}
  ~Scheduler();
  Scheduler(const Scheduler &) = delete;

  void start();
  // Stops taking work and waits for the handlers that are running.
  void stop();
  void wake();
  // Claims and runs one due job on the calling thread; false when none was due.
  bool run_one();

private:
  void worker();
  void recover();
  std::optional<std::int64_t> next_due_at();

  store::Database &db_;
  const Clock &clock_;
  JobLinks links_;
  Options options_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool woken_ = false;
  std::vector<std::thread> threads_;
};

} // namespace talvex::sim
