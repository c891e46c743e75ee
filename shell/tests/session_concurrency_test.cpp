// Real processes racing on one session directory: talvex-sibling writers, guarded writers,
// sign-outs and readers next to this process's own store, and writers killed mid-write.
#include "session_dir.hpp"
#include "session_store.hpp"
#include "session_test_support.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace talvex {
namespace {
using namespace talvex::testing;
namespace fs = std::filesystem;

// Offset added to k to form expiresAt, so a record's k, and the token that belongs with it, can be
// computed back from its expiry.
constexpr std::int64_t kBase = 1'000'000'000'000;

// Token k always travels with expiry kBase + k, so a reader can tell a mixed-up record.
std::vector<std::string> sibling_write(long k, std::vector<std::string> extra = {}) {
  // Builds a sibling command line that writes token k with expiry kBase + k; extra arguments, such
  // as the guard flags, are appended at the end.
  auto argv =
      sibling({"session", "write", "--access-token", "a-" + std::to_string(k), "--refresh-token",
               "r-" + std::to_string(k), "--expires-at", std::to_string(kBase + k), "--org", "o1",
               "--user-key", "sub:o1", "--scope", "ads:campaign:manage"});
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

// Builds the same record that sibling_write(k) would write, but for this process to write, so
// records from both kinds of writer can be compared.
Session own_record(long k) {
  Session s;
  s.accessToken = "a-" + std::to_string(k);
  s.refreshToken = "r-" + std::to_string(k);
  s.expiresAt = kBase + k;
  s.orgId = "o1";
  s.userKey = "sub:o1";
  s.scopes = {"ads:campaign:manage"};
  s.updatedBy = "concurrency-test";
  return s;
}

// Reads the raw file the way any reader would and checks what it sees.
struct Observer {
  explicit Observer(fs::path f) : file(std::move(f)) {}
  fs::path file;
  std::atomic<bool> stop{false};
  // Counters for parsed reads, files that failed to parse (torn), tokens that don't match their
  // expiry (mixed), and expiries lower than the previous read (went_back).
  std::atomic<long> reads_with_file{0}, torn{0}, mixed{0}, went_back{0};
  // Guards seen_tokens only; the counters are atomic.
  std::mutex mutex;
  std::set<std::string> seen_tokens;

  // A parse failure counts as torn and ends the check. Otherwise token a-k must go with expiry
  // kBase + k: an expiry of kBase + 7 must carry a-7.
  void check(const std::string &text, std::int64_t &last) {
    auto parsed = parse_session(text);
    if (!parsed) {
      ++torn;
      return;
    }
    ++reads_with_file;
    const auto &s = parsed.value();
    if (s.accessToken != "a-" + std::to_string(s.expiresAt - kBase))
      ++mixed;
    if (s.expiresAt < last)
      ++went_back;
    last = s.expiresAt;
    std::lock_guard<std::mutex> hold(mutex);
    seen_tokens.insert(s.accessToken);
  }

  // Reads the file until stop is set. With monotonic false, last is reset after every read, so
  // went_back is never counted.
  void loop(bool monotonic) {
    std::int64_t last = 0;
    while (!stop) {
      auto text = slurp(file);
      // When slurp finds no file, that read is skipped and not counted.
      if (text)
        check(*text, last);
      if (!monotonic)
        last = 0;
    }
  }
};

// Three sibling processes and this process each write 15 records, taking k from a shared counter,
// while a raw-file reader and a sibling show loop watch. Every write must succeed, no reader may
// see a torn, mixed or older record, and the final file must hold the highest k handed out.
TEST(SessionConcurrency, RacingWritersKeepTheNewestAndReadersNeverSeeATornFile) {
  TempDir tmp;
  const auto env = session_env(tmp.path());
  std::atomic<long> next{1};
  std::atomic<long> failures{0};
  Observer observer{session_files(tmp.path()).session};
  std::thread reader([&] { observer.loop(/*monotonic=*/true); });

  // A sibling reader too: every answer is null or a consistent view, never older than the last.
  std::atomic<bool> writers_done{false};
  std::atomic<long> sibling_reads{0}, bad_views{0};
  std::thread shower([&] {
    std::int64_t last = 0;
    while (!writers_done) {
      // Each answer from show must come with exit code 0 and be valid JSON. null means there is no
      // session; anything else must be logged in, consistent, and not older than the previous
      // answer.
      auto shown = run(sibling({"session", "show"}), env);
      ++sibling_reads;
      auto view = nlohmann::json::parse(shown.out, nullptr, false);
      if (shown.code != 0 || view.is_discarded()) {
        ++bad_views;
        continue;
      }
      if (view.is_null())
        continue;
      auto expires = view["expiresAt"].get<std::int64_t>();
      if (view["loggedOut"] != false ||
          view["accessToken"] != "a-" + std::to_string(expires - kBase) || expires < last)
        ++bad_views;
      last = expires;
    }
  });

  std::vector<std::thread> writers;
  constexpr int kRounds = 15;
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto done = run(sibling_write(next++), env);
        // A successful sibling write prints exactly null followed by a newline.
        if (done.code != 0 || done.out != "null\n")
          ++failures;
      }
    });
  // The fourth writer is this process itself, calling write_session directly.
  writers.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i)
      if (!write_session(tmp.path(), own_record(next++), std::nullopt).ok())
        ++failures;
  });
  for (auto &t : writers)
    t.join();
  // Shutdown order: writers first, then the show loop, then the file reader, so both readers watch
  // the whole write phase.
  writers_done = true;
  shower.join();
  observer.stop = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(observer.torn, 0);
  EXPECT_EQ(observer.mixed, 0);
  EXPECT_EQ(observer.went_back, 0) << "an older expiry replaced a newer one";
  EXPECT_GT(observer.reads_with_file, 0);
  EXPECT_EQ(bad_views, 0);
  EXPECT_GT(sibling_reads, 0);
  auto final_session = read_session(tmp.path());
  ASSERT_TRUE(final_session.has_value());
  // next - 1 is the largest k handed out, so the newest expiry must have survived every race.
  EXPECT_EQ(final_session->expiresAt, kBase + next - 1) << "the newest expiry was lost";
  EXPECT_EQ(final_session->accessToken, "a-" + std::to_string(next - 1));
}

