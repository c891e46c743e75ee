#include "sim/scheduler.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace talvex::sim {

namespace {

std::mutex &registry_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, JobHandler> &handlers() {
  static std::map<std::string, JobHandler> h;
  return h;
}
std::set<Scheduler *> &live() {
  static std::set<Scheduler *> s;
  return s;
}

std::string handler_kinds_json() {
  std::lock_guard lock(registry_mutex());
  Json kinds = Json::array();
  for (const auto &[k, _] : handlers())
    kinds.push_back(k);
  return kinds.dump();
}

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
  std::snprintf(buf, sizeof buf, "sched-%d-%08x", static_cast<int>(::getpid()), rd());
  return buf;
}

} // namespace

void register_job_handler(std::string kind, JobHandler handler) {
  std::lock_guard lock(registry_mutex());
  handlers()[std::move(kind)] = std::move(handler);
}

bool has_job_handler(const std::string &kind) {
  std::lock_guard lock(registry_mutex());
  return handlers().count(kind) > 0;
}

std::int64_t enqueue_job(store::Connection &c, const NewJob &job) {
  if (job.dedupe_key) {
    if (auto id = c.scalar_int("SELECT id FROM ads_jobs WHERE dedupe_key = ?", *job.dedupe_key))
      return *id;
  }
  const std::int64_t real = Clock::real_now_ms();
  c.exec("INSERT INTO ads_jobs (kind, dedupe_key, payload, due_at, every_ms, max_attempts, "
         "created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         job.kind, job.dedupe_key, job.payload.dump(), job.due_at, job.every_ms,
         std::max(1, job.max_attempts), real, real);
  return c.last_insert_rowid();
}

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
  return std::min<std::int64_t>(3600000, 30000LL << (n - 1));
}

void wake_schedulers() {
  std::lock_guard lock(registry_mutex());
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
    if (!threads_.empty())
      return;
    stopping_ = false;
  }
  recover();
  // The simulated clock starts again at the real time after a restart; a recurring job that was
  // scheduled on a clock that ran fast waits at most one period.
  const std::int64_t now = clock_.now_ms();
  db_.write([&](store::Connection &c) {
    c.exec("UPDATE ads_jobs SET due_at = ? + every_ms WHERE state = 'pending' AND every_ms IS NOT "
           "NULL "
           "AND due_at > ? + every_ms",
           now, now);
  });
  for (int i = 0; i < std::max(1, options_.workers); ++i)
    threads_.emplace_back([this] { worker(); });
}

void Scheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto &t : threads_)
    if (t.joinable())
      t.join();
  threads_.clear();
}

void Scheduler::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

void Scheduler::recover() {
  const std::int64_t real = Clock::real_now_ms();
  db_.write([&](store::Connection &c) {
    c.exec("UPDATE ads_jobs SET state = 'pending', lease_owner = NULL, lease_until = NULL, "
           "updated_at = ? "
           "WHERE state = 'running' AND lease_until < ?",
           real, real);
  });
}

std::optional<std::int64_t> Scheduler::next_due_at() {
  const std::string kinds = handler_kinds_json();
  return db_.read([&](store::Connection &c) {
    return c.scalar_int("SELECT MIN(due_at) FROM ads_jobs WHERE state = 'pending' "
                        "AND kind IN (SELECT value FROM json_each(?))",
                        kinds);
  });
}

