#pragma once
// The running server: settings → database (migrated, seeded) → services → routes → listening
// socket. Used by main.cpp and, in-process on port 0, by the API tests.
#include <memory>
#include <string>
#include <thread>

#include "core/settings.hpp"

namespace httplib {
class Server;
}

namespace talvex {
class Clock;
}

namespace talvex::store {
class Database;
class FaultControl;
} // namespace talvex::store

namespace talvex::http {

struct Services;
class Router;
class TokenService;
class EventHub;
class Notifier;

class App {
public:
  explicit App(Settings settings);
  ~App();
  App(const App &) = delete;

  // Opens and migrates the database, seeds, starts background work, binds and starts listening
  // on a thread of its own. Throws std::runtime_error with a message for the user.
  void start();
  // Ends streams, stops listening, waits for the requests in flight, stops background work.
  void stop();

  int port() const { return port_; }
  const std::string &origin() const;
  Services &services();
  const Settings &settings() const { return settings_; }

private:
  Settings settings_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<store::FaultControl> faults_;
  std::unique_ptr<TokenService> tokens_;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
  bool started_ = false;
  bool stopped_ = false;
};

// Validates a --seed value against the names the families understand.
bool seed_known(const std::string &seed);

} // namespace talvex::http
