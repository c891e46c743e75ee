// `talvex-sibling session ...`: a sibling program's side of the shared session file, through the
// same library and rules as the shell.
#include "session_commands.hpp"
#include "command_registry.hpp"
#include "session_dir.hpp"
#include "session_fs.hpp"
#include "session_record.hpp"
#include "session_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Usage text printed after every usage error. It is declared extern because a const array at
// namespace scope would otherwise have internal linkage and could not be referenced from another
// file.
extern const char kSessionUsage[] =
    "session show\n"
    "    Print what read_session_credential answers: the session view, the logged-out view\n"
    "    or null.\n"
    "session write --access-token T --refresh-token T --expires-at MS [--id-token T]\n"
    "              [--org ID] [--user-key KEY] [--scope S]... [--scopes S1,S2]\n"
    "              [--updated-by LABEL] [guard]\n"
    "    Write the session under the lock and the write rules; prints null. The guard states\n"
    "    what the writer believes the file holds:\n"
    "      --expect-access-token T --expect-refresh-token T --expect-user-key KEY\n"
    "      --expect-updated-at MS   members of the guard (any one given makes a guard)\n"
    "      --expect-none            the all-null guard: no session on disk\n"
    "      --expect-current         the guard of the file as it is read now\n"
    "session clear\n"
    "    Sign out: logout marker, session file deleted, audit line; prints null.\n"
    "session hold-lock SECONDS\n"
    "    Take the session lock, print \"locked\", hold it SECONDS (fractions allowed), release.\n"
    "session bench [--writes N] [--reads N]\n"
    "    Uncontended write and read latency in the session directory, as JSON.\n"
    "session stress --seconds S [--seed N]\n"
    "    Write, guarded-write, clear and check-read in a loop; prints key=value totals.\n"
    "    bench and stress overwrite the session: they run only with TALVEX_SESSION_RUNTIME_DIR.\n"
    "Failures print the error text on standard error and exit 1; usage errors exit 2.\n";

namespace {
using talvex::Json;
using Clock = std::chrono::steady_clock;

// Writes the message and then the whole usage text to standard error, and returns 2, the exit code
// the usage text gives for usage errors.
int usage_error(const std::string &what) {
  std::fprintf(stderr, "talvex-sibling session: %s\n\n%s", what.c_str(), kSessionUsage);
  return 2;
}

// Reports a runtime failure on standard error and returns exit code 1, as opposed to 2 for usage
// errors.
int fail(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// Prints with two-space indentation and flushes at once, so a process reading the pipe sees the
// line even if this process then blocks or is killed.
void print_json(const talvex::OrderedJson &value) {
  std::printf("%s\n", value.dump(2).c_str());
  std::fflush(stdout);
}

// Flags as --name value or --name=value; repeated flags keep every value.
struct Flags {
  // Equal keys keep their insertion order in a multimap, so the last value given for a name is the
  // last element of its range.
  std::multimap<std::string, std::string> values;
  std::vector<std::string> positional;

  // Receives only the arguments after the subcommand. Any argument without a leading "--" becomes
  // positional. A name in bare takes no value, and "--expect-none=x" is still stored with an empty
  // value. Otherwise "--org=a" stores "a", while "--org a" consumes the next argument even if it
  // starts with "--". A trailing "--org" with nothing after it is an error.
  static talvex::Result<Flags> parse(int argc, char **argv, const std::vector<std::string> &bare) {
    Flags f;
    for (int i = 0; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg.rfind("--", 0) != 0) {
        f.positional.push_back(arg);
        continue;
      }
      auto eq = arg.find('=');
      // For "--org=a", eq is 5, so substr(2, 3) gives "org". Without '=' the name runs to the end
      // of the argument.
      std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (std::find(bare.begin(), bare.end(), name) != bare.end()) {
        f.values.emplace(name, "");
        continue;
      }
      if (eq != std::string::npos) {
        f.values.emplace(name, arg.substr(eq + 1));
      } else if (i + 1 < argc) {
        f.values.emplace(name, argv[++i]);
      } else {
        return talvex::Error{"--" + name + " needs a value"};
      }
    }
    return f;
  }
  bool has(const std::string &name) const { return values.count(name) > 0; }
  // Returns a pointer into values, so it stays valid only while this Flags lives. Returns nullptr
  // when the flag was never given.
  const std::string *last(const std::string &name) const {
    auto range = values.equal_range(name);
    if (range.first == range.second)
      return nullptr;
    return &std::prev(range.second)->second;
  }
};

// Numbers go to the command as JSON numbers, so a fraction meets the command's own argument check.
talvex::Result<Json> json_number(const std::string &flag, const std::string &text) {
  // Parsing without exceptions yields a discarded value for bad text. "1.5" and "1e3" pass, while
  // "abc", "" and "true" are rejected.
  Json v = Json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_number())
    return talvex::Error{"--" + flag + " must be a number"};
  return v;
}

