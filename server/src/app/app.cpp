/*
 * Builds and runs the server from its Settings. open() checks the seed name, opens and migrates
 * the database, marks interrupted changes as unknown, picks the signing key and resumes the
 * simulated clock, then builds the shared Services and runs every family's seed, start and routes
 * hooks in that order. start() binds the listener before calling open(), so the origin is set
 * before Services is built, then serves. stop() acts once, and only after open() got past its
 * seeds: it ends event streams, stops the listener, stops families in reverse order, drops their
 * state and saves the clock.
 */
#include "app/app.hpp"

#include <cstdio>
#include <stdexcept>

#include "change/runner.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/event_hub.hpp"
#include "http/family.hpp"
#include "http/listener.hpp"
#include "http/notifier.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"
#include "store/identity.hpp"
#include "store/key_file.hpp"
#include "store/sim_clock.hpp"

namespace talvex::app {

// "none" and "demo" are accepted without any family listing them. Any other name must appear in
// some family's seeds.
bool seed_known(const std::string &seed) {
  if (seed == "none" || seed == "demo")
    return true;
  for (const auto &f : http::families())
    for (const auto &s : f.seeds)
      if (s == seed)
        return true;
  return false;
}

App::App(Settings settings) : settings_(std::move(settings)) {}

App::~App() {
  try {
    stop();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[server] stop failed: %s\n", e.what());
  }
}

http::Services &App::services() { return *services_; }
const std::string &App::origin() const { return services_->public_origin; }

std::vector<http::Router::RouteInfo> App::routes() const { return router_->table(); }

void App::open() {
  if (opened_)
    return;
  if (!seed_known(settings_.seed))
    throw std::runtime_error("unknown seed \"" + settings_.seed + "\"");

  store::Database::Options o;
  o.path = settings_.db_path;
  db_ = store::Database::open(o);
  db_->migrate();
  // Changes cut off by the end of the last process: their outcome is unknown, never success.
  if (int n = change::recover_interrupted(*db_); n > 0)
    std::fprintf(stderr, "[server] %d change(s) interrupted by the last stop are now unknown\n", n);

  std::string key = settings_.jwt_secret;
  // An empty jwt_secret falls back to the key that store::signing_key derives from the database
  // and its path.
  if (key.empty())
    key = store::signing_key(*db_, settings_.db_path);

  // The simulated clock resumes where the last process left it, never earlier.
  int64_t clock_start = settings_.clock_start_ms.value_or(Clock::real_now_ms());
  if (auto saved = store::saved_clock(*db_); saved && *saved > clock_start)
    clock_start = *saved;
  clock_ = std::make_unique<Clock>(settings_.clock_speed, clock_start);
  faults_ = std::make_unique<store::FaultControl>();
  tokens_ = std::make_unique<http::TokenService>(*db_, settings_, key);
  events_ = std::make_unique<http::EventHub>(static_cast<size_t>(settings_.max_streams),
                                             static_cast<size_t>(settings_.max_streams_per_user));
  notifier_ = std::make_unique<http::Notifier>(*db_, *events_);
  states_ = std::make_unique<http::FamilyStates>();
  services_.reset(new http::Services{settings_, *db_,       *clock_,  *faults_, *tokens_,
                                     *events_,  *notifier_, *states_, origin_});

  const auto list = http::families();
  if (settings_.seed != "none") {
    for (const auto &f : list)
      if (f.seed)
        f.seed(*services_, settings_.seed);
    // What the seeds wrote goes into the database file now, before the schedulers start, and the
    // log gives its space back.
    db_->checkpoint();
  }
  // If a later start or routes hook throws, stop() still runs every family's stop hook, including
  // those whose start never ran.
  opened_ = true; // from here on stop() has families to stop
  for (const auto &f : list)
    if (f.start)
      states_->add(f.name, f.start(*services_));

  router_ = std::make_unique<http::Router>();
  for (const auto &f : list)
    if (f.routes)
      f.routes(*router_, *services_);
}

void App::start() {
  if (listener_)
    return;
  listener_ = std::make_unique<http::Listener>(settings_);
  port_ = listener_->bind();
  // A configured public_url replaces the listener's own origin; this is why open() runs after
  // bind().
  origin_ = settings_.public_url.empty() ? listener_->origin() : settings_.public_url;
  open();
  listener_->serve(*router_, *services_);
}

void App::stop() {
  if (!opened_ || stopped_)
    return;
  stopped_ = true;
  services_->stopping = true;
  events_->shutdown(); // open streams end first: each holds a worker the listener waits for
  if (listener_)
    listener_->stop();
  auto list = http::families();
  // Families stop in the reverse of the order they were started.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->stop)
      it->stop(*services_);
  states_->clear();
  try {
    store::save_clock(*db_, clock_->now_ms());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[server] could not save the simulated clock: %s\n", e.what());
  }
}

} // namespace talvex::app
