/*
 * Replaces httplib's per-connection loop with one that serves keep-alive requests through a
 * buffered stream whose reads stop at a per-request deadline. The loop arms the deadline before
 * each request and disarms it afterwards; while it runs, the stream sits in a thread-local pointer
 * so the connection:: helpers, called by handlers on the same worker thread, can disarm it, check
 * for a closed peer, drain a body or end the connection.
 */
#include "http/guarded_server.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace talvex::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits up to `timeout` for `events` on the socket; the events seen, or 0.
short wait_for(socket_t sock, short events, std::chrono::milliseconds timeout) {
  pollfd p{sock, events, 0};
  auto until = SteadyClock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
    // The remaining time is recomputed on each retry, so an interrupted poll does not restart the
    // full timeout; any other error, like a timeout, gives 0.
    int rc = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (rc > 0)
      return p.revents;
    if (rc == 0 || errno != EINTR)
      return 0;
  }
}

void address_of(socket_t sock, bool peer, std::string &ip, int &port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&addr), &len)
                : ::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len);
  // On failure ip and port keep the values they had.
  if (rc != 0)
    return;
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// One client connection across its keep-alive requests. Reads are buffered (httplib reads the
// request line and headers a byte at a time) and, while a request is being received, never wait
// past its deadline.
class GuardedStream final : public httplib::Stream {
public:
  GuardedStream(socket_t sock, std::chrono::milliseconds read_timeout,
                std::chrono::milliseconds write_timeout)
      : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  void arm(SteadyClock::time_point deadline) { deadline_ = deadline; }
  void disarm() { deadline_.reset(); }
  bool buffered() const { return offset_ < size_; }
  bool close_requested = false;

  bool is_readable() const override {
    return buffered() || (wait_for(sock_, POLLIN, budget()) & POLLIN);
  }
  bool is_writable() const override {
    short ev = wait_for(sock_, POLLOUT, write_timeout_);
    return (ev & POLLOUT) && !(ev & (POLLERR | POLLHUP));
  }

  ssize_t read(char *ptr, size_t size) override {
    if (!buffered()) {
      // Nothing within the budget gives -1; a hang-up or error goes on to recv, which then returns
      // 0 or -1 itself.
      if (!(wait_for(sock_, POLLIN, budget()) & (POLLIN | POLLHUP | POLLERR)))
        return -1;
      ssize_t n;
      do
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0)
        return n;
      offset_ = 0;
      size_ = static_cast<size_t>(n);
    }
    // Hands out at most what the buffer holds: a 1-byte read after 4096 were received leaves 4095
    // for the next calls.
    size_t n = std::min(size, size_ - offset_);
    std::memcpy(ptr, buffer_ + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char *ptr, size_t size) override {
    if (!is_writable())
      return -1;
    ssize_t n;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    do
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override {
    address_of(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string &ip, int &port) const override {
    address_of(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool peer_closed() const {
    if (buffered())
      return false;
    pollfd p{sock_, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) <= 0)
      return false;
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP))
      return true;
    char byte;
    // Readable with a zero-byte peek means an orderly close; real data leaves the answer false and
    // stays unread.
    return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

private:
  // How long the next read may wait: the read timeout, cut short by the request's deadline.
  std::chrono::milliseconds budget() const {
    if (!deadline_)
      return read_timeout_;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - SteadyClock::now());
    // With a 15 s read timeout and 3 s left to the deadline this gives 3 s; a passed deadline
    // gives 0, so the next wait returns at once and the read fails.
    return std::clamp(left, std::chrono::milliseconds(0), read_timeout_);
  }

  socket_t sock_;
  std::chrono::milliseconds read_timeout_, write_timeout_;
  std::optional<SteadyClock::time_point> deadline_;
  char buffer_[4096];
  size_t offset_ = 0, size_ = 0;
};

// Set only while process_and_close_socket runs on this thread; helpers called elsewhere see null
// and do nothing.
thread_local GuardedStream *t_stream = nullptr;

std::chrono::milliseconds ms(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

} // namespace

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, ms(read_timeout_sec_, read_timeout_usec_),
                       ms(write_timeout_sec_, write_timeout_usec_));
  t_stream = &stream;
  bool ok = false;
  // Serves at most keep_alive_max_count_ requests and stops once the listening socket has become
  // invalid.
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    // Idle between requests: wait for the next one's first byte, but not past the keep-alive
    // timeout, and notice a server that is stopping.
    if (!stream.buffered()) {
      auto idle_until = SteadyClock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
      short ev = 0;
      // Waiting in 50 ms slices lets a stopping server be noticed within about 50 ms instead of
      // after the whole keep-alive timeout.
      while (!ev && svr_sock_ != INVALID_SOCKET && SteadyClock::now() < idle_until)
        ev = wait_for(sock, POLLIN, std::chrono::milliseconds(50));
      if (!(ev & POLLIN))
        break;
    }
    // The deadline counts from the request's first byte, not from accept; a handler may lift it
    // earlier through connection::request_received.
    stream.arm(SteadyClock::now() + request_timeout_);
    bool connection_closed = false;
    // left == 1 marks the last request this connection may carry, so httplib answers it as
    // closing.
    ok = process_request(stream, left == 1, connection_closed, nullptr);
    stream.disarm();
    if (!ok || connection_closed || stream.close_requested)
      break;
  }
  // Cleared before the stream goes out of scope so no helper reaches a destroyed stream.
  t_stream = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

namespace connection {

void request_received() {
  if (t_stream)
    t_stream->disarm();
}

bool peer_closed() { return t_stream && t_stream->peer_closed(); }

bool discard_body(size_t length) {
  if (!t_stream)
    return false;
  char buf[16 * 1024];
  while (length > 0) {
    // Reading through the stream consumes buffered bytes first and keeps the request deadline, if
    // still armed, on the drain.
    const ssize_t n = t_stream->read(buf, std::min(length, sizeof buf));
    if (n <= 0)
      return false;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void close_after_answer(httplib::Response &res) {
  res.set_header("Connection", "close");
  if (t_stream)
    t_stream->close_requested = true;
}

} // namespace connection

} // namespace talvex::http