// nlohmann's dump uses the strict error handler by default and throws on invalid UTF-8, so a throw
// here marks the text as unusable in a JSON argument.
bool valid_utf8(const std::string &text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const nlohmann::json::exception &) {
    return false;
  }
}

// Does nothing unless the variable is set and non-empty. A value other than "temp-written" or
// "renamed" installs a hook that never pauses. Every stage other than temp_written is labelled
// "renamed". A match sleeps forever, leaving the write stopped at that stage.
void stage_pause_hook() {
  // Test hook: stop at a named point of the write and wait there to be killed.
  const char *at = std::getenv("TALVEX_SIBLING_PAUSE_AT");
  if (!at || !*at)
    return;
  std::string wanted = at;
  talvex::set_session_write_hook([wanted](talvex::WriteStage stage) {
    const char *name = stage == talvex::WriteStage::temp_written ? "temp-written" : "renamed";
    if (wanted != name)
      return;
    std::fprintf(stderr, "paused at %s\n", name);
    std::fflush(stderr);
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(1));
  });
}

// A fresh registry is built on every call and holds only the session commands.
talvex::CommandRegistry session_registry() {
  talvex::CommandRegistry registry;
  talvex::register_session_commands(registry);
  return registry;
}

// The result goes through its text form because print_json takes the ordered type. Keys keep the
// order they have in the dumped text.
int run_command(const char *name, const Json &args) {
  auto result = session_registry().dispatch(name, args);
  if (!result)
    return fail(result.error());
  print_json(talvex::OrderedJson::parse(result.value().dump()));
  return 0;
}

int cmd_show() {
  // Printed in the view's own key order.
  print_json(talvex::read_session_credential_view(talvex::session_directory()));
  return 0;
}

