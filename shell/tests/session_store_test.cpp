// The store's write rules, guard, sign-out, file modes, error texts, the directory rule and the
// commands as the bridge calls them.
#include "bridge_message.hpp"
#include "session_commands.hpp"
#include "session_dir.hpp"
#include "session_fs.hpp"
#include "session_store.hpp"
#include "session_test_support.hpp"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#endif

namespace talvex {
namespace {
using namespace talvex::testing;
namespace fs = std::filesystem;

// user and org default so that the identity key is "sub:o1"; passing nullopt for both gives a
// legacy record. updatedAt 111 lets a test tell a seeded record from one the store stamped.
Session record(std::string access, std::string refresh, std::int64_t expires,
               std::optional<std::string> user = "sub:o1", std::optional<std::string> org = "o1") {
  Session s;
  s.accessToken = std::move(access);
  s.refreshToken = std::move(refresh);
  s.expiresAt = expires;
  s.userKey = std::move(user);
  s.orgId = std::move(org);
  s.scopes = {"ads:campaign:read"};
  s.updatedAt = 111;
  s.updatedBy = "seed";
  return s;
}

// The guard carries the resolved identity key, not the raw userKey, so it matches legacy records
// too, where the key is "__legacy__".
SessionWriteGuard guard_of(const Session &s) {
  return {s.accessToken, s.refreshToken, identity_key(s), s.updatedAt};
}

// A short lock wait, so the tests fail fast instead of waiting the default five seconds on a busy
// lock.
constexpr LockTiming kQuick{std::chrono::milliseconds(200), std::chrono::milliseconds(10)};

// For the same identity, new tokens need a strictly later expiry, and identical tokens are
// rewritten unless the expiry is older. A different identity, no file or an unreadable file lets
// any write through. A skipped write still reports success. A guard must match the stored tokens,
// identity key and updatedAt exactly. An all-null guard matches only when there is neither a
// session nor a sign-out marker.
TEST(SessionStore, WriteRulesAndGuards) {
  const Session stored = record("a1", "r1", 1000);
  struct Case {
    const char *name;
    std::optional<Session> on_disk; // seeded as file text; none = no file
    // Seeds the sign-out marker file alongside whatever else the case puts on disk.
    bool marker = false;
    std::string garbage = ""; // seeded instead of a record
    Session next;
    std::optional<SessionWriteGuard> guard = std::nullopt;
    std::string error = ""; // expected error, else success
    bool replaced = false;  // the file now holds `next`'s tokens
  };
  // Starts from a guard that matches stored and applies one change, so each guard case differs in
  // a single field.
  auto guard_with = [&](auto change) {
    auto g = guard_of(stored);
    change(g);
    return g;
  };
  // Legacy records resolve to "__legacy__", which differs from "sub:o1", so expiry 1 still
  // replaces them. A record with only orgId "o1" resolves to ":o1" on both sides, so 999 against
  // 1000 is skipped as the same identity.
  const std::vector<Case> cases = {
      {"first write", std::nullopt, false, "", record("a2", "r2", 5), {}, "", true},
      {"new tokens, same expiry: skipped",
       stored,
       false,
       "",
       record("a2", "r2", 1000),
       {},
       "",
       false},
      {"new tokens, older expiry: skipped",
       stored,
       false,
       "",
       record("a2", "r2", 999),
       {},
       "",
       false},
      {"new tokens, newer expiry", stored, false, "", record("a2", "r2", 1001), {}, "", true},
      {"same tokens, same expiry: rewritten",
       stored,
       false,
       "",
       record("a1", "r1", 1000),
       {},
       "",
       true},
      {"same tokens, older expiry: skipped",
       stored,
       false,
       "",
       record("a1", "r1", 999),
       {},
       "",
       false},
      {"other identity, older expiry",
       stored,
       false,
       "",
       record("a2", "r2", 1, "sub2:o1"),
       {},
       "",
       true},
      {"legacy file, new identity",
       record("a1", "r1", 1000, std::nullopt, std::nullopt),
       false,
       "",
       record("a2", "r2", 1),
       {},
       "",
       true},
      {"identity from orgId alone is the same identity",
       record("a1", "r1", 1000, std::nullopt, "o1"),
       false,
       "",
       record("a2", "r2", 999, std::nullopt, "o1"),
       {},
       "",
       false},
      {"unreadable file is replaced",
       std::nullopt,
       false,
       "{\"version\":1,",
       record("a2", "r2", 1),
       {},
       "",
       true},
      {"unguarded write after sign-out",
       std::nullopt,
       true,
       "",
       record("a2", "r2", 1),
       {},
       "",
       true},
      {"all-null guard, no session", std::nullopt, false, "", record("a2", "r2", 1),
       SessionWriteGuard{}, "", true},
      {"all-null guard after sign-out", std::nullopt, true, "", record("a2", "r2", 1),
       SessionWriteGuard{}, "session changed", false},
      {"all-null guard, session exists", stored, false, "", record("a2", "r2", 2000),
       SessionWriteGuard{}, "session changed", false},
      {"matching guard", stored, true, "", record("a2", "r2", 2000), guard_of(stored), "", true},
      {"guard with null updatedAt", stored, false, "", record("a2", "r2", 2000),
       guard_with([](auto &g) { g.updatedAt.reset(); }), "session changed", false},
      {"guard with other updatedAt", stored, false, "", record("a2", "r2", 2000),
       guard_with([](auto &g) { g.updatedAt = 112; }), "session changed", false},
      {"guard with stale access token", stored, false, "", record("a2", "r2", 2000),
       guard_with([](auto &g) { g.accessToken = "a0"; }), "session changed", false},
      {"guard with null refresh token", stored, false, "", record("a2", "r2", 2000),
       guard_with([](auto &g) { g.refreshToken.reset(); }), "session changed", false},
      {"guard compares the identity key, not the raw userKey",
       record("a1", "r1", 1000, std::nullopt, std::nullopt), false, "", record("a2", "r2", 2000),
       SessionWriteGuard{"a1", "r1", "__legacy__", 111}, "", true},
      {"guard with null userKey on a legacy file",
       record("a1", "r1", 1000, std::nullopt, std::nullopt), false, "", record("a2", "r2", 2000),
       SessionWriteGuard{"a1", "r1", std::nullopt, 111}, "session changed", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const auto files = session_files(tmp.path());
    if (c.on_disk)
      spit(files.session, serialize_session(*c.on_disk).value());
    if (!c.garbage.empty())
      spit(files.session, c.garbage);
    if (c.marker)
      spit(files.logout, "5");
    // The file's text before the write, so a refused or skipped write can be shown to leave it
    // byte-for-byte unchanged.
    const auto before = slurp(files.session);

    auto result = write_session(tmp.path(), c.next, c.guard, kQuick);
    // A refused write changes neither the session file nor whether the marker exists.
    if (!c.error.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(slurp(files.session), before);
      EXPECT_EQ(fs::exists(files.logout), c.marker);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), c.replaced ? WriteOutcome::written : WriteOutcome::skipped);
    auto now = read_session(tmp.path());
    ASSERT_TRUE(now.has_value());
    // Every skipped case seeds on_disk, so dereferencing it here is valid.
    EXPECT_EQ(now->accessToken, c.replaced ? c.next.accessToken : c.on_disk->accessToken);
    if (c.replaced) {
      EXPECT_EQ(now->version, 1u);
      EXPECT_EQ(now->expiresAt, c.next.expiresAt);
      // A value above the seeded 111 shows the store stamps updatedAt with its own time instead of
      // keeping the caller's.
      EXPECT_GT(now->updatedAt, 111); // stamped by the write
    } else {
      EXPECT_EQ(slurp(files.session), before);
    }
    // Written and skipped outcomes alike remove the marker, and neither leaves this process's
    // temporary file behind.
    EXPECT_FALSE(fs::exists(files.logout)) << "a successful write drops the marker";
    EXPECT_FALSE(fs::exists(files.temp_for(current_process_id())));
  }
}

// Read gives null with no files, the logged-out view with only a marker, and the record's view
// whenever the file parses. A file that does not parse (version written as 1.0) reads as logged
// out while the marker remains, and the read never changes it.
TEST(SessionStore, ReadAnswersViewLoggedOutOrNull) {
  TempDir tmp;
  const auto files = session_files(tmp.path());
  EXPECT_TRUE(read_session_credential_view(tmp.path()).is_null());
  spit(files.logout, "1");
  EXPECT_EQ(read_session_credential_view(tmp.path()), logged_out_view());
  spit(files.session, serialize_session(record("a", "r", 1)).value());
  EXPECT_EQ(read_session_credential_view(tmp.path())["accessToken"], "a")
      << "a valid file with a marker left behind reads as signed in";
  spit(files.session, "{\"version\":1.0}");
  EXPECT_EQ(read_session_credential_view(tmp.path()), logged_out_view());
  EXPECT_EQ(slurp(files.session), "{\"version\":1.0}") << "a read never repairs the file";
}

TEST(SessionStore, ClearSucceedsOnceTheFileIsGoneEvenIfTheDirectorySyncFails) {
  TempDir tmp;
  const auto dir = tmp.path();
  const auto files = session_files(dir);
  ASSERT_TRUE(write_session(dir, record("a", "r", 9), std::nullopt).ok());
  // Every directory sync now fails with an I/O error; the hook is reset right after the call so it
  // does not reach other tests.
  set_directory_sync_hook([](const fs::path &) -> Status { return Error{"Input/output error"}; });
  auto cleared = clear_session(dir, kQuick);
  set_directory_sync_hook(nullptr);
  // Clear still succeeds because the session file is already gone when the sync fails.
  EXPECT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_FALSE(fs::exists(files.session));
  EXPECT_TRUE(read_session_credential_view(dir)["loggedOut"].get<bool>());
}

TEST(SessionStore, ClearWritesMarkerAndAuditWithoutTokens) {
  TempDir tmp;
  const auto dir = tmp.path() / "new";
  const auto files = session_files(dir);
  // Clear without any file (and without the directory) succeeds.
  auto before = unix_millis_now();
  // Clear works with neither the directory nor any file present and still writes a marker.
  ASSERT_TRUE(clear_session(dir, kQuick).ok());
  auto after = unix_millis_now();
  auto marker = slurp(files.logout).value();
  // The marker holds only decimal digits: a Unix time in milliseconds taken between before and
  // after.
  EXPECT_EQ(marker.find_first_not_of("0123456789"), std::string::npos) << marker;
  EXPECT_GE(std::stoll(marker), before);
  EXPECT_LE(std::stoll(marker), after);

  ASSERT_TRUE(write_session(dir, record("secret-access", "secret-refresh", 9), std::nullopt).ok());
  // A successful write removes the marker left by the earlier clear.
  EXPECT_FALSE(fs::exists(files.logout));
  ASSERT_TRUE(clear_session(dir, kQuick).ok());
  EXPECT_FALSE(fs::exists(files.session));
  EXPECT_TRUE(read_session_credential_view(dir)["loggedOut"].get<bool>());

  auto audit = slurp(files.audit).value();
  std::istringstream lines(audit);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    auto entry = nlohmann::json::parse(line);
    // nlohmann::json keeps object keys sorted, so matching its own dump proves the line is compact
    // with keys in alphabetical order.
    EXPECT_EQ(line, entry.dump()) << "compact, keys in alphabetical order";
    // Each entry holds exactly at, event, pid and process, so no token can appear.
    EXPECT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry["event"], "explicit_logout");
    EXPECT_EQ(entry["pid"], current_process_id());
#ifdef _WIN32
    EXPECT_EQ(entry["process"], "talvex_portable_tests.exe");
#else
    EXPECT_EQ(entry["process"], "talvex_shell_tests");
#endif
    EXPECT_GE(entry["at"].get<std::int64_t>(), before);
  }
  // Two clears give two lines, even though the first clear had no session to remove.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(audit.back(), '\n');
  // The secret tokens from the written record must not appear anywhere in the audit text.
  EXPECT_EQ(audit.find("secret"), std::string::npos);
}

