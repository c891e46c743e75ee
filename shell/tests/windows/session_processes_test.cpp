// The session lock and the file replacement between real Windows processes under the same rules
// the shell follows: the lock held by a sibling, and a writer racing readers that hold the file.
#include "session_dir.hpp"
#include "session_store.hpp"
#include "windows_test_support.hpp"

#include <future>

namespace talvex {
namespace {
using namespace talvex::windows_testing;

Session sample(std::int64_t k) {
  Session s;
  s.accessToken = "a-" + std::to_string(k);
  s.refreshToken = "r-" + std::to_string(k);
  s.expiresAt = k;
  s.orgId = "o1";
  s.userKey = "sub:o1";
  s.scopes = {"ads:campaign:manage"};
  s.updatedBy = "windows-test";
  return s;
}

TEST(WindowsSessionLock, SiblingHoldingSixSecondsMakesTheWriteGiveUpAfterFive) {
  TempDir tmp;
  Child holder(sibling_exe(), {"session", "hold-lock", "6"}, session_env(tmp.path()));
  ASSERT_TRUE(holder.wait_for("locked")) << holder.out();

  const auto start = Clock::now();
  auto result = write_session(tmp.path(), sample(1), std::nullopt);
  const auto waited = Clock::now() - start;
  RecordProperty("waited_ms", static_cast<int>(waited / 1ms));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "session lock busy");
  EXPECT_GE(waited, 4950ms);
  EXPECT_LT(waited, 6000ms) << "gave up on its own, not when the holder let go";
  EXPECT_EQ(holder.wait(0ms), -1) << "the holder was still holding when the write gave up";
  EXPECT_FALSE(fs::exists(session_files(tmp.path()).session));
}

TEST(WindowsSessionLock, WriteSucceedsRightAfterASiblingReleases) {
  TempDir tmp;
  Child holder(sibling_exe(), {"session", "hold-lock", "1"}, session_env(tmp.path()));
  ASSERT_TRUE(holder.wait_for("locked")) << holder.out();
  auto released = std::async(std::launch::async, [&] {
    holder.wait();
    return Clock::now();
  });

  const auto start = Clock::now();
  auto result = write_session(tmp.path(), sample(1), std::nullopt);
  const auto done = Clock::now();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto release = released.get();
  RecordProperty("waited_ms", static_cast<int>((done - start) / 1ms));
  RecordProperty("after_release_ms", static_cast<int>((done - release) / 1ms));
  EXPECT_GE(done - start, 300ms) << "the write waited for the holder";
  EXPECT_LT(done - release, 1000ms) << "retries go on until the lock is free";
  EXPECT_EQ(read_session(tmp.path())->accessToken, "a-1");

  // And the other way round: the sibling waits for ours.
  auto lock = acquire_session_lock(tmp.path(), {0ms, 10ms});
  ASSERT_TRUE(lock.ok()) << lock.error();
  Child writer(sibling_exe(),
               {"session", "write", "--access-token", "a-2", "--refresh-token", "r-2",
                "--expires-at", "2", "--org", "o1", "--user-key", "sub:o1", "--scope", "s"},
               session_env(tmp.path()));
  EXPECT_EQ(writer.wait(300ms), -1) << "the sibling waits while we hold the lock";
  lock.value().release();
  EXPECT_EQ(writer.wait(), 0) << writer.out();
  EXPECT_EQ(read_session(tmp.path())->accessToken, "a-2");
}

// Windows refuses to rename over a file another process has open. Readers of our own code share
// everything; a plain C++ reader (std::ifstream) does not share deletion, which is what a
// sibling's or any other program's reader may do. Every write must still land, and no reader may
// see a partial file.
TEST(WindowsSessionReplace, WritesLandWhileOtherProcessesReadTheFile) {
  TempDir tmp;
  const auto stop = tmp.path() / "stop";
  const auto dir = tmp.path() / "session";
  ASSERT_TRUE(write_session(dir, sample(1), std::nullopt).ok());

  Child shared_reader(peer_exe(), {"read-loop", stop.string()}, session_env(dir));
  Child crt_reader(peer_exe(), {"read-loop", stop.string(), "--crt"}, session_env(dir));
  ASSERT_TRUE(shared_reader.wait_for("reading")) << shared_reader.out();
  ASSERT_TRUE(crt_reader.wait_for("reading")) << crt_reader.out();

  std::vector<std::string> failures;
  const auto start = Clock::now();
  for (int k = 2; k <= 201; ++k)
    if (auto written = write_session(dir, sample(k), std::nullopt); !written)
      failures.push_back(std::to_string(k) + ": " + written.error());
  RecordProperty("writes_ms", static_cast<int>((Clock::now() - start) / 1ms));
  std::ofstream(stop) << "stop";

  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
  EXPECT_EQ(read_session(dir)->accessToken, "a-201");
  // Our reader always finds the file; the plain one may fail to open it mid-replacement (its
  // own choice of sharing), but neither ever reads a partial record.
  ASSERT_EQ(shared_reader.wait(), 0);
  EXPECT_NE(shared_reader.out().find(" torn 0 missing 0"), std::string::npos)
      << shared_reader.out();
  ASSERT_EQ(crt_reader.wait(), 0);
  RecordProperty("shared_reader", shared_reader.out());
  RecordProperty("crt_reader", crt_reader.out());
  EXPECT_NE(crt_reader.out().find(" torn 0 "), std::string::npos) << crt_reader.out();
}

} // namespace
} // namespace talvex