// Validates every flag before building anything. It then maps the flags to the command's argument
// object, adds at most one guard form as expectedSession, and dispatches write_session_credential.
int cmd_write(int argc, char **argv) {
  auto parsed = Flags::parse(argc, argv, {"expect-none", "expect-current"});
  if (!parsed)
    return usage_error(parsed.error());
  const Flags &f = parsed.value();
  // Built once, on the first call.
  static const std::vector<std::string> known = {"access-token",
                                                 "refresh-token",
                                                 "expires-at",
                                                 "id-token",
                                                 "org",
                                                 "user-key",
                                                 "scope",
                                                 "scopes",
                                                 "updated-by",
                                                 "expect-access-token",
                                                 "expect-refresh-token",
                                                 "expect-user-key",
                                                 "expect-updated-at",
                                                 "expect-none",
                                                 "expect-current"};
  // Checks every occurrence, repeated ones included, so a bad value in an earlier duplicate is
  // still rejected.
  for (const auto &[name, value] : f.values) {
    if (std::find(known.begin(), known.end(), name) == known.end())
      return usage_error("unknown flag --" + name);
    if (!valid_utf8(value))
      return usage_error("--" + name + " is not valid UTF-8");
  }
  if (!f.positional.empty())
    return usage_error("unexpected argument " + f.positional.front());

  Json args = Json::object();
  // The last occurrence wins: "--org a --org b" sends orgId "b".
  for (auto [flag, key] :
       {std::pair{"access-token", "accessToken"}, std::pair{"refresh-token", "refreshToken"},
        std::pair{"id-token", "idToken"}, std::pair{"org", "orgId"},
        std::pair{"user-key", "userKey"}}) {
    if (auto v = f.last(flag))
      args[key] = *v;
  }
  if (auto v = f.last("expires-at")) {
    auto n = json_number("expires-at", *v);
    if (!n)
      return usage_error(n.error());
    args["expiresAt"] = n.value();
  }
  // scopes is always sent, possibly as an empty array. All --scope values come first, in order,
  // then the items of the last --scopes. For example, "--scope a --scopes b,,c" gives
  // ["a","b","c"], because empty items are dropped.
  Json scopes = Json::array();
  auto listed = f.values.equal_range("scope");
  for (auto it = listed.first; it != listed.second; ++it)
    scopes.push_back(it->second);
  if (auto v = f.last("scopes")) {
    std::string_view rest = *v;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      auto item = rest.substr(0, comma);
      if (!item.empty())
        scopes.push_back(std::string(item));
      // With no comma left, rest becomes empty and the loop ends. For "a," the item is "a" and the
      // remainder is empty.
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
  }
  args["scopes"] = scopes;
  args["updatedBy"] = f.last("updated-by") ? *f.last("updated-by") : "talvex-sibling";

  // Any number of member flags counts as one form. "--expect-none --expect-user-key K" sums to 2
  // and is rejected.
  int guard_forms = int(f.has("expect-none")) + int(f.has("expect-current"));
  bool members = f.has("expect-access-token") || f.has("expect-refresh-token") ||
                 f.has("expect-user-key") || f.has("expect-updated-at");
  if (guard_forms + int(members) > 1)
    return usage_error("give one guard: members, --expect-none or --expect-current");
  if (f.has("expect-none")) {
    args["expectedSession"] = Json::object();
  } else if (f.has("expect-current")) {
    Json guard = Json::object();
    // If no session is read, the guard stays empty, the same as --expect-none. It captures the
    // file at this moment, before the command runs, not at the moment the write takes its lock.
    if (auto current = talvex::read_session(talvex::session_directory())) {
      guard["accessToken"] = current->accessToken;
      guard["refreshToken"] = current->refreshToken;
      guard["userKey"] = talvex::identity_key(*current);
      guard["updatedAt"] = current->updatedAt;
    }
    args["expectedSession"] = guard;
  } else if (members) {
    Json guard = Json::object();
    // Only the members actually given are put into the guard object. Absent ones are left out, not
    // set to null.
    for (auto [flag, key] : {std::pair{"expect-access-token", "accessToken"},
                             std::pair{"expect-refresh-token", "refreshToken"},
                             std::pair{"expect-user-key", "userKey"}}) {
      if (auto v = f.last(flag))
        guard[key] = *v;
    }
    if (auto v = f.last("expect-updated-at")) {
      auto n = json_number("expect-updated-at", *v);
      if (!n)
        return usage_error(n.error());
      guard["updatedAt"] = n.value();
    }
    args["expectedSession"] = guard;
  }
  // Installed right before dispatch, so only this write can pause.
  stage_pause_hook();
  return run_command("write_session_credential", args);
}

// argv[0] is SECONDS. The whole string must parse: "2s" fails on the trailing 's'. The check
// !(seconds >= 0) also rejects NaN, and "inf" fails the 86400 cap. "1.5" holds for one and a half
// seconds.
int cmd_hold_lock(int argc, char **argv) {
  if (argc != 1)
    return usage_error("hold-lock takes SECONDS");
  char *end = nullptr;
  double seconds = std::strtod(argv[0], &end);
  if (end == argv[0] || *end != '\0' || !(seconds >= 0) || seconds > 86400)
    return usage_error("SECONDS must be a number from 0 to 86400");
  // The lock is kept in this local across the sleep, so it stays held until the function returns.
  auto lock = talvex::acquire_session_lock(talvex::session_directory());
  if (!lock)
    return fail(lock.error());
  std::printf("locked\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 0;
}

// Takes a copy so the caller's order is kept. An even count averages the middle two: {1,2,3,4}
// gives 2.5. An empty sample set gives 0.
double median_us(std::vector<double> samples) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

// Uses index floor(p*(n-1)). With 200 samples and p=0.95 that is floor(189.05), index 189. A
// single sample gives index 0.
double percentile_us(std::vector<double> samples, double p) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(samples.size() - 1));
  return samples[at];
}

