#pragma once
// The running server: settings → database (migrated, interrupted changes recovered, seeded) →
// services → families started → routes → listening socket. Used by main.cpp and, in-process on
// port 0, by the API tests.
#include <memory>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "http/router.hpp"

namespace talvex {
class Clock;
}

namespace talvex::store {
class Database;
class FaultControl;
} // namespace talvex::store

namespace talvex::http {
struct Services;
class TokenService;
class EventHub;
class Notifier;
class FamilyStates;
class Listener;
} // namespace talvex::http

namespace talvex::app {

class App {
public:
  explicit App(Settings settings);
  ~App();
  App(const App &) = delete;

  // Opens, migrates and seeds the database, starts the families and registers their routes,
  // without listening. Throws std::runtime_error with a message for the user.
  void open();
  // Binds, open()s, and listens on a thread of its own.
  void start();
  // Ends streams, stops listening, waits for the requests in flight, stops the families.
  void stop();

  int port() const { return port_; }
  const std::string &origin() const;
  http::Services &services();
  const Settings &settings() const { return settings_; }
  // Every registered route (after open()).
  std::vector<http::Router::RouteInfo> routes() const;

private:
  Settings settings_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<store::FaultControl> faults_;
  std::unique_ptr<http::TokenService> tokens_;
  std::unique_ptr<http::EventHub> events_;
  std::unique_ptr<http::Notifier> notifier_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<http::FamilyStates> states_;
  std::unique_ptr<http::Services> services_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Listener> listener_;
  std::string origin_;
  int port_ = 0;
  bool opened_ = false;
  bool stopped_ = false;
};

// Validates a --seed value against the names the families understand.
bool seed_known(const std::string &seed);

} // namespace talvex::app
