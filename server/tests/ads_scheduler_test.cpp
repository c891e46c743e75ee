// Background jobs: a due job runs once, whatever the number of workers and processes; jobs
// survive a restart; the accelerated clock makes an hourly job run every real second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "ads_support.hpp"
#include "server_fixture.hpp"
#include "sim/scheduler.hpp"

using namespace talvex;
using namespace ads_test;

namespace {

std::mutex runs_mutex;
std::map<std::int64_t, int> runs_by_job; // job id → runs of the "test.count" handler
std::atomic<int> flaky_calls{0};

const sim::JobHandlerRegistrar count_handler("test.count", [](sim::JobContext &job) {
  std::lock_guard lock(runs_mutex);
  ++runs_by_job[job.id];
  return sim::JobResult::done(Json{{"ran", true}});
});
const sim::JobHandlerRegistrar flaky_handler("test.flaky", [](sim::JobContext &job) {
  ++flaky_calls;
  if (job.attempt < 3)
    throw std::runtime_error("platform busy");
  return sim::JobResult::done();
});
const sim::JobHandlerRegistrar broken_handler("test.broken",
                                              [](sim::JobContext &) -> sim::JobResult {
                                                throw std::runtime_error("always broken");
                                              });

// Each test uses a fresh database whose job ids start at 1 again.
void reset_runs() {
  std::lock_guard lock(runs_mutex);
  runs_by_job.clear();
}

int runs_of(std::int64_t id) {
  std::lock_guard lock(runs_mutex);
  return runs_by_job[id];
}

// Waits for a condition, polling; fails the test after the deadline.
template <class F> bool eventually(F f, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "talvex-ads-jobs-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string db() const { return (path / "server.db").string(); }
};

std::int64_t add_job(store::Database &db, sim::NewJob job) {
  return db.write([&](store::Connection &c) { return sim::enqueue_job(c, job); });
}

std::string state_of(store::Database &db, std::int64_t id) {
  return db.read([&](store::Connection &c) {
    return c.scalar_text("SELECT state FROM ads_jobs WHERE id = ?", id).value_or("");
  });
}

} // namespace

TEST(AdsScheduler, DueTimes) {
  const std::int64_t h = 3600000;
  struct Case {
    std::int64_t due, every, now, next;
  } cases[] = {
      {10 * h, h, 9 * h, 10 * h},       // not yet due: unchanged
      {10 * h, h, 10 * h, 11 * h},      // due now: the next period
      {10 * h, h, 13 * h + 5, 14 * h},  // three periods missed: skipped, not run in a burst
      {10 * h, 24 * h, 11 * h, 34 * h}, // stays on its grid
  };
  for (const Case &c : cases)
    EXPECT_EQ(sim::next_due(c.due, c.every, c.now), c.next) << c.now;
  EXPECT_LT(sim::retry_delay_ms(1), sim::retry_delay_ms(2));
  EXPECT_EQ(sim::retry_delay_ms(50), 3600000);
}

TEST(AdsScheduler, ADueJobRunsOnceAcrossWorkersAndProcesses) {
  reset_runs();
  TempDir dir;
  // Two databases on one file stand for two server processes, each with several workers.
  auto db1 = open_db(dir.db());
  auto db2 = open_db(dir.db());
  const Clock clock;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 30; ++i)
    ids.push_back(add_job(*db1, {.kind = "test.count", .due_at = clock.now_ms() - 1000}));
  sim::Scheduler a(*db1, clock, {}, {.workers = 3});
  sim::Scheduler b(*db2, clock, {}, {.workers = 3});
  a.start();
  b.start();
  ASSERT_TRUE(eventually([&] {
    for (auto id : ids)
      if (state_of(*db1, id) != "done")
        return false;
    return true;
  }));
  a.stop();
  b.stop();
  for (auto id : ids)
    EXPECT_EQ(runs_of(id), 1) << id;
  // A dedupe key keeps one job per key.
  const std::int64_t k1 = add_job(
      *db1,
      {.kind = "test.count", .due_at = clock.now_ms() + 3600000, .dedupe_key = "daily-report"});
  const std::int64_t k2 =
      add_job(*db1, {.kind = "test.count", .due_at = clock.now_ms(), .dedupe_key = "daily-report"});
  EXPECT_EQ(k1, k2);
}

TEST(AdsScheduler, JobsSurviveARestartAndRunOnce) {
  reset_runs();
  TempDir dir;
  const Clock clock;
  std::int64_t due_later, crashed;
  {
    auto db = open_db(dir.db());
    due_later = add_job(*db, {.kind = "test.count", .due_at = clock.now_ms() - 1});
    // A run whose server died: leased by an owner that is gone, the lease long over.
    crashed = add_job(*db, {.kind = "test.count", .due_at = clock.now_ms() - 1});
    db->write([&](store::Connection &c) {
      c.exec("UPDATE ads_jobs SET state = 'running', lease_owner = 'gone', lease_until = 1 WHERE "
             "id = ?",
             crashed);
    });
  } // the server stops before running anything
  {
    auto db = open_db(dir.db());
    sim::Scheduler s(*db, clock);
    s.start();
    ASSERT_TRUE(eventually(
        [&] { return state_of(*db, due_later) == "done" && state_of(*db, crashed) == "done"; }));
  }
  {
    auto db = open_db(dir.db());
    sim::Scheduler s(*db, clock);
    EXPECT_FALSE(s.run_one()); // nothing left to do after the second restart
  }
  EXPECT_EQ(runs_of(due_later), 1);
  EXPECT_EQ(runs_of(crashed), 1);
}

