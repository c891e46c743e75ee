/*
 * Builds Settings from the environment and the command line using one table of options. Each entry
 * pairs a flag, an environment variable, an argument name, help text and a setter that validates
 * the text and writes one field. parse_settings applies every set variable first and then the
 * arguments in order, so a flag overrides its variable and a later flag overrides an earlier one.
 * Machine-dependent defaults are filled in only after both sources, and settings_usage prints the
 * same table in the same order.
 */
#include "core/settings.hpp"

#include "core/iso_time.hpp"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string_view>

namespace talvex {

std::vector<std::string> Settings::default_cors_origins() {
  return {"talvex-app://localhost", "http://127.0.0.1:5173", "http://localhost:5173",
          "http://127.0.0.1:4173", "http://localhost:4173"};
}

// XDG_DATA_HOME wins, then HOME/.local/share, then the working directory; an empty variable counts
// as unset.
std::string Settings::default_db_path() {
  std::string base;
  if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
    base = x;
  else if (const char *h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.local/share";
  else
    base = ".";
  return base + "/talvex-ads/server.db";
}

namespace {

struct Option {
  const char *flag;
  const char *env;
  const char *arg; // nullptr for a switch
  const char *help;
  // The setter returns "" on success and a message otherwise; the caller prefixes that message
  // with the flag or variable name.
  std::function<std::string(Settings &, const std::string &)> set; // returns an error or ""
};

// The whole string must be a number in [lo, hi]. Trailing text such as "12x", out-of-range values
// and std::stoll's own parse and overflow errors all land in the same catch, so each failure gives
// the same message naming the range.
std::string to_int(const std::string &v, int64_t lo, int64_t hi, int64_t &out) {
  try {
    size_t pos = 0;
    long long n = std::stoll(v, &pos);
    if (pos != v.size() || n < lo || n > hi)
      throw std::out_of_range("range");
    out = n;
    return "";
  } catch (...) {
    return "expects a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  }
}

// Any other text, including "false" or "0", turns a switch off.
bool truthy(const std::string &v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

const std::vector<Option> &options() {
  // A function-local static built once on first use; its order is the order in which the
  // environment is read and the help is printed.
  static const std::vector<Option> list = {
      {"--listen", "TALVEX_SERVER_LISTEN", "HOST:PORT",
       "address to listen on (default 127.0.0.1:8787; port 0 picks a free port)",
       [](Settings &s, const std::string &v) -> std::string {
         // Splitting at the last colon keeps IPv6 hosts whole: "[::1]:8787" gives host "[::1]",
         // and the brackets are then removed, leaving "::1". A leading colon (no host) is refused,
         // and a bad port returns the generic HOST:PORT message.
         auto colon = v.rfind(':');
         if (colon == std::string::npos || colon == 0)
           return "expects HOST:PORT";
         int64_t port = 0;
         if (!to_int(v.substr(colon + 1), 0, 65535, port).empty())
           return "expects HOST:PORT";
         s.listen_host = v.substr(0, colon);
         if (s.listen_host.size() > 2 && s.listen_host.front() == '[' &&
             s.listen_host.back() == ']')
           s.listen_host = s.listen_host.substr(1, s.listen_host.size() - 2);
         s.listen_port = static_cast<int>(port);
         return "";
       }},
      {"--db", "TALVEX_SERVER_DB", "PATH",
       "SQLite database file, or :memory: (default $XDG_DATA_HOME/talvex-ads/server.db)",
       [](Settings &s, const std::string &v) -> std::string {
         if (v.empty())
           return "expects a path";
         s.db_path = v;
         return "";
       }},
      {"--seed", "TALVEX_SERVER_SEED", "NAME",
       "data to create when missing: demo, identity (users only), none (default none)",
       [](Settings &s, const std::string &v) -> std::string {
         if (v.empty())
           return "expects a seed name";
         s.seed = v;
         return "";
       }},
      {"--cors-origin", "TALVEX_SERVER_CORS_ORIGINS", "ORIGIN",
       "UI origin allowed to call with credentials; repeatable (environment: comma-separated). "
       "Default: talvex-app://localhost and http://{127.0.0.1,localhost}:{5173,4173}",
       [](Settings &s, const std::string &v) -> std::string {
         std::stringstream in(v);
         std::string item;
         while (std::getline(in, item, ',')) {
           while (!item.empty() && item.back() == '/')
             item.pop_back();
           if (item.empty())
             continue;
           if (item.find("://") == std::string::npos)
             return "expects an origin such as http://host:port";
           s.cors_origins.push_back(item);
         }
         return "";
       }},
      {"--demo-password", "TALVEX_SERVER_DEMO_PASSWORD", "TEXT",
       "password of the demo users (default talvex-demo)",
       [](Settings &s, const std::string &v) -> std::string {
         if (v.empty())
           return "must not be empty";
         s.demo_password = v;
         return "";
       }},
      {"--access-ttl", "TALVEX_SERVER_ACCESS_TTL", "SECONDS",
       "access token lifetime (default 3600)",
       [](Settings &s, const std::string &v) {
         return to_int(v, 1, 31LL * 24 * 3600, s.access_ttl_s);
       }},
      {"--refresh-ttl", "TALVEX_SERVER_REFRESH_TTL", "SECONDS",
       "refresh token lifetime (default 2592000, 30 days)",
       [](Settings &s, const std::string &v) {
         return to_int(v, 1, 366LL * 24 * 3600, s.refresh_ttl_s);
       }},
      {"--clock-speed", "TALVEX_SERVER_CLOCK_SPEED", "FACTOR",
       "how much faster than real time background work runs (default 1)",
       [](Settings &s, const std::string &v) -> std::string {
         try {
           size_t pos = 0;
           double d = std::stod(v, &pos);
           // The check !(d > 0) also rejects NaN, and the 1e7 cap rejects infinity.
           if (pos != v.size() || !(d > 0) || d > 1e7)
             throw std::out_of_range("range");
           s.clock_speed = d;
           return "";
         } catch (...) {
           return "expects a number above 0";
         }
       }},
      {"--clock-start", "TALVEX_SERVER_CLOCK_START", "ISO-8601",
       "instant the simulated clock starts at (default now; a saved later clock wins)",
       [](Settings &s, const std::string &v) -> std::string {
         auto ms = parse_iso_instant(v);
         if (!ms)
           return "expects an ISO-8601 instant such as 2026-03-08T09:00:00Z";
         s.clock_start_ms = *ms;
         return "";
       }},
      {"--test-hooks", "TALVEX_SERVER_TEST_HOOKS", nullptr,
       "enable the /api/v1/test-hooks/ endpoints (tests only)",
       [](Settings &s, const std::string &v) -> std::string {
         // A bare switch arrives with an empty value and means on, while "--test-hooks=no" turns
         // it off.
         s.test_hooks = v.empty() || truthy(v);
         return "";
       }},
      {"--sso-simulator", "TALVEX_SERVER_SSO_SIMULATOR", nullptr,
       "offer the simulated single sign-on providers (demo and tests only: their consent page "
       "signs anyone on as any e-mail of the roster)",
       [](Settings &s, const std::string &v) -> std::string {
         s.sso_simulator = v.empty() || truthy(v);
         return "";
       }},
      {"--jwt-secret", "TALVEX_SERVER_JWT_SECRET", "TEXT",
       "token signing key (default: generated once and kept in the file DB.key, 0600)",
       [](Settings &s, const std::string &v) -> std::string {
         // The length is counted in bytes of the given text.
         if (v.size() < 32)
           return "must be at least 32 characters";
         s.jwt_secret = v;
         return "";
       }},
      {"--pbkdf2-iterations", "TALVEX_SERVER_PBKDF2_ITERATIONS", "N",
       "cost of new password hashes (default 210000)",
       [](Settings &s, const std::string &v) {
         int64_t n = 0;
         auto e = to_int(v, 1, 10000000, n);
         s.pbkdf2_iterations = static_cast<int>(n);
         return e;
       }},
      {"--max-streams", "TALVEX_SERVER_MAX_STREAMS", "N",
       "open notification streams allowed at once (default 32)",
       [](Settings &s, const std::string &v) {
         int64_t n = 0;
         auto e = to_int(v, 1, 1000, n);
         s.max_streams = static_cast<int>(n);
         return e;
       }},
      {"--max-streams-per-user", "TALVEX_SERVER_MAX_STREAMS_PER_USER", "N",
       "open notification streams one user may hold (default 8)",
       [](Settings &s, const std::string &v) {
         int64_t n = 0;
         auto e = to_int(v, 1, 1000, n);
         s.max_streams_per_user = static_cast<int>(n);
         return e;
       }},
      {"--threads", "TALVEX_SERVER_THREADS", "N", "worker threads besides the streams (default 24)",
       [](Settings &s, const std::string &v) {
         int64_t n = 0;
         auto e = to_int(v, 2, 1000, n);
         s.worker_threads = static_cast<int>(n);
         return e;
       }},
      {"--public-url", "TALVEX_SERVER_PUBLIC_URL", "URL",
       "origin written into links the server hands out (default http://HOST:PORT)",
       [](Settings &s, const std::string &v) -> std::string {
         if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
           return "expects an http(s) origin";
         s.public_url = v;
         while (!s.public_url.empty() && s.public_url.back() == '/')
           s.public_url.pop_back();
         return "";
       }},
      {"--request-timeout", "TALVEX_SERVER_REQUEST_TIMEOUT", "SECONDS",
       "time a client has to send a request's headers and body (default 5)",
       [](Settings &s, const std::string &v) {
         int64_t n = 0;
         auto e = to_int(v, 1, 3600, n);
         s.request_timeout_s = static_cast<int>(n);
         return e;
       }},
      {"--auth-request-ttl", "TALVEX_SERVER_AUTH_REQUEST_TTL", "SECONDS",
       "lifetime of an Amazon authorization request (default 900)",
       [](Settings &s, const std::string &v) { return to_int(v, 1, 86400, s.auth_request_ttl_s); }},
      {"--quiet", "TALVEX_SERVER_QUIET", nullptr, "no request log on standard error",
       [](Settings &s, const std::string &v) -> std::string {
         s.quiet = v.empty() || truthy(v);
         return "";
       }},
  };
  return list;
}

} // namespace

ParseOutcome parse_settings(int argc, const char *const *argv, Settings &out,
                            const char *(*env)(const char *)) {
  ParseOutcome r;
  // Records the failure in r and returns a copy of it, so every error return has ok false and a
  // message such as "--db: expects a path".
  auto fail = [&](const std::string &flag, const std::string &why) {
    r.ok = false;
    r.error = flag + ": " + why;
    return r;
  };
  if (env) {
    for (const auto &o : options()) {
      const char *v = env(o.env);
      if (!v)
        continue;
      // An empty environment variable for a switch is ignored rather than read as on. For options
      // with an argument, an empty value still reaches the setter, which may refuse it.
      if (!o.arg && !*v)
        continue;
      if (auto e = o.set(out, v); !e.empty())
        return fail(o.env, e);
    }
  }
  bool cors_from_flags = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Help wins over everything after it, but arguments before it were already applied to out, and
    // no defaults are filled in on this return.
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    std::string value;
    bool has_value = false;
    // Only the "--name=value" form is split; a switch given with "=" receives that text as its
    // value.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    const Option *opt = nullptr;
    for (const auto &o : options())
      if (a == o.flag)
        opt = &o;
    if (!opt)
      return fail(a, "unknown option (see --help)");
    // Without "=", the next argument is taken as the value whatever it looks like, so "--db
    // --quiet" sets the database path to "--quiet".
    if (opt->arg && !has_value) {
      if (i + 1 >= argc)
        return fail(a, std::string("expects ") + opt->arg);
      value = argv[++i];
    }
    // The first --cors-origin flag discards the list read from the environment; later ones add to
    // it.
    if (a == "--cors-origin" && !cors_from_flags) {
      out.cors_origins.clear(); // flags replace the environment's list
      cors_from_flags = true;
    }
    if (auto e = opt->set(out, value); !e.empty())
      return fail(a, e);
  }
  // Defaults apply only when neither source gave a value, and not on an early error or help
  // return.
  if (out.cors_origins.empty())
    out.cors_origins = Settings::default_cors_origins();
  if (out.db_path.empty())
    out.db_path = Settings::default_db_path();
  return r;
}

std::string settings_usage() {
  std::ostringstream o;
  o << "usage: talvex-ads-server [options]\n"
       "       talvex-ads-server mint-handoff-ticket --db PATH --company SLUG --user NAME\n\n"
       "options (each also read from the environment variable shown):\n";
  for (const auto &opt : options()) {
    std::string left = std::string("  ") + opt.flag + (opt.arg ? std::string(" ") + opt.arg : "");
    o << left;
    // Pads the flag column to 30 characters; for example, "  --listen HOST:PORT" (20) gets 10
    // spaces. Longer entries get no padding and run straight into the help text.
    if (left.size() < 30)
      o << std::string(30 - left.size(), ' ');
    o << opt.help << "  [" << opt.env << "]\n";
  }
  o << "  --help                      this text\n";
  return o.str();
}

} // namespace talvex
