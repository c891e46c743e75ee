#include "http/listener.hpp"

#include <httplib.h>

#include <stdexcept>

#include "http/guarded_server.hpp"
#include "http/router.hpp"

namespace talvex::http {

Listener::Listener(const Settings &settings)
    : settings_(settings), server_(std::make_unique<GuardedServer>(std::chrono::seconds(settings.request_timeout_s))) {
  const size_t threads = static_cast<size_t>(settings_.worker_threads + settings_.max_streams);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_timeout(2); // idle connections hold a worker; shutdown waits for them
  server_->set_keep_alive_max_count(1000);
  server_->set_read_timeout(15, 0);
  server_->set_write_timeout(15, 0);
  server_->set_tcp_nodelay(true);
  // The library's default adds SO_REUSEPORT, which lets a second server bind the same port and
  // silently take a share of its connections. Reusing the address of a closed listener (TIME_WAIT)
  // is all a restart needs.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof(yes));
  });
}

Listener::~Listener() { stop(); }

int Listener::bind() {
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
  return port_;
}

std::string Listener::origin() const {
  std::string host = settings_.listen_host;
  if (host == "0.0.0.0" || host.empty())
    host = "127.0.0.1";
  if (host == "::")
    host = "::1";
  if (host.find(':') != std::string::npos)
    host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

void Listener::serve(Router &router, Services &services) {
  router.install(*server_, services);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void Listener::stop() {
  if (!thread_.joinable())
    return;
  server_->stop();
  thread_.join();
}

} // namespace talvex::http