TEST(AdsScheduler, AnHourlyJobRunsEverySecondOnAnAcceleratedClock) {
  reset_runs();
  TempDir dir;
  auto db = open_db(dir.db());
  const Clock fast(3600); // one simulated hour per real second
  const std::int64_t hour = 3600000;
  const std::int64_t first_due = (fast.now_ms() / hour + 1) * hour;
  const std::int64_t id = add_job(
      *db, {.kind = "test.count", .due_at = first_due, .every_ms = hour, .dedupe_key = "hourly"});
  sim::Scheduler s(*db, fast);
  s.start();
  ASSERT_TRUE(eventually([&] { return runs_of(id) >= 3; }));
  s.stop();
  const auto [due, runs, state] = db->read([&](store::Connection &c) {
    auto q = c.query("SELECT due_at, runs, state FROM ads_jobs WHERE id = ?", id);
    q.step();
    return std::tuple{q.int64(0), q.int64(1), q.text(2)};
  });
  EXPECT_EQ(state, "pending");
  EXPECT_EQ(runs, runs_of(id));
  EXPECT_EQ((due - first_due) % hour, 0); // still on the hour grid
  EXPECT_GE(due, first_due + runs * hour);
}

TEST(AdsScheduler, FailuresAreRetriedThenGivenUp) {
  TempDir dir;
  auto db = open_db(dir.db());
  const Clock fast(3600); // retry delays of minutes pass in milliseconds
  const std::int64_t flaky = add_job(*db, {.kind = "test.flaky", .due_at = fast.now_ms()});
  const std::int64_t broken =
      add_job(*db, {.kind = "test.broken", .due_at = fast.now_ms(), .max_attempts = 2});
  const std::int64_t orphan = add_job(*db, {.kind = "test.no-such-kind", .due_at = fast.now_ms()});
  sim::Scheduler s(*db, fast);
  s.start();
  ASSERT_TRUE(eventually(
      [&] { return state_of(*db, flaky) == "done" && state_of(*db, broken) == "failed"; }));
  s.stop();
  EXPECT_EQ(flaky_calls.load(), 3);
  const auto error = db->read([&](store::Connection &c) {
    return c.scalar_text("SELECT last_error FROM ads_jobs WHERE id = ?", broken);
  });
  EXPECT_EQ(error, "always broken");
  // A kind this build does not know waits for a build that does.
  EXPECT_EQ(state_of(*db, orphan), "pending");
}

TEST(AdsScheduler, ARunThatOutlivedItsLeaseDoesNotOverwriteTheNextClaim) {
  TempDir dir;
  auto db = open_db(dir.db());
  const std::int64_t id = add_job(*db, {.kind = "test.count", .due_at = 100});
  const std::vector<std::string> kinds{"test.count"};
  auto claim = [&](const char *owner, std::int64_t real) {
    return db->write([&](store::Connection &c) {
      return store::claim_due_job(c, kinds, 200, {owner, real + 1000}, real);
    });
  };
  auto finish = [&](const char *owner, std::optional<std::string> error) {
    return db->write([&](store::Connection &c) {
      return store::finish_job(c, id, owner, {.state = "done", .ran_at = 200, .error = error}, 0);
    });
  };
  ASSERT_TRUE(claim("slow", 1000));
  EXPECT_FALSE(claim("other", 1000)) << "a running job is claimed once";
  // The slow run's lease ends; recovery hands the job to another worker.
  db->write([](store::Connection &c) { store::release_expired_job_leases(c, 5000); });
  const auto second = claim("other", 5000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->attempts, 2);

  EXPECT_FALSE(finish("slow", "late")) << "the old lease holder no longer writes";
  EXPECT_EQ(state_of(*db, id), "running");
  EXPECT_TRUE(finish("other", std::nullopt));
  EXPECT_EQ(state_of(*db, id), "done");
}

// The clock hook moves the simulated clock forward only, and refuses what it cannot read instead
// of answering 200 with the clock left where it was.
TEST(AdsClockHook, RefusesValuesThatWouldLeaveTheClockUnmoved) {
  talvex::testing::TestServer server;
  struct Case {
    const char *name;
    Json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"null", {{"now", nullptr}}, 400},
      {"not an instant", {{"now", "tomorrow"}}, 400},
      {"a number", {{"now", 5}}, 400},
      {"backwards", {{"now", "2001-01-01T00:00:00Z"}}, 409},
      {"speed out of range", {{"speed", 0}}, 400},
  };
  for (const Case &c : cases) {
    auto r = server.put("/test-hooks/clock", c.body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
  }
  auto moved = server.put("/test-hooks/clock", {{"now", "2099-01-01T00:00:00Z"}});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 200) << moved->body;
  EXPECT_EQ(talvex::testing::json_of(moved)["now"].get<std::string>().substr(0, 19),
            "2099-01-01T00:00:00");
}
