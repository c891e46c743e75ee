#pragma once
// The HTTP side of the server: the worker pool (sized for the open streams), timeouts, the bound
// socket and the listening thread.
#include <memory>
#include <string>
#include <thread>

#include "core/settings.hpp"

namespace httplib {
class Server;
}

namespace talvex::http {

class Router;
struct Services;

class Listener {
public:
  explicit Listener(const Settings &settings);
  ~Listener();
  Listener(const Listener &) = delete;

  // Binds the listen address and returns the port (the chosen one for port 0). Throws
  // std::runtime_error with a message for the user.
  int bind();
  // The origin of the bound address, e.g. "http://127.0.0.1:8787".
  std::string origin() const;
  // Serves the router's routes on a thread of its own.
  void serve(Router &router, Services &services);
  // Stops listening and waits for the requests in flight.
  void stop();

private:
  const Settings &settings_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

} // namespace talvex::http
