// The watcher's comparison, and the watcher thread observed through the events it emits while
// siblings and this process change the file.
#include "session_dir.hpp"
#include "session_store.hpp"
#include "session_test_support.hpp"
#include "session_watcher.hpp"

#include <condition_variable>
#include <dirent.h>
#include <mutex>

namespace talvex {
namespace {
using namespace talvex::testing;
namespace fs = std::filesystem;

// Fills every field with a fixed value except the access token and userKey, so each table case
// differs from base only in what it edits.
Session snap(std::string access, std::optional<std::string> user = "sub:o1") {
  Session s;
  s.accessToken = std::move(access);
  s.refreshToken = "r";
  s.idToken = "i";
  s.expiresAt = 10;
  s.orgId = "o1";
  s.userKey = std::move(user);
  s.scopes = {"a", "b"};
  s.updatedAt = 1;
  s.updatedBy = "x";
  return s;
}

TEST(SessionWatcher, ComparesSnapshots) {
  struct Case {
    const char *name;
    std::optional<Session> before, after;
    bool changed, identity_changed;
    // The userKey the comparison should report, taken from the after snapshot, or nullopt when
    // there is none.
    std::optional<std::string> identity;
  };
  // Returns snap("a") with one edit applied.
  auto edit = [](auto change) {
    Session s = snap("a");
    change(s);
    return std::optional<Session>(s);
  };
  const auto base = std::optional<Session>(snap("a"));
  // identity_changed follows only userKey presence and value, so an orgId change alone is not one.
  // Scope order and empty versus absent idToken both count as changes, while updatedAt, updatedBy
  // and version are ignored.
  const std::vector<Case> cases = {
      {"both none", std::nullopt, std::nullopt, false, false, std::nullopt},
      {"signed in", std::nullopt, base, true, true, "sub:o1"},
      {"signed out", base, std::nullopt, true, true, std::nullopt},
      {"other user", base, edit([](auto &s) { s.userKey = "sub2:o1"; }), true, true, "sub2:o1"},
      {"new access token", base, edit([](auto &s) { s.accessToken = "b"; }), true, false, "sub:o1"},
      {"new refresh token", base, edit([](auto &s) { s.refreshToken = "b"; }), true, false,
       "sub:o1"},
      {"idToken dropped", base, edit([](auto &s) { s.idToken.reset(); }), true, false, "sub:o1"},
      {"idToken empty is not absent", edit([](auto &s) { s.idToken.reset(); }),
       edit([](auto &s) { s.idToken = ""; }), true, false, "sub:o1"},
      {"new expiry", base, edit([](auto &s) { s.expiresAt = 11; }), true, false, "sub:o1"},
      {"orgId changed under the same userKey", base, edit([](auto &s) { s.orgId = "o2"; }), true,
       false, "sub:o1"},
      {"scopes reordered", base, edit([](auto &s) {
         s.scopes = {"b", "a"};
       }),
       true, false, "sub:o1"},
      {"only write stamps differ", base, edit([](auto &s) {
         s.updatedAt = 99;
         s.updatedBy = "y";
         s.version = 3;
       }),
       false, false, "sub:o1"},
      {"legacy to keyed", edit([](auto &s) { s.userKey.reset(), s.orgId.reset(); }), base, true,
       true, "sub:o1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto change = compare_session_snapshots(c.before, c.after);
    EXPECT_EQ(change.changed, c.changed);
    EXPECT_EQ(change.identity_changed, c.identity_changed);
    EXPECT_EQ(change.identity, c.identity);
  }
}

// Collects what the watcher thread emits and counts its polls.
struct Recorder {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> events;
  long polls = 0;
  bool exited = false;
  // When set, the sink throws only after the event is stored, so thrown-on events are still
  // counted.
  bool throw_after_recording = false;

  // The predicate runs with the mutex held, so it may read the fields directly; the result is
  // false if the limit passes first.
  template <class Pred> bool wait(Pred pred, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, limit, [&] { return pred(); });
  }
  long poll_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return polls;
  }
  // Two completed polls after now: at least one read started after anything done before.
  void settle() {
    long from = poll_count();
    // This is a fatal assertion, so a watcher that stops polling for 5 s ends the test here.
    ASSERT_TRUE(wait([&] { return polls >= from + 2; }));
  }
  std::vector<std::pair<std::string, Json>> take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Hands over and clears the events in one locked step, so nothing recorded in between is lost.
    return std::exchange(events, {});
  }
};

class WatcherThread : public ::testing::Test {
protected:
  void SetUp() override {
    SessionWatchOptions options;
    options.directory = [dir = tmp.path()] { return dir; };
    options.interval = 20ms;
    options.stop = stop;
    // Each callback holds its own shared Recorder, so the watcher thread never reaches a destroyed
    // one.
    auto rec = recorder;
    options.sink = [rec](const std::string &event, const Json &payload) {
      std::lock_guard<std::mutex> lock(rec->mutex);
      rec->events.emplace_back(event, payload);
      rec->cv.notify_all();
      if (rec->throw_after_recording)
        throw std::runtime_error("window gone");
    };
    options.after_poll = [rec] {
      std::lock_guard<std::mutex> lock(rec->mutex);
      ++rec->polls;
      rec->cv.notify_all();
    };
    options.on_exit = [rec] {
      std::lock_guard<std::mutex> lock(rec->mutex);
      rec->exited = true;
      rec->cv.notify_all();
    };
    ASSERT_TRUE(start_session_watcher(std::move(options)).ok());
    // Settling first guarantees the watcher has already read the empty directory, so the first
    // step sees only the events it causes.
    recorder->settle();
  }
  void TearDown() override {
    *stop = true;
    // Raising stop must end the thread. Waiting for on_exit ensures the thread is done before tmp
    // removes the directory.
    EXPECT_TRUE(recorder->wait([&] { return recorder->exited; }));
  }