// An absent flag returns the fallback without the range check. Otherwise the whole text must be a
// decimal from 1 to 1000000, so "0" and "10x" are rejected.
talvex::Result<long> count_flag(const Flags &f, const char *name, long fallback) {
  auto v = f.last(name);
  if (!v)
    return fallback;
  char *end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  if (end == v->c_str() || *end != '\0' || n < 1 || n > 1000000)
    return talvex::Error{std::string("--") + name + " must be a count from 1 to 1000000"};
  return n;
}

// Tokens carry n so successive records differ. expiresAt is one hour plus n milliseconds past the
// current Unix milliseconds.
talvex::Session bench_record(long n) {
  talvex::Session s;
  s.accessToken = "bench-access-" + std::to_string(n);
  s.refreshToken = "bench-refresh-" + std::to_string(n);
  s.idToken = "bench-id";
  s.expiresAt = talvex::unix_millis_now() + 3600000 + n;
  s.orgId = "org-bench";
  s.userKey = "bench-user:org-bench";
  s.scopes = {"ads:campaign:read", "ads:campaign:manage"};
  s.updatedBy = "talvex-sibling bench";
  return s;
}

// Runs all writes first, then all reads, so every read finds the last bench record. Writes are
// unguarded. A write error, or any outcome other than written, ends the run with exit code 1.
int cmd_bench(int argc, char **argv) {
  auto parsed = Flags::parse(argc, argv, {});
  if (!parsed)
    return usage_error(parsed.error());
  auto writes = count_flag(parsed.value(), "writes", 200);
  auto reads = count_flag(parsed.value(), "reads", 2000);
  if (!writes || !reads)
    return usage_error(!writes ? writes.error() : reads.error());
  const auto dir = talvex::session_directory();

  std::vector<double> write_us, read_us;
  for (long i = 0; i < writes.value(); ++i) {
    auto start = Clock::now();
    auto done = talvex::write_session(dir, bench_record(i), std::nullopt);
    // Time is taken before the outcome check, but a failed write returns before its sample is
    // stored.
    auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!done)
      return fail(done.error());
    if (done.value() != talvex::WriteOutcome::written)
      return fail("bench write was skipped");
    write_us.push_back(us);
  }
  for (long i = 0; i < reads.value(); ++i) {
    auto start = Clock::now();
    auto view = talvex::read_session_credential_view(dir);
    read_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (view.is_null() || view["loggedOut"].get<bool>())
      return fail("bench read found no session");
  }
  // Keys print in this order because the ordered JSON type keeps insertion order.
  talvex::OrderedJson out = {
      {"writes", writes.value()},
      {"writeMedianUs", median_us(write_us)},
      {"writeP95Us", percentile_us(write_us, 0.95)},
      {"reads", reads.value()},
      {"readMedianUs", median_us(read_us)},
      {"readP95Us", percentile_us(read_us, 0.95)},
  };
  print_json(out);
  return 0;
}

