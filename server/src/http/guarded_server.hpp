#pragma once
// An httplib server whose connections cannot hold a worker thread hostage. Each worker serves one
// connection at a time, so a client that sends its request slowly (or never finishes it) would
// keep the worker from everyone else. Here a request must arrive, headers and body, within the
// request timeout counted from its first byte; otherwise the connection is closed.
//
// Code running for a connection (handlers, streaming content providers) reaches it through
// `connection::...`, which acts on the connection the calling worker thread is serving.
#include <httplib.h>

#include <chrono>

namespace talvex::http {

class GuardedServer : public httplib::Server {
public:
  explicit GuardedServer(std::chrono::milliseconds request_timeout)
      : request_timeout_(request_timeout) {}

private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds request_timeout_;
};

namespace connection {
// The request has been read in full: the request timeout no longer applies to it.
void request_received();
// The client has closed its end, or the connection is gone; false when unknown (not on a
// connection's thread).
bool peer_closed();
// Reads and drops `length` bytes of the request body (within the request's deadline), so a
// refusal sent before the body was read reaches the client; false when the body broke off.
bool discard_body(size_t length);
// Closes the connection once the current answer is written (the client is told so).
void close_after_answer(httplib::Response &res);
} // namespace connection

} // namespace talvex::http
