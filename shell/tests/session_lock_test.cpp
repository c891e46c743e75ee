// The session lock against independent peers: flock(1) from util-linux and talvex-sibling.
#include "session_dir.hpp"
#include "session_store.hpp"
#include "session_test_support.hpp"

#include <future>

namespace talvex {
namespace {
using namespace talvex::testing;
namespace fs = std::filesystem;

// Builds a complete record whose access token embeds the expiry, so a call with 1 yields token
// "a1" and records for different expiries carry different tokens.
Session sample(std::int64_t expires) {
  Session s;
  s.accessToken = "a" + std::to_string(expires);
  s.refreshToken = "r";
  s.expiresAt = expires;
  s.orgId = "o1";
  s.scopes = {"s"};
  s.updatedBy = "lock-test";
  return s;
}

// flock(1) takes the lock, says so, and holds it for `seconds`.
std::unique_ptr<Child> flock_holder(const SessionFiles &files, const char *seconds) {
  // flock(1) creates the lock file if needed, but the directory that holds it must already exist.
  fs::create_directories(files.dir);
  auto holder = std::make_unique<Child>(std::vector<std::string>{
      "flock", files.lock.string(), "sh", "-c", std::string("echo held; exec sleep ") + seconds});
  // Returning only after "held" is printed means the lock is taken before the caller starts its
  // clock.
  EXPECT_TRUE(holder->wait_for("held"));
  return holder;
}

// The holder keeps the lock for six seconds, so a write that fails between 4.95 and 6 seconds must
// have stopped on its own default wait of about five seconds.
TEST(SessionLock, WriteGivesUpAfterFiveSecondsWhileFlockHoldsTheLock) {
  TempDir tmp;
  const auto files = session_files(tmp.path());
  auto holder = flock_holder(files, "6");

  const auto start = Clock::now();
  auto result = write_session(tmp.path(), sample(1), std::nullopt);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "session lock busy");
  EXPECT_GE(waited, 4950ms);
  EXPECT_LT(waited, 6000ms) << "gave up on its own, not when the holder let go";
  // A write refused for a busy lock creates no session file.
  EXPECT_FALSE(fs::exists(files.session));
  // An exit code of 128 + SIGKILL shows the holder was killed mid-sleep, so the lock was still
  // held when write_session returned.
  holder->kill(SIGKILL);
  EXPECT_EQ(holder->wait(), 128 + SIGKILL) << "the holder was still holding when the write gave up";
}

TEST(SessionLock, WriteSucceedsRightAfterFlockReleases) {
  TempDir tmp;
  const auto files = session_files(tmp.path());
  auto holder = flock_holder(files, "1");
  // The async task records when the one-second holder exits, which is when the lock is released.
  auto released = std::async(std::launch::async, [&] {
    holder->wait();
    return Clock::now();
  });

  const auto start = Clock::now();
  auto result = write_session(tmp.path(), sample(1), std::nullopt);
  const auto done = Clock::now();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto release = released.get();
  // At least half a second of waiting, and finishing within a second of the release, shows the
  // write kept retrying until the lock came free.
  EXPECT_GE(done - start, 500ms) << "the write waited for the holder";
  EXPECT_LT(done - release, 1000ms) << "retries keep going until the lock is free";
  EXPECT_TRUE(read_session(tmp.path()).has_value());
}

TEST(SessionLock, PeersSeeEachOthersLock) {
  TempDir tmp;
  const auto files = session_files(tmp.path());
  // With -n, flock(1) does not wait: exit code 1 means someone else holds the lock, and 0 means it
  // was free and was released when true exited.
  auto flock_try = [&] { return run({"flock", "-n", files.lock.string(), "true"}).code; };

  {
    // Ours, seen by flock(1).
    auto lock = acquire_session_lock(tmp.path(), {0ms, 10ms});
    ASSERT_TRUE(lock.ok()) << lock.error();
    EXPECT_EQ(flock_try(), 1);
  }
  // Leaving the block destroys the lock object, which releases the lock.
  EXPECT_EQ(flock_try(), 0) << "released when the command ends";

  // A sibling's, seen by us; a killed holder releases it with its handle.
  Child holder(sibling({"session", "hold-lock", "60"}), session_env(tmp.path()));
  // The sibling prints "locked" once it holds the lock, which it keeps for 60 seconds.
  ASSERT_TRUE(holder.wait_for("locked"));
  EXPECT_EQ(flock_try(), 1);
  // With a 100 ms wait, clear_session gives up before touching the logout marker.
  auto busy = clear_session(tmp.path(), {100ms, 10ms});
  EXPECT_EQ(busy.ok() ? "" : busy.error(), "session lock busy");
  EXPECT_FALSE(fs::exists(files.logout)) << "nothing touched without the lock";
  // SIGKILL gives the sibling no chance to unlock; closing its handle at exit releases the lock,
  // so the acquire right after succeeds.
  holder.kill(SIGKILL);
  holder.wait();
  EXPECT_TRUE(acquire_session_lock(tmp.path(), {0ms, 10ms}).ok());
}

} // namespace
} // namespace talvex
