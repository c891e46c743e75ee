/*
 * Wires the server together and tears it down. start opens and migrates the database and builds
 * the shared services. It binds the HTTP listener, then runs every family's seed, routes and start
 * hooks in turn before listening on its own thread. stop ends streams, the listener and the
 * families in reverse. Services holds references to members built here, so those members must
 * outlive every route and hook.
 */
#include "http/app.hpp"

#include <httplib.h>

#include <cstdio>
#include <stdexcept>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/event_hub.hpp"
#include "http/family.hpp"
#include "http/guarded_server.hpp"
#include "http/notifier.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"
#include "store/identity.hpp"
#include "store/key_file.hpp"

namespace talvex::http {

// "none" and "demo" are always accepted; any other seed must be named by some family.
bool seed_known(const std::string &seed) {
  if (seed == "none" || seed == "demo")
    return true;
  for (const auto &f : families())
    for (const auto &s : f.seeds)
      if (s == seed)
        return true;
  return false;
}

App::App(Settings settings) : settings_(std::move(settings)) {}

// Destructors must not throw, so errors from stop are printed instead.
App::~App() {
  try {
    stop();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[server] stop failed: %s\n", e.what());
  }
}

Services &App::services() { return *services_; }
const std::string &App::origin() const { return services_->public_origin; }

void App::start() {
  if (started_)
    return;
  // The check comes before the database opens, so an unknown seed leaves nothing changed on disk.
  if (!seed_known(settings_.seed))
    throw std::runtime_error("unknown seed \"" + settings_.seed + "\"");

  store::Database::Options o;
  o.path = settings_.db_path;
  db_ = store::Database::open(o);
  db_->migrate();

  std::string key = settings_.jwt_secret;
  // Without a configured secret, the key comes from store::signing_key for this database.
  if (key.empty())
    key = store::signing_key(*db_, settings_.db_path);

  clock_ = std::make_unique<Clock>(settings_.clock_speed);
  faults_ = std::make_unique<store::FaultControl>();
  tokens_ = std::make_unique<TokenService>(*db_, settings_, key);
  events_ = std::make_unique<EventHub>(static_cast<size_t>(settings_.max_streams),
                                       static_cast<size_t>(settings_.max_streams_per_user));
  notifier_ = std::make_unique<Notifier>(*db_, *events_);
  services_.reset(
      new Services{settings_, *db_, *clock_, *faults_, *tokens_, *events_, *notifier_, ""});

  server_ = std::make_unique<GuardedServer>(std::chrono::seconds(settings_.request_timeout_s));
  // Each open event stream holds a worker, so the pool gets max_streams workers on top of the
  // ordinary ones.
  const size_t threads = static_cast<size_t>(settings_.worker_threads + settings_.max_streams);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_timeout(2); // idle connections hold a worker; shutdown waits for them
  server_->set_keep_alive_max_count(1000);
  server_->set_read_timeout(15, 0);
  server_->set_write_timeout(15, 0);
  server_->set_tcp_nodelay(true);

  // Port 0 lets the system choose a port, and the chosen port is kept for the origin.
  if (settings_.listen_port == 0) {
    port_ = server_->bind_to_any_port(settings_.listen_host);
    if (port_ <= 0)
      throw std::runtime_error("cannot listen on " + settings_.listen_host);
  } else {
    if (!server_->bind_to_port(settings_.listen_host, settings_.listen_port))
      throw std::runtime_error("cannot listen on " + settings_.listen_host + ":" +
                               std::to_string(settings_.listen_port) +
                               " (is another server running there?)");
    port_ = settings_.listen_port;
  }
  std::string host = settings_.listen_host;
  if (host == "0.0.0.0" || host.empty())
    host = "127.0.0.1";
  if (host == "::")
    host = "::1";
  if (host.find(':') != std::string::npos)
    host = "[" + host + "]";
  services_->public_origin = settings_.public_url.empty()
                                 ? "http://" + host + ":" + std::to_string(port_)
                                 : settings_.public_url;

  const auto list = families();
  // Seeding runs before any routes or start hooks and is skipped entirely for "none".
  if (settings_.seed != "none")
    for (const auto &f : list)
      if (f.seed)
        f.seed(*services_, settings_.seed);

  router_ = std::make_unique<Router>();
  for (const auto &f : list)
    if (f.routes)
      f.routes(*router_, *services_);
  router_->install(*server_, *services_);

  for (const auto &f : list)
    if (f.start)
      f.start(*services_);

  // started_ is set before the listener thread starts, so a later stop runs its shutdown.
  started_ = true;
  listener_ = std::thread([this] { server_->listen_after_bind(); });
}

void App::stop() {
  if (!started_ || stopped_)
    return;
  // stopped_ makes a second stop, such as the one in the destructor, return at once.
  stopped_ = true;
  services_->stopping = true;
  events_->shutdown(); // open streams end first: each holds a worker the listener waits for
  server_->stop();
  // Waits for listen_after_bind to return after server stop.
  if (listener_.joinable())
    listener_.join();
  auto list = families();
  // Family stop hooks run in reverse family order, mirroring start.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->stop)
      it->stop(*services_);
}

} // namespace talvex::http