// Loops over writes, guarded writes, clears and raw reads until the time is up. A raw read checks
// what any reader may see: no file, or a complete record.
int cmd_stress(int argc, char **argv) {
  auto parsed = Flags::parse(argc, argv, {});
  if (!parsed)
    return usage_error(parsed.error());
  // Whole seconds from 1 to 1000000, default 2. The seed defaults to 1 and cannot be 0.
  auto seconds = count_flag(parsed.value(), "seconds", 2);
  auto seed = count_flag(parsed.value(), "seed", 1);
  if (!seconds || !seed)
    return usage_error(!seconds ? seconds.error() : seed.error());
  const auto dir = talvex::session_directory();
  // The file paths are resolved once, and raw reads open files.session directly.
  const auto files = talvex::session_files(dir);
  // The same seed gives the same sequence of operations. The outcomes still depend on timing and
  // on other processes.
  std::mt19937 rng(static_cast<unsigned>(seed.value()));
  // 0–39 is an unguarded write (40%), 40–64 a guarded write (25%), 65–69 a clear (5%), and 70–99 a
  // raw read (30%).
  std::uniform_int_distribution<int> pick(0, 99);

  // Printed in std::map key order, which is alphabetical.
  std::map<std::string, long> totals = {{"written", 0}, {"skipped", 0},     {"conflicts", 0},
                                        {"busy", 0},    {"errors", 0},      {"clears", 0},
                                        {"reads", 0},   {"corruptReads", 0}};
  // The process id is appended to the tokens, so records from concurrent stress processes never
  // match each other.
  const std::string tag = std::to_string(talvex::current_process_id());
  const auto deadline = Clock::now() + std::chrono::seconds(seconds.value());
  long n = 0;
  // Failures with kSessionChanged or kSessionLockBusy get their own totals, and anything else
  // counts as an error.
  auto count_write = [&](const talvex::Result<talvex::WriteOutcome> &r) {
    if (r)
      ++totals[r.value() == talvex::WriteOutcome::written ? "written" : "skipped"];
    else if (r.error() == talvex::kSessionChanged)
      ++totals["conflicts"];
    else if (r.error() == talvex::kSessionLockBusy)
      ++totals["busy"];
    else
      ++totals["errors"];
  };
  // The deadline is checked only between operations, so a run can overrun by one operation.
  while (Clock::now() < deadline) {
    int op = pick(rng);
    ++n;
    auto record = bench_record(n);
    record.accessToken += "-" + tag;
    record.refreshToken += "-" + tag;
    if (op < 40) {
      count_write(talvex::write_session(dir, record, std::nullopt));
    } else if (op < 65) {
      talvex::SessionWriteGuard guard;
      // The guard comes from an unlocked read, as with --expect-current. With no session it stays
      // default-constructed.
      if (auto current = talvex::read_session(dir)) {
        guard.accessToken = current->accessToken;
        guard.refreshToken = current->refreshToken;
        guard.userKey = talvex::identity_key(*current);
        guard.updatedAt = current->updatedAt;
      }
      count_write(talvex::write_session(dir, record, guard));
    } else if (op < 70) {
      // A clear that fails because the lock is busy counts as busy; any other failure counts as an
      // error.
      auto cleared = talvex::clear_session(dir);
      ++totals[cleared                                       ? "clears"
               : cleared.error() == talvex::kSessionLockBusy ? "busy"
                                                             : "errors"];
    } else {
      ++totals["reads"];
      // The raw read takes no lock. A failed file read counts only as a read, while text that
      // parse_session rejects counts as corrupt.
      auto text = talvex::read_whole_file(files.session);
      if (text && !talvex::parse_session(text.value()))
        ++totals["corruptReads"];
    }
  }
  for (const auto &[key, value] : totals)
    std::printf("%s=%ld\n", key.c_str(), value);
  return 0;
}

} // namespace

// argv[1] names the subcommand, and everything after it is passed on. clear dispatches with an
// empty argument object.
int session_main(int argc, char **argv) {
  if (argc < 2)
    return usage_error("missing session command");
  std::string sub = argv[1];
  int rest_argc = argc - 2;
  char **rest = argv + 2;
  if ((sub == "show" || sub == "clear") && rest_argc != 0)
    return usage_error(sub + " takes no arguments");
  if (sub == "show")
    return cmd_show();
  if (sub == "write")
    return cmd_write(rest_argc, rest);
  if (sub == "clear")
    return run_command("clear_session_credential", Json::object());
  if (sub == "hold-lock")
    return cmd_hold_lock(rest_argc, rest);
  if (sub == "bench" || sub == "stress") {
    // Both overwrite and sign out the session: never the user's own by accident.
    if (!talvex::environment_path("TALVEX_SESSION_RUNTIME_DIR"))
      return usage_error(sub + " needs TALVEX_SESSION_RUNTIME_DIR set to a scratch directory");
    return sub == "bench" ? cmd_bench(rest_argc, rest) : cmd_stress(rest_argc, rest);
  }
  return usage_error("unknown session command " + sub);
}