bool Scheduler::run_one() {
  struct Claimed {
    std::int64_t id;
    std::string kind;
    std::string payload;
    std::int64_t due_at;
    std::optional<std::int64_t> every_ms;
    int attempts;
    int max_attempts;
  };
  const std::string kinds = handler_kinds_json();
  const std::int64_t now = clock_.now_ms();
  const std::int64_t real = Clock::real_now_ms();
  std::optional<Claimed> job = db_.write([&](store::Connection &c) -> std::optional<Claimed> {
    auto s = c.query("UPDATE ads_jobs SET state = 'running', lease_owner = ?, lease_until = ?, "
                     "attempts = attempts + 1, "
                     "updated_at = ? WHERE id = (SELECT id FROM ads_jobs WHERE state = 'pending' "
                     "AND due_at <= ? "
                     "AND kind IN (SELECT value FROM json_each(?)) ORDER BY due_at, id LIMIT 1) "
                     "AND state = 'pending' "
                     "RETURNING id, kind, payload, due_at, every_ms, attempts, max_attempts",
                     options_.owner, real + options_.lease_ms, real, now, kinds);
    if (!s.step())
      return std::nullopt;
    Claimed j{s.int64(0),
              s.text(1),
              s.text(2),
              s.int64(3),
              s.opt_int64(4),
              static_cast<int>(s.int64(5)),
              static_cast<int>(s.int64(6))};
    while (s.step()) {
    }
    return j;
  });
  if (!job)
    return false;

  JobResult result;
  std::optional<std::string> thrown;
  const auto handler = handler_for(job->kind);
  try {
    Json payload = Json::parse(job->payload, nullptr, false);
    if (payload.is_discarded())
      payload = Json::object();
    JobContext ctx{db_,           clock_,      links_, job->id, job->kind, std::move(payload),
                   job->attempts, job->due_at, now};
    result = handler ? (*handler)(ctx) : JobResult::fail("no handler for " + job->kind);
  } catch (const std::exception &e) {
    thrown = e.what();
  } catch (...) {
    thrown = "unknown failure";
  }

  const std::int64_t done_real = Clock::real_now_ms();
  const std::int64_t done_sim = clock_.now_ms();
  const bool recurring = job->every_ms && *job->every_ms > 0;
  db_.write([&](store::Connection &c) {
    const std::string result_text = result.result.is_null() ? std::string() : result.result.dump();
    const char *finish =
        "UPDATE ads_jobs SET state = ?, due_at = ?, attempts = ?, runs = runs + ?, last_run_at = "
        "?, last_error = ?, "
        "result = COALESCE(?, result), lease_owner = NULL, lease_until = NULL, updated_at = ? "
        "WHERE id = ? AND lease_owner = ?";
    std::optional<std::string> result_opt;
    if (!result_text.empty())
      result_opt = result_text;
    if (thrown) {
      if (job->attempts < job->max_attempts) {
        c.exec(finish, "pending", done_sim + retry_delay_ms(job->attempts), job->attempts, 0,
               done_sim, *thrown, result_opt, done_real, job->id, options_.owner);
      } else if (recurring) {
        c.exec(finish, "pending", next_due(job->due_at, *job->every_ms, done_sim), 0, 1, done_sim,
               *thrown, result_opt, done_real, job->id, options_.owner);
      } else {
        c.exec(finish, "failed", job->due_at, job->attempts, 1, done_sim, *thrown, result_opt,
               done_real, job->id, options_.owner);
      }
      return;
    }
    switch (result.kind) {
    case JobResult::Kind::RetryAt:
      c.exec(finish, "pending", result.at, 0, 0, done_sim, std::optional<std::string>(), result_opt,
             done_real, job->id, options_.owner);
      break;
    case JobResult::Kind::Done:
    case JobResult::Kind::Fail: {
      const bool failed = result.kind == JobResult::Kind::Fail;
      std::optional<std::string> error;
      if (failed)
        error = result.error;
      if (recurring)
        c.exec(finish, "pending", next_due(job->due_at, *job->every_ms, done_sim), 0, 1, done_sim,
               error, result_opt, done_real, job->id, options_.owner);
      else
        c.exec(finish, failed ? "failed" : "done", job->due_at, job->attempts, 1, done_sim, error,
               result_opt, done_real, job->id, options_.owner);
      break;
    }
    }
  });
  if (thrown)
    std::fprintf(stderr, "[jobs] %s #%lld failed: %s\n", job->kind.c_str(),
                 static_cast<long long>(job->id), thrown->c_str());
  return true;
}

void Scheduler::worker() {
  std::int64_t last_recover = Clock::real_now_ms();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_)
        return;
    }
    bool ran = false;
    try {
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
        wait = std::min(wait, std::max(std::chrono::milliseconds(0), clock_.real_delay(ahead)));
      }
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[jobs] scheduler: %s\n", e.what());
    }
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, wait, [&] { return stopping_ || woken_; });
    woken_ = false;
  }
}

} // namespace talvex::sim
