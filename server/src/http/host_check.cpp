/*
 * Builds a list of lower-cased host names at construction and accepts a Host header only when its
 * parsed name is in that list.
 */
#include "http/host_check.hpp"

#include <algorithm>
#include <cctype>

namespace talvex::http {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host name of "name", "name:port", "[v6]" or "[v6]:port", brackets removed; "" when the
// value is malformed.
std::string host_name(std::string_view value) {
  // Bracketed IPv6: "[::1]:8787" gives "::1"; anything but a port after the bracket makes the
  // value malformed.
  if (!value.empty() && value.front() == '[') {
    size_t close = value.find(']');
    if (close == std::string_view::npos)
      return "";
    std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && rest.front() != ':')
      return "";
    return lower(value.substr(1, close - 1));
  }
  size_t colon = value.find(':');
  // A second colon means an unbracketed IPv6 address or junk, e.g. "::1:80", which is refused as
  // malformed.
  if (value.find(':', colon == std::string_view::npos ? colon : colon + 1) !=
      std::string_view::npos)
    return "";
  std::string name = lower(value.substr(0, colon));
  while (!name.empty() && name.back() == '.') // "localhost." names the same host
    name.pop_back();
  return name;
}

// The host of an origin such as "http://name:port".
std::string origin_host(const std::string &origin) {
  size_t start = origin.find("://");
  if (start == std::string::npos)
    return "";
  start += 3;
  size_t end = origin.find_first_of("/?#", start);
  std::string_view authority = std::string_view(origin).substr(start, end - start);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  return host_name(authority);
}

} // namespace

HostCheck::HostCheck(const std::string &listen_host, const std::string &public_origin)
    : names_{"localhost", "127.0.0.1", "::1"} {
  // The listen host is only lower-cased, not parsed, so it is added as written; empty values and
  // duplicates are skipped.
  for (std::string extra : {lower(listen_host), origin_host(public_origin)})
    if (!extra.empty() && std::find(names_.begin(), names_.end(), extra) == names_.end())
      names_.push_back(extra);
}

bool HostCheck::allowed(std::string_view host_header) const {
  if (host_header.empty())
    return true;
  std::string name = host_name(host_header);
  // A malformed header parses to "" and is refused.
  return !name.empty() && std::find(names_.begin(), names_.end(), name) != names_.end();
}

} // namespace talvex::http
