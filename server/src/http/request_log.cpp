#include "http/request_log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/database.hpp"

namespace talvex::http {

namespace {
std::string lower(std::string_view s) {
  std::string n(s);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  return n;
}

const char *const kSecretNames[] = {"token", "ticket", "code", "state", "password", "secret"};

bool secret_name(std::string_view name) {
  std::string n = lower(name);
  if (n.find("token") != std::string::npos)
    return true;
  for (const char *s : kSecretNames)
    if (n == s)
      return true;
  return false;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A value that, decoded, carries another "name=value" with a secret name (x=1%26token%3D...).
bool hides_secret(std::string_view value) {
  if (value.find('%') == std::string_view::npos)
    return false;
  std::string v = lower(percent_decoded(value));
  for (size_t eq = v.find('='); eq != std::string::npos; eq = v.find('=', eq + 1)) {
    size_t start = v.find_last_of("?&;/= ", eq == 0 ? 0 : eq - 1);
    start = start == std::string::npos || start >= eq ? 0 : start + 1;
    if (secret_name(std::string_view(v).substr(start, eq - start)))
      return true;
  }
  return false;
}
} // namespace

// Every "name=value" piece of the target counts, wherever it stands: after the first '?', after a
// second '?', after ';' or '&', even in a path segment.
std::string redact_target(std::string_view target) {
  std::string out;
  out.reserve(target.size());
  while (!target.empty()) {
    size_t end = target.find_first_of("/?&;");
    if (end == 0) {
      out += target.front();
      target.remove_prefix(1);
      continue;
    }
    std::string_view piece = target.substr(0, end);
    size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    // A percent-encoded name could hide a secret; treat any encoded name as one.
    if (eq != std::string_view::npos &&
        (secret_name(name) || name.find('%') != std::string_view::npos ||
         hides_secret(piece.substr(eq + 1)))) {
      out.append(name);
      out += "=[redacted]";
    } else {
      out.append(piece);
    }
    target.remove_prefix(piece.size());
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
