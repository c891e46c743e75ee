#pragma once
// A bare TCP client for what httplib's client will not do: send half a request, hold a
// connection open, or connect from another loopback address (127.0.0.2 is a different client).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace talvex::testing {

class RawConnection {
public:
  RawConnection(int port, const char *from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0)
      close();
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection &) = delete;
  RawConnection(RawConnection &&o) noexcept
      : fd_(o.fd_), eof_(o.eof_), received_(std::move(o.received_)) {
    o.fd_ = -1;
  }

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string &data) {
    return fd_ >= 0 &&
           ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Reads until `text` has arrived, the server closes, or `timeout` passes; true when it arrived.
  bool receive_until(const std::string &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (received_.find(text) == std::string::npos) {
      if (!read_some(until))
        return false;
    }
    return true;
  }
  // True when the server closed the connection within `timeout`.
  bool closed_by_server(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (read_some(until)) {
    }
    return eof_;
  }
  const std::string &received() const { return received_; }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  bool read_some(std::chrono::steady_clock::time_point until) {
    if (fd_ < 0 || eof_)
      return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    received_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool eof_ = false;
  std::string received_;
};

} // namespace talvex::testing