// Two siblings keep writing new tokens and clearing the session. Each round waits until the file
// has moved away from a record it read, then sends a write guarded by that record, which must exit
// with 1 and "session changed". No refused token may ever show up in the file.
TEST(SessionConcurrency, StaleGuardedWritersAlwaysLose) {
  TempDir tmp;
  const auto env = session_env(tmp.path());
  std::atomic<long> next{1};
  ASSERT_TRUE(write_session(tmp.path(), own_record(next++), std::nullopt).ok());

  // Two siblings keep refreshing and signing out.
  std::atomic<bool> stop{false};
  std::atomic<long> churn_failures{0};
  std::vector<std::thread> churn;
  for (int c = 0; c < 2; ++c)
    churn.emplace_back([&, c] {
      for (int i = 0; !stop; ++i) {
        // (i + c) % 4 == 3 makes the two churners clear on different steps: c = 0 clears at i = 3,
        // 7, …, and c = 1 at i = 2, 6, ….
        bool clear = (i + c) % 4 == 3;
        auto done = run(clear ? sibling({"session", "clear"}) : sibling_write(next++), env);
        if (done.code != 0)
          ++churn_failures;
      }
    });
  Observer observer{session_files(tmp.path()).session};
  std::thread reader([&] { observer.loop(/*monotonic=*/false); });

  // Tokens are never reused, so once the file moved away from a guard, that guard stays stale.
  std::set<std::string> refused_tokens;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::optional<Session> believed;
    const auto deadline = Clock::now() + 10s;
    // Waits up to 10 seconds for a session to exist, since a churner may just have cleared it.
    while (!(believed = read_session(tmp.path())) && Clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_TRUE(believed.has_value());
    // Then waits, within the same deadline, until the token has changed or the file is gone, so
    // that the guard is stale.
    while (Clock::now() < deadline) {
      auto now = read_session(tmp.path());
      if (!now || now->accessToken != believed->accessToken)
        break;
      std::this_thread::yield();
    }
    const long k = 1'000'000 + round; // a far newer expiry: only the guard can refuse it
    auto done = run(
        sibling_write(k, {"--expect-access-token", believed->accessToken, "--expect-refresh-token",
                          believed->refreshToken, "--expect-user-key", identity_key(*believed),
                          "--expect-updated-at", std::to_string(believed->updatedAt)}),
        env);
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(done.err, "session changed\n");
    refused_tokens.insert("a-" + std::to_string(k));
  }
  stop = true;
  for (auto &t : churn)
    t.join();
  observer.stop = true;
  reader.join();

  EXPECT_EQ(churn_failures, 0);
  EXPECT_EQ(observer.torn, 0);
  EXPECT_EQ(observer.mixed, 0);
  for (const auto &token : refused_tokens)
    EXPECT_EQ(observer.seen_tokens.count(token), 0u) << token << " reached the file";
  auto final_session = read_session(tmp.path());
  if (final_session) {
    // Refused writes carry k of at least 1,000,000, so any record left at the end must have come
    // from the churners.
    EXPECT_LT(final_session->expiresAt, kBase + 1'000'000);
  }
}

