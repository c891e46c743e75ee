#include "http/request_log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/database.hpp"

namespace talvex::http {

namespace {
bool secret_name(std::string_view name) {
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char *secrets[] = {"access_token", "refresh_token", "token",    "id_token", "ticket",
                                  "code",         "state",         "password", "secret"};
  for (const char *s : secrets)
    if (n == s || n.find("token") != std::string::npos)
      return true;
  return false;
}
} // namespace

std::string redact_target(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos)
    return std::string(target);
  std::string out(target.substr(0, q + 1));
  std::string_view query = target.substr(q + 1);
  bool first = true;
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    if (!first)
      out += '&';
    first = false;
    // A percent-encoded name could hide a secret; treat any encoded name as one.
    if (eq != std::string_view::npos &&
        (secret_name(name) || name.find('%') != std::string_view::npos)) {
      out.append(name);
      out += "=[redacted]";
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos)
      break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

void log_request(std::string_view method, std::string_view target, int status, double ms,
                 std::string_view remote) {
  std::string t = redact_target(target);
  // Control characters from the request line never reach the terminal.
  for (char &c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  std::fprintf(stderr, "[http] %s %.*s %.*s %s %d %.1fms\n",
               store::iso8601(store::now_ms()).c_str(), static_cast<int>(remote.size()),
               remote.data(), static_cast<int>(method.size()), method.data(), t.c_str(), status,
               ms);
}

} // namespace talvex::http