#ifndef _WIN32 // Windows: access lists, tested with the Windows services
TEST(SessionStore, CreatesPrivateDirectoriesAndFilesWhateverTheUmask) {
  // A zero mask, the common 022, and 0277, which strips the owner's write and search bits, must
  // all give the same modes. The store does not depend on the umask.
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    TempDir tmp;
    const auto dir = tmp.path() / "a" / "b";
    const auto files = session_files(dir);
    fs::create_directories(tmp.path() / "a");
    fs::permissions(tmp.path() / "a", fs::perms(0755));

    mode_t old = ::umask(mask);
    // Write, clear and rewrite together create the directory, the lock, the audit log and the
    // session file, so each one's mode can be checked.
    auto written = write_session(dir, record("a", "r", 1), std::nullopt, kQuick);
    auto cleared = clear_session(dir, kQuick);
    auto rewritten = write_session(dir, record("a", "r", 2), std::nullopt, kQuick);
    ::umask(old);
    ASSERT_TRUE(written.ok() && cleared.ok() && rewritten.ok());

    auto mode = [](const fs::path &p) {
      struct stat st {};
      EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
      // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
      return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(tmp.path() / "a"), 0755u) << "existing directories are left alone";
    EXPECT_EQ(mode(dir), 0700u);
    for (const auto &f : {files.session, files.lock, files.audit})
      EXPECT_EQ(mode(f), 0600u) << f;
  }

  TempDir tmp;
  const auto files = session_files(tmp.path());
  // A leftover temporary file at this process's path, readable by others, must be narrowed to 0600
  // before the record is written and renamed into place.
  spit(files.temp_for(current_process_id()), "stale");
  fs::permissions(files.temp_for(current_process_id()), fs::perms(0644));
  ASSERT_TRUE(store_session_record(tmp.path(), record("a", "r", 1)).ok());
  struct stat st {};
  ASSERT_EQ(::stat(files.session.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "a reused temporary file is narrowed before writing";
}

#endif

// What the operating system says when a directory stands where a file is written or removed.
#ifdef _WIN32
const std::string kDirectoryInTheWay = os_error_text(5); // ERROR_ACCESS_DENIED
#else
// strerror text for EISDIR, reported when a rename or a write meets a directory.
const std::string kDirectoryInTheWay = "Is a directory";
#endif

// Failures carry the operating system's message, prefixed "session io: ", except a failed marker
// write, which reports the bare text. The marker is written before the session file is removed: a
// failed marker keeps the session, and a failed removal leaves the marker behind. A file where the
// directory belongs surfaces only as "session lock busy".
TEST(SessionStore, ReportsOperatingSystemErrors) {
  struct Case {
    const char *name;
    std::function<void(const SessionFiles &)> arrange;
    bool clear; // else write
    std::string error;
    std::function<void(const SessionFiles &)> check;
  };
  // The child entry makes the directory non-empty, so it can be neither renamed over nor removed
  // as a file.
  auto block_with_dir = [](fs::path p) { fs::create_directories(p / "occupied"); };
  const std::vector<Case> cases = {
      {"rename over a directory", [&](const SessionFiles &f) { block_with_dir(f.session); }, false,
       "session io: " + kDirectoryInTheWay,
       [](const SessionFiles &f) {
         EXPECT_TRUE(fs::is_regular_file(f.temp_for(current_process_id())))
             << "the temporary file of a failed rename stays";
       }},
      {"temporary file cannot be written",
       [&](const SessionFiles &f) { block_with_dir(f.temp_for(current_process_id())); }, false,
       "session io: " + kDirectoryInTheWay, [](const SessionFiles &) {}},
      {"logout marker cannot be written",
       [&](const SessionFiles &f) {
         spit(f.session, serialize_session(record("a", "r", 1)).value());
         block_with_dir(f.logout);
       },
       true, kDirectoryInTheWay,
       [](const SessionFiles &f) { EXPECT_TRUE(fs::is_regular_file(f.session)); }},
      {"session file cannot be deleted", [&](const SessionFiles &f) { block_with_dir(f.session); },
       true, "session io: " + kDirectoryInTheWay,
       [](const SessionFiles &f) { EXPECT_TRUE(fs::is_regular_file(f.logout)); }},
      {"directory cannot be created",
       [](const SessionFiles &f) {
         fs::remove_all(f.dir);
         spit(f.dir, "a file where the directory belongs");
       },
       false, "session lock busy", [](const SessionFiles &) {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const auto files = session_files(tmp.path() / "s");
    fs::create_directories(files.dir);
    c.arrange(files);
    // Every case expects failure, so error() is read straight from the result.
    std::string error = c.clear ? clear_session(files.dir, kQuick).error()
                                : write_session(files.dir, record("a", "r", 1), {}, kQuick).error();
    EXPECT_EQ(error, c.error);
    c.check(files);
  }
}

// Saves each variable's value, or that it was unset, and restores it in the destructor, so tests
// that change the environment leave it as they found it. Names are kept as pointers, so they must
// outlive the guard; string literals do.
class EnvironmentGuard {
public:
  explicit EnvironmentGuard(std::initializer_list<const char *> names) {
    for (auto name : names)
      saved_.emplace_back(name, get_environment(name));
  }
  ~EnvironmentGuard() {
    for (const auto &[name, value] : saved_)
      set_environment(name, value);
  }

private:
  std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

#ifndef _WIN32 // Windows: the known folder "Profile", tested with the Windows services
// A set TALVEX_SESSION_RUNTIME_DIR wins and is used verbatim, even when it is relative or empty.
// When it is unset, the directory is HOME/.talvex/runtime, and an empty HOME falls back to the
// password-database home of the current user. Each call reads the environment again.
TEST(SessionDirectory, FollowsTheEnvironmentOnEveryCall) {
  EnvironmentGuard env({"TALVEX_SESSION_RUNTIME_DIR", "HOME"});
  struct Case {
    std::optional<std::string> runtime_dir, home;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"/srv/sessions", "/home/u", "/srv/sessions"},
      {"relative/dir", "/home/u", "relative/dir"},
      {"", "/home/u", ""},
      {std::nullopt, "/home/u", "/home/u/.talvex/runtime"},
      {std::nullopt, "", fs::path(::getpwuid(::getuid())->pw_dir) / ".talvex/runtime"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    set_environment("TALVEX_SESSION_RUNTIME_DIR", c.runtime_dir);
    set_environment("HOME", c.home);
    EXPECT_EQ(session_directory(), c.expected);
  }
  // File names are joined to the directory as given, so an empty directory yields a bare relative
  // name; the temporary file's name ends in the process id, here 42.
  EXPECT_EQ(session_files("").session, fs::path("talvex-session.json"));
  EXPECT_EQ(session_files("/d").temp_for(42), fs::path("/d/talvex-session.tmp.42"));
  EXPECT_EQ(session_files("/d").audit, fs::path("/d/talvex-session.audit.jsonl"));
}

#endif

TEST(SessionCommands, BridgeCommandsWorkInTheConfiguredDirectory) {
  EnvironmentGuard env({"TALVEX_SESSION_RUNTIME_DIR"});
  TempDir tmp;
  const auto dir = tmp.path() / "fresh" / "runtime";
  set_environment("TALVEX_SESSION_RUNTIME_DIR", dir.string());
  CommandRegistry registry;
  register_session_commands(registry);

  // With nothing stored, read returns JSON null.
  EXPECT_TRUE(registry.dispatch("read_session_credential", Json::object()).value().is_null());
  Json args = {{"accessToken", "a"},
               {"refreshToken", "r"},
               {"expiresAt", 10.5},
               {"scopes", {"s"}},
               {"updatedBy", "desktop"}};
  // A fractional expiresAt is refused with a message naming the field, before any directory is
  // created.
  auto rejected = registry.dispatch("write_session_credential", args);
  ASSERT_FALSE(rejected.ok());
  EXPECT_NE(rejected.error().find("expiresAt"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp.path() / "fresh")) << "argument errors touch no file";

  args["expiresAt"] = 10;
  args["orgId"] = "o1";
  // An empty guard object means "no session expected", which holds for a fresh directory, so the
  // write succeeds and returns null.
  args["expectedSession"] = Json::object();
  auto written = registry.dispatch("write_session_credential", args);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(written.value().is_null());
  EXPECT_TRUE(fs::is_directory(dir)) << "the first write creates the directory";

  auto view = registry.dispatch("read_session_credential", Json::object()).value();
  // With no userKey, the identity key comes from orgId: ":" plus "o1".
  EXPECT_EQ(view["userKey"], ":o1");
  EXPECT_EQ(view["loggedOut"], false);
  EXPECT_EQ(view["idToken"], nullptr);

  // This guard leaves out updatedAt, so it reads as null, while the stored record has one; the
  // guard no longer matches.
  args["expectedSession"] = {{"accessToken", "a"}, {"refreshToken", "r"}, {"userKey", ":o1"}};
  EXPECT_EQ(registry.dispatch("write_session_credential", args).error(), "session changed");

  // Siblings compare the view as text: the page gets its keys in the file format's order.
  const char *read = R"({"command":"read_session_credential"})";
  // handle_bridge_message takes raw JSON text and returns text, so the keys must come out in
  // exactly the view's order; updatedAt comes from the earlier read.
  EXPECT_EQ(handle_bridge_message(registry, read).value(),
            R"({"loggedOut":false,"accessToken":"a","refreshToken":"r","idToken":null,)"
            R"("expiresAt":10,"orgId":"o1","userKey":":o1","scopes":["s"],"updatedBy":"desktop",)"
            R"("updatedAt":)" +
                std::to_string(view["updatedAt"].get<std::int64_t>()) + "}");

  ASSERT_TRUE(registry.dispatch("clear_session_credential", Json::object()).ok());
  // After the clear, the same request returns the fixed logged-out view text.
  EXPECT_EQ(handle_bridge_message(registry, read).value(),
            R"({"loggedOut":true,"accessToken":"","refreshToken":"","idToken":null,)"
            R"("expiresAt":0,"orgId":null,"userKey":"","scopes":[],"updatedBy":"logout",)"
            R"("updatedAt":0})");
}

} // namespace
} // namespace talvex
