#pragma once
// Server settings: every flag also has an environment variable (flags win). `usage()` is the text
// of --help; server/README.md lists the same table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvex {

struct Settings {
  std::string listen_host = "127.0.0.1";
  int listen_port = 8787; // 0 = any free port (tests)
  std::string db_path;    // default: $XDG_DATA_HOME/talvex-ads/server.db; ":memory:" allowed
  std::string seed = "none";
  std::vector<std::string> cors_origins;
  std::string demo_password = "talvex-demo";
  int64_t access_ttl_s = 3600;
  int64_t refresh_ttl_s = 30 * 24 * 3600;
  double clock_speed = 1.0;
  std::optional<int64_t> clock_start_ms; // simulated clock start; default the real time
  bool test_hooks = false;
  bool sso_simulator = false; // simulated identity providers: anyone can sign on as any e-mail
  std::string jwt_secret;     // empty: generated once and kept in DB.key beside the database
  int pbkdf2_iterations = 210000;
  int max_streams = 32; // open notification streams; each holds one worker thread
  int max_streams_per_user = 8;
  int worker_threads = 24;   // for everything else
  std::string public_url;    // origin used in links the server hands out; default http://listen
  bool quiet = false;        // no request log
  int request_timeout_s = 5; // to receive a request's headers and body, from its first byte
  int64_t auth_request_ttl_s = 900; // lifetime of an Amazon authorization request

  static std::vector<std::string> default_cors_origins();
  static std::string default_db_path();
};

struct ParseOutcome {
  bool ok = true;
  bool help = false;
  std::string error;
};

// Parses argv (after any subcommand) over the environment; `env` returns nullptr when unset.
ParseOutcome parse_settings(int argc, const char *const *argv, Settings &out,
                            const char *(*env)(const char *) = nullptr);
std::string settings_usage();

} // namespace talvex
