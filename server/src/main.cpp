// talvex-ads-server: the local implementation of the vendor's REST contract.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "core/json.hpp"

#include "core/settings.hpp"
#include "app/app.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace {

// Wraps getenv so it can be handed to parse_settings as its environment lookup; it returns null
// for an unset variable.
const char *env(const char *name) { return std::getenv(name); }

// talvex-ads-server mint-handoff-ticket --db PATH --company SLUG --user NAME
// Stands in for the launcher: prints a one-time ticket the program exchanges for tokens.
int mint_handoff_ticket(int argc, char **argv) {
  std::string db_path, company, user;
  // Here argc and argv already exclude the program name and the subcommand. An unknown argument,
  // or a flag with no value after it, prints the usage and exits with 2. A flag given twice keeps
  // its last value.
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument as the value and advances i, so the loop does not read that
    // value again as a flag.
    auto next = [&](std::string &out) {
      if (i + 1 >= argc)
        return false;
      out = argv[++i];
      return true;
    };
    bool ok = (a == "--db" && next(db_path)) || (a == "--company" && next(company)) ||
              (a == "--user" && next(user));
    if (!ok) {
      std::fprintf(
          stderr,
          "usage: talvex-ads-server mint-handoff-ticket --db PATH --company SLUG --user NAME\n");
      return 2;
    }
  }
  // Without --db, the path comes from TALVEX_SERVER_DB, then from the settings default.
  if (db_path.empty()) {
    if (const char *e = env("TALVEX_SERVER_DB"))
      db_path = e;
    else
      db_path = talvex::Settings::default_db_path();
  }
  // ":memory:" is refused because the ticket has to be written to the database file the running
  // server reads.
  if (company.empty() || user.empty() || db_path == ":memory:") {
    std::fprintf(stderr, "mint-handoff-ticket: --company and --user are required, and --db must "
                         "name the server's database file\n");
    return 2;
  }
  try {
    talvex::store::Database::Options o;
    o.path = db_path;
    o.pool_size = 1;
    auto db = talvex::store::Database::open(o);
    // Migrating first means the lookups below also work on a new file or on an older schema.
    db->migrate();
    // Runs inside one write. Any exception thrown in the lambda, such as an unknown company or an
    // inactive user, reaches the catch below and exits with 1.
    std::string ticket = db->write([&](talvex::store::Connection &c) -> std::string {
      auto co = talvex::store::find_company(c, company);
      if (!co)
        throw std::runtime_error("no company \"" + company + "\"");
      auto u = talvex::store::find_user(c, co->id, user);
      if (!u || u->status != "active")
        throw std::runtime_error("no active user \"" + user + "\" in " + company);
      return talvex::store::mint_launcher_ticket(c, *u);
    });
    std::printf("%s\n", ticket.c_str());
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "mint-handoff-ticket: %s\n", e.what());
    return 1;
  }
}

// talvex-ads-server --list-routes [settings]: the routes this build serves with these settings, as
// JSON {"routes": [{"method", "path"}]} (paths below /api/v1), without listening or touching a
// database file.
int list_routes(talvex::Settings settings) {
  // Overrides the parsed settings so that only an in-memory database is opened, with no seed and
  // no logging. The app is opened but never started, so nothing listens.
  settings.db_path = ":memory:";
  settings.seed = "none";
  settings.quiet = true;
  try {
    talvex::app::App app(settings);
    app.open();
    nlohmann::json routes = nlohmann::json::array();
    for (const auto &r : app.routes())
      routes.push_back({{"method", r.method}, {"path", r.pattern}});
    std::cout << nlohmann::json{{"routes", routes}}.dump(1) << "\n";
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "talvex-ads-server: %s\n", e.what());
    return 1;
  }
}

} // namespace

int main(int argc, char **argv) {
  // The subcommand is recognised only as the first argument. Passing argc - 2 and argv + 2 drops
  // the program name and the subcommand name.
  if (argc > 1 && std::strcmp(argv[1], "mint-handoff-ticket") == 0)
    return mint_handoff_ticket(argc - 2, argv + 2);

  std::vector<char *> args;
  bool routes_only = false;
  // Removes --list-routes from the arguments wherever it appears, so parse_settings sees only the
  // rest. args starts after argv[0].
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list-routes") == 0)
      routes_only = true;
    else
      args.push_back(argv[i]);
  }
  talvex::Settings settings;
  auto parsed = talvex::parse_settings(static_cast<int>(args.size()), args.data(), settings, env);
  // Help is checked before ok, so --help prints the usage and exits with 0.
  if (parsed.help) {
    std::cout << talvex::settings_usage()
              << "  --list-routes               print the routes served with these settings as JSON, "
                 "then exit\n";
    return 0;
  }
  if (!parsed.ok) {
    std::fprintf(stderr, "talvex-ads-server: %s\n", parsed.error.c_str());
    return 2;
  }
  if (routes_only)
    return list_routes(settings);

  // Signals are taken by sigwait below, never by a handler in some worker thread.
  sigset_t signals;
  // This must come before app.start(): threads created afterwards inherit this mask, so SIGINT and
  // SIGTERM stay pending until sigwait collects them.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, a write to a closed socket fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  talvex::app::App app(settings);
  try {
    app.start();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "talvex-ads-server: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "[server] talvex-ads-server %s listening on %s (database %s, seed %s%s)\n",
               TALVEX_VERSION, app.origin().c_str(), settings.db_path.c_str(),
               settings.seed.c_str(), settings.test_hooks ? ", test hooks on" : "");
  int sig = 0;
  // Blocks until SIGINT or SIGTERM arrives; sig tells which one, for the log line.
  sigwait(&signals, &sig);
  std::fprintf(stderr, "[server] %s received, shutting down\n",
               sig == SIGINT ? "SIGINT" : "SIGTERM");
  app.stop();
  std::fprintf(stderr, "[server] stopped\n");
  return 0;
}