// A sibling writer is paused either after writing its temp file or after the rename, and then
// killed. The lock must be held while it is paused and free after the kill. The session file must
// show the old record before the rename and the new one after it.
TEST(SessionConcurrency, WriterKilledMidWriteLeavesACompleteFile) {
  struct Case {
    const char *stage;
    bool new_file_visible;
  };
  for (const Case c : {Case{"temp-written", false}, Case{"renamed", true}}) {
    SCOPED_TRACE(c.stage);
    TempDir tmp;
    const auto files = session_files(tmp.path());
    auto env = session_env(tmp.path());
    ASSERT_TRUE(write_session(tmp.path(), own_record(1), std::nullopt).ok());
    const auto before = slurp(files.session).value();

    env["TALVEX_SIBLING_PAUSE_AT"] = c.stage;
    Child writer(sibling_write(2), env);
    ASSERT_TRUE(writer.wait_for(std::string("paused at ") + c.stage, /*on_stderr=*/true))
        << writer.err();
    // A brief acquire attempt must fail while the paused writer holds the lock.
    EXPECT_EQ(acquire_session_lock(tmp.path(), {0ms, 10ms}).ok(), false)
        << "the writer holds the lock";
    writer.kill(SIGKILL);
    // The test expects wait to report the kill as 128 plus the signal number.
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);

    EXPECT_TRUE(acquire_session_lock(tmp.path(), {0ms, 10ms}).ok()) << "released by the kill";
    auto after = read_session(tmp.path());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->accessToken, c.new_file_visible ? "a-2" : "a-1");
    if (!c.new_file_visible) {
      EXPECT_EQ(slurp(files.session), before);
      // The abandoned temp file named after the writer's pid is still there and already parses, so
      // it was complete before any rename.
      auto temp = slurp(files.temp_for(writer.pid()));
      ASSERT_TRUE(temp.has_value());
      EXPECT_TRUE(parse_session(*temp).ok()) << "flushed before the rename";
    }
    // A later write must still succeed despite the leftover temp file and the dead writer.
    auto next = run(sibling_write(3), session_env(tmp.path()));
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(read_session(tmp.path())->accessToken, "a-3");
  }
}

// Each of eight rounds starts a sibling stress loop with its own seed and kills it as soon as the
// session file changes. Any file left behind must parse, and the lock must be free to take.
TEST(SessionConcurrency, SiblingsKilledAtArbitraryPointsNeverBreakTheFile) {
  TempDir tmp;
  const auto files = session_files(tmp.path());
  const auto env = session_env(tmp.path());
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The stress loop writes, signs out and reads without pause; it is killed as soon as the
    // file has changed, wherever it is then.
    const auto before = slurp(files.session);
    Child busy(
        sibling({"session", "stress", "--seconds", "20", "--seed", std::to_string(round + 1)}),
        env);
    const auto deadline = Clock::now() + 10s;
    // Waits at most 10 seconds, so the kill can land anywhere in a write, a sign-out or a read.
    while (slurp(files.session) == before && Clock::now() < deadline)
      std::this_thread::yield();
    busy.kill(SIGKILL);
    EXPECT_EQ(busy.wait(), 128 + SIGKILL);

    if (auto text = slurp(files.session)) {
      EXPECT_TRUE(parse_session(*text).ok()) << *text;
    }
    EXPECT_TRUE(acquire_session_lock(tmp.path(), {0ms, 10ms}).ok());
  }
  // After all the kills, a normal write still succeeds and reads back.
  EXPECT_EQ(run(sibling_write(1'000), env).code, 0);
  EXPECT_EQ(read_session(tmp.path())->accessToken, "a-1000");
}

} // namespace
} // namespace talvex
