/*
 * Sorts each request into going on, answered here as a preflight, or refused; origins are matched
 * as exact strings against the configured list, and any other origin gets no CORS headers.
 */
#include "http/cors.hpp"

#include <httplib.h>

#include <algorithm>

namespace talvex::http {

bool Cors::allowed(const std::string &origin) const {
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

Cors::Verdict Cors::apply(const httplib::Request &req, httplib::Response &res) const {
  const bool has_origin = req.has_header("Origin");
  const std::string origin = req.get_header_value("Origin");
  const bool preflight = req.method == "OPTIONS" && req.has_header("Access-Control-Request-Method");
  // A preflight without Origin is refused; any other request without Origin, such as one from
  // curl, goes on.
  if (!has_origin)
    return preflight ? Verdict::Refused : Verdict::Continue;

  if (allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Credentials", "true");
    res.set_header("Vary", "Origin");
    if (preflight) {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods",
                     "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers",
                     "Authorization, Content-Type, X-Enterprise-Id, Last-Event-ID");
      res.set_header("Access-Control-Max-Age", "600");
      return Verdict::Answered;
    }
    return Verdict::Continue;
  }

  // Same-origin requests (the server's own consent page) carry an Origin equal to the host.
  const std::string host = req.get_header_value("Host");
  const bool same_origin =
      !host.empty() && (origin == "http://" + host || origin == "https://" + host);
  if (preflight)
    return Verdict::Refused;
  const bool safe = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
  // A foreign origin may still GET, HEAD or OPTIONS, since without CORS headers its page cannot
  // read the answer; any other method is refused unless same-origin.
  if (!safe && !same_origin)
    return Verdict::Refused;
  return Verdict::Continue;
}

} // namespace talvex::http
