#pragma once
// Refuses requests addressed to a host name this server does not answer to. A page on a foreign
// name that resolves to 127.0.0.1 (DNS rebinding) is same-origin with itself, not with us: its
// requests carry its own name in Host, and they stop here.
#include <string>
#include <string_view>
#include <vector>

namespace talvex::http {

class HostCheck {
public:
  // Allowed: localhost, 127.0.0.1, [::1], the listen host and the host of the public URL.
  HostCheck(const std::string &listen_host, const std::string &public_origin);
  // `host_header` as sent ("name", "name:port", "[v6]:port"); an absent header passes (HTTP/1.0
  // clients, never a browser).
  bool allowed(std::string_view host_header) const;

private:
  std::vector<std::string> names_;
};

} // namespace talvex::http