  TempDir tmp;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WatcherThread, ReportsChangesByAnyoneAndStaysSilentOnStampOnlyRewrites) {
  const auto env = session_env(tmp.path());
  const auto files = session_files(tmp.path());
  // Builds a step action: access and expires are captured by value, env by reference. A failing
  // ASSERT aborts only that action, while gtest still records the failure.
  auto sibling_write = [&](const char *access, const char *expires) {
    return [&, access, expires] {
      auto done =
          run(sibling({"session", "write", "--access-token", access, "--refresh-token", "r",
                       "--expires-at", expires, "--org", "org-1", "--user-key", "user-7:org-1"}),
              env);
      ASSERT_EQ(done.code, 0) << done.err;
    };
  };
  std::string saved;
  // Each expected entry is the event name and payload as a two-element Json array; a plain change
  // carries null.
  const Json changed = {kSessionChangedEvent, nullptr};
  auto identity = [](Json key) { return Json{kIdentityChangedEvent, key}; };

  struct Step {
    const char *name;
    std::function<void()> act;
    std::vector<Json> expected;
  };
  const std::vector<Step> steps = {
      {"sign-in elsewhere", sibling_write("a1", "1000"), {changed, identity("user-7:org-1")}},
      {"refresh elsewhere", sibling_write("a2", "2000"), {changed}},
      {"same tokens and expiry rewritten",
       [&] {
         // The stamp check proves the sibling really rewrote the file, so the missing event comes
         // from ignoring stamp-only changes, not from a skipped write.
         auto stamp = read_session(tmp.path())->updatedAt;
         sibling_write("a2", "2000")();
         ASSERT_NE(read_session(tmp.path())->updatedAt, stamp);
       },
       {}},
      {"own write of new tokens",
       [&] {
         Session s = *read_session(tmp.path());
         s.accessToken = "a3";
         s.expiresAt = 3000;
         ASSERT_EQ(write_session(tmp.path(), s, std::nullopt).value(), WriteOutcome::written);
       },
       {changed}},
      {"file corrupted by hand",
       [&] {
         // The intact text is kept in saved for the restore step, and half of it is written back.
         // The unreadable file reads as no session, hence the null identity.
         saved = slurp(files.session).value();
         spit(files.session, saved.substr(0, saved.size() / 2));
       },
       {changed, identity(nullptr)}},
      {"file restored", [&] { spit(files.session, saved); }, {changed, identity("user-7:org-1")}},
      {"sign-out elsewhere",
       [&] {
         ASSERT_EQ(run(sibling({"session", "clear"}), env).code, 0);
       },
       {changed, identity(nullptr)}},
  };
  // Steps run in order on one shared file, each starting from the state the previous one left.
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // First wait for the expected count, then settle so any extra event is caught before the exact
    // comparison. A step expecting nothing relies on the settle alone.
    if (!step.expected.empty()) {
      ASSERT_TRUE(recorder->wait([&] { return recorder->events.size() >= step.expected.size(); }));
    }
    recorder->settle(); // nothing more follows
    std::vector<Json> seen;
    for (auto &[event, payload] : recorder->take())
      seen.push_back(Json{event, payload});
    EXPECT_EQ(seen, step.expected);
  }
}

TEST_F(WatcherThread, RunsOnANamedThread) {
  bool found = false;
  // Each entry here is a thread of this process, and its comm file holds the thread's name.
  DIR *tasks = ::opendir("/proc/self/task");
  ASSERT_NE(tasks, nullptr);
  while (auto *entry = ::readdir(tasks)) {
    auto comm = slurp(fs::path("/proc/self/task") / entry->d_name / "comm");
    // The kernel keeps at most 15 bytes of a thread name and comm ends in a newline. The dot
    // entries either have no comm or name the main thread, so they never match.
    if (comm && *comm == "talvex-session-\n")
      found = true;
  }
  ::closedir(tasks);
  EXPECT_TRUE(found) << "Linux keeps the first 15 bytes of \"talvex-session-watch\"";
}

TEST_F(WatcherThread, KeepsWatchingWhenEmittingFails) {
  {
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->throw_after_recording = true;
  }
  // The write yields two events, and every sink call throws. The second event still arriving, and
  // the removal later adding two more, shows the thread keeps polling after failed emits.
  ASSERT_TRUE(write_session(tmp.path(), snap("a"), std::nullopt).ok());
  ASSERT_TRUE(recorder->wait([&] { return recorder->events.size() >= 2; }));
  fs::remove(session_files(tmp.path()).session);
  ASSERT_TRUE(recorder->wait([&] { return recorder->events.size() >= 4; }));
  // A removed file reads as signed out, so the last event is an identity change to null.
  EXPECT_EQ(recorder->take().back(),
            (std::pair<std::string, Json>{kIdentityChangedEvent, nullptr}));
}

} // namespace
} // namespace talvex
