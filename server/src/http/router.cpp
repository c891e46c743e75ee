/*
 * Routes the JSON API on top of httplib. install wires a pre-routing step (host, CORS and declared
 * body length), streamed PUT routes, body-reading handlers and JSON error pages into the server.
 * dispatch strips base_path and matches a registered route by segments. It then authenticates by
 * token, checks the organisation header and scopes, runs the handler, and turns its Reply or any
 * thrown error into JSON. Ctx gives handlers a cached, lazily parsed body, route parameters and
 * query values, while the field readers validate JSON members by throwing 400 invalid_field
 * errors. install computes its body limits from the routes registered when it runs.
 */
#include "http/router.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "http/cors.hpp"
#include "http/guarded_server.hpp"
#include "http/host_check.hpp"
#include "http/request_log.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"

namespace talvex::http {

// Message and code always come first; extra members are merged in only when extra_ is an object,
// and never replace message or code.
Json ApiError::body() const {
  Json j = {{"message", message_}, {"code", code_}};
  if (extra_.is_object())
    for (auto it = extra_.begin(); it != extra_.end(); ++it)
      if (!j.contains(it.key()))
        j[it.key()] = it.value();
  return j;
}

bool AuthContext::has(std::string_view scope) const {
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

// An empty wanted list gives false, which is why dispatch checks scopes_any only when it is
// non-empty.
bool AuthContext::has_any(const std::vector<std::string> &wanted) const {
  for (const auto &w : wanted)
    if (has(w))
      return true;
  return false;
}

// ---- helpers -------------------------------------------------------------------------------

namespace {

// A '%' followed by two hex digits becomes one byte, and any other '%' is kept as is: "a%2Fb"
// gives "a/b", "50%" stays "50%". '+' is not turned into a space.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Empty segments are dropped, so "//a///b/" gives {"a", "b"} and "/" gives none. The views point
// into path, which must outlive them.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t j = path.find('/', i);
    if (j == std::string_view::npos)
      j = path.size();
    out.push_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

// Used for failures httplib answers itself. Unlisted statuses fall to the default, e.g. 431 gives
// "error" and 502 gives "internal".
std::string code_for_status(int status) {
  switch (status) {
  case 400:
    return "bad_request";
  case 401:
    return "unauthorized";
  case 403:
    return "forbidden";
  case 404:
    return "not_found";
  case 405:
    return "method_not_allowed";
  case 408:
    return "timeout";
  case 409:
    return "conflict";
  case 413:
    return "payload_too_large";
  case 414:
    return "uri_too_long";
  case 415:
    return "unsupported_media_type";
  case 416:
    return "range_not_satisfiable";
  case 422:
    return "unprocessable";
  case 429:
    return "too_many_requests";
  case 503:
    return "unavailable";
  default:
    return status >= 500 ? "internal" : "error";
  }
}

std::string reason_phrase(int status) {
  switch (status) {
  case 400:
    return "bad request";
  case 404:
    return "not found";
  case 405:
    return "method not allowed";
  case 408:
    return "request timed out";
  case 413:
    return "request body too large";
  case 414:
    return "request line too long";
  case 416:
    return "range not satisfiable";
  case 431:
    return "request headers too large";
  default:
    return status >= 500 ? "internal error" : "request failed";
  }
}

// Compact output with invalid UTF-8 in strings replaced rather than thrown, so a bad byte in
// stored text cannot turn a reply into an exception.
void write_json(httplib::Response &res, int status, const Json &body) {
  res.status = status;
  // With the charset named, the web library leaves the answer uncompressed: it would otherwise
  // compress JSON for any client that accepts brotli at brotli's slowest setting, which costs far
  // more than sending the bytes over loopback.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void write_error(httplib::Response &res, const ApiError &e) {
  write_json(res, e.status(), e.body());
  // Only 401 answers carry the Bearer challenge.
  if (e.status() == 401)
    res.set_header("WWW-Authenticate", "Bearer");
}

std::string bearer_token(const httplib::Request &req) {
  std::string h = req.get_header_value("Authorization");
  // Only the prefixes "Bearer " and "bearer " count, and the header must be longer than those 7
  // characters. Any other form yields an empty string, which dispatch treats as no token. "Bearer
  // abc " gives "abc".
  if (h.size() > 7 && (h.rfind("Bearer ", 0) == 0 || h.rfind("bearer ", 0) == 0)) {
    std::string t = h.substr(7);
    while (!t.empty() && t.front() == ' ')
      t.erase(t.begin());
    while (!t.empty() && t.back() == ' ')
      t.pop_back();
    return t;
  }
  return {};
}

// Thrown from the parse callback to stop parsing at once; only parse_json catches it.
struct ParseDepthExceeded {};

// Strips spaces and tabs only, from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Exactly application/json, optionally with charset=utf-8: bodies are parsed as UTF-8, so any
// other type or charset would be read as something the sender did not mean.
bool json_content_type(std::string_view type) {
  // Examples: "Application/JSON ; charset=\"UTF-8\"" is accepted. "application/json;
  // charset=latin1" is refused. "application/json; charset=utf-8; x=1" is refused too, because the
  // value read is "utf-8; x=1".
  size_t semi = type.find(';');
  if (!iequals(trim(type.substr(0, semi)), "application/json"))
    return false;
  if (semi == std::string_view::npos)
    return true;
  std::string_view param = trim(type.substr(semi + 1));
  size_t eq = param.find('=');
  if (eq == std::string_view::npos || !iequals(trim(param.substr(0, eq)), "charset"))
    return false;
  std::string_view value = trim(param.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return iequals(value, "utf-8");
}

} // namespace

std::optional<Json> parse_json(std::string_view text, int max_depth) {
  try {
    // The callback sees every parse event with its nesting depth, so an input nested past
    // max_depth is abandoned as soon as that depth is reached. The trailing arguments keep
    // exceptions on and comments off.
    Json j = Json::parse(
        text.begin(), text.end(),
        [max_depth](int depth, Json::parse_event_t, Json &) -> bool {
          if (depth > max_depth)
            throw ParseDepthExceeded{};
          return true;
        },
        true, false);
    return j;
  } catch (const ParseDepthExceeded &) {
    return std::nullopt;
  } catch (const Json::exception &) {
    return std::nullopt;
  }
}

// ---- Ctx -----------------------------------------------------------------------------------

const AuthContext &Ctx::auth() const {
  // Handlers on routes without required sign-in get a 401 from here when no valid token came with
  // the request.
  if (!auth_)
    throw ApiError(401, "unauthorized", "sign-in required");
  return *auth_;
}

const std::string &Ctx::param(std::string_view name) const {
  auto it = params_.find(name);
  // A missing name means the route pattern and its handler disagree, so this is a 500 rather than
  // a client error.
  if (it == params_.end())
    throw ApiError(500, "internal", "route has no parameter " + std::string(name));
  return it->second;
}

std::optional<std::string> Ctx::query(std::string_view name) const {
  std::string key(name);
  // Absent and empty stay distinct: "?q=" gives an empty string, no q gives nullopt.
  if (!req.has_param(key))
    return std::nullopt;
  return req.get_param_value(key);
}

std::string Ctx::header(std::string_view name) const {
  return req.get_header_value(std::string(name));
}

const Json &Ctx::body() {
  // The parsed object is cached, so later calls return it without re-checking or re-parsing.
  if (body_)
    return *body_;
  // Checks run in order: size gives 413, then a present but non-JSON Content-Type gives 415 (a
  // missing type is accepted), then empty, unparsable or non-object bodies give 400 invalid_json.
  if (req.body.size() > options_.max_body)
    throw ApiError(413, "payload_too_large",
                   "request body exceeds " + std::to_string(options_.max_body) + " bytes");
  const std::string type = req.get_header_value("Content-Type");
  if (!type.empty() && !json_content_type(type))
    throw ApiError(415, "unsupported_media_type",
                   "request body must be application/json (charset utf-8)");
  if (req.body.empty())
    throw ApiError(400, "invalid_json", "request body must be a JSON object");
  auto parsed = parse_json(req.body);
  if (!parsed)
    throw ApiError(400, "invalid_json", "request body is not valid JSON");
  if (!parsed->is_object())
    throw ApiError(400, "invalid_json", "request body must be a JSON object");
  body_ = std::move(*parsed);
  return *body_;
}

const Json &Ctx::body_or_empty() {
  // An empty body becomes {} without the type check; a non-empty one goes through every check in
  // body().
  if (!body_ && req.body.empty())
    body_ = Json::object();
  return body();
}

// ---- field readers -------------------------------------------------------------------------

namespace field {

namespace {
// The message starts with the key, e.g. "name is required", and the key is repeated in the "field"
// member.
[[noreturn]] void bad(std::string_view key, std::string_view what) {
  throw ApiError(400, "invalid_field", std::string(key) + " " + std::string(what),
                 {{"field", std::string(key)}});
}
const Json *find(const Json &obj, std::string_view key) {
  auto it = obj.find(std::string(key));
  // A null member counts as absent: optional readers return nullopt and required ones fail with
  // "is required".
  if (it == obj.end() || it->is_null())
    return nullptr;
  return &*it;
}
} // namespace

std::optional<std::string> opt_string(const Json &obj, std::string_view key, size_t max_len) {
  const Json *v = find(obj, key);
  if (!v)
    return std::nullopt;
  if (!v->is_string())
    bad(key, "must be a string");
  const auto &s = v->get_ref<const std::string &>();
  // max_len is compared with the string's byte length.
  if (s.size() > max_len)
    bad(key, "must be at most " + std::to_string(max_len) + " characters");
  return s;
}

std::string string(const Json &obj, std::string_view key, size_t max_len) {
  auto s = opt_string(obj, key, max_len);
  if (!s)
    bad(key, "is required");
  return *s;
}

std::optional<int64_t> opt_integer(const Json &obj, std::string_view key, int64_t lo, int64_t hi) {
  const Json *v = find(obj, key);
  if (!v)
    return std::nullopt;
  int64_t n = 0;
  // Integers pass as they are; a float passes only when it has no fractional part, so 3.0 gives 3
  // and 3.5 is refused.
  if (v->is_number_integer())
    n = v->get<int64_t>();
  else if (v->is_number_float() &&
           v->get<double>() == static_cast<double>(static_cast<int64_t>(v->get<double>())))
    n = static_cast<int64_t>(v->get<double>());
  else
    bad(key, "must be a whole number");
  // Both bounds are inclusive.
  if (n < lo || n > hi)
    bad(key, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return n;
}

int64_t integer(const Json &obj, std::string_view key, int64_t lo, int64_t hi) {
  auto n = opt_integer(obj, key, lo, hi);
  if (!n)
    bad(key, "is required");
  return *n;
}

std::optional<double> opt_number(const Json &obj, std::string_view key, double lo, double hi) {
  const Json *v = find(obj, key);
  if (!v)
    return std::nullopt;
  if (!v->is_number())
    bad(key, "must be a number");
  double d = v->get<double>();
  // Also inclusive at both ends.
  if (!(d >= lo && d <= hi))
    bad(key, "is out of range");
  return d;
}

double number(const Json &obj, std::string_view key, double lo, double hi) {
  auto d = opt_number(obj, key, lo, hi);
  if (!d)
    bad(key, "is required");
  return *d;
}

std::optional<bool> opt_boolean(const Json &obj, std::string_view key) {
  const Json *v = find(obj, key);
  if (!v)
    return std::nullopt;
  if (!v->is_boolean())
    bad(key, "must be true or false");
  return v->get<bool>();
}

bool boolean(const Json &obj, std::string_view key) {
  auto b = opt_boolean(obj, key);
  if (!b)
    bad(key, "is required");
  return *b;
}

std::string id(const Json &obj, std::string_view key) {
  const Json *v = find(obj, key);
  if (!v)
    bad(key, "is required");
  // Numeric ids become decimal text. Strings of 1 to 64 bytes pass unchanged; any other type, and
  // empty or longer strings, are refused.
  if (v->is_number_integer())
    return std::to_string(v->get<int64_t>());
  if (v->is_number_unsigned())
    return std::to_string(v->get<uint64_t>());
  if (!v->is_string() || v->get_ref<const std::string &>().empty() ||
      v->get_ref<const std::string &>().size() > 64)
    bad(key, "must be an id");
  return v->get<std::string>();
}

} // namespace field

// ---- Router --------------------------------------------------------------------------------

void Router::add(std::string method, std::string pattern, RouteOptions o, Handler h) {
  Route r;
  r.method = std::move(method);
  for (auto seg : split_path(pattern))
    r.segments.emplace_back(seg);
  r.pattern = std::move(pattern);
  r.options = std::move(o);
  r.handler = std::move(h);
  // Since split_path drops empty segments, "/a/" and "/a" count as the same registration and throw
  // here.
  for (const auto &existing : routes_)
    if (existing.method == r.method && existing.segments == r.segments)
      throw std::logic_error("route registered twice: " + r.method + " " + r.pattern);
  routes_.push_back(std::move(r));
}

void Router::put_stream(std::string path, size_t max_body, StreamHandler h) {
  for (const auto &existing : stream_routes_)
    if (existing.path == path)
      throw std::logic_error("route registered twice: PUT " + path);
  stream_routes_.push_back({std::move(path), max_body, std::move(h)});
}

std::vector<Router::RouteInfo> Router::table() const {
  std::vector<RouteInfo> out;
  out.reserve(routes_.size());
  for (const auto &r : routes_)
    out.push_back({r.method, r.pattern});
  return out;
}

// The largest per-route limit, but never below 1 MiB (1048576 bytes).
size_t Router::max_body() const {
  size_t m = 1 << 20;
  for (const auto &r : routes_)
    m = std::max(m, r.options.max_body);
  return m;
}

const Router::Route *Router::match(std::string_view method, std::string_view path,
                                   std::map<std::string, std::string, std::less<>> &params,
                                   bool &path_known) const {
  // Only routes with the same segment count are considered. A literal segment must equal the raw
  // path text, while "{name}" matches anything.
  auto segs = split_path(path);
  const Route *best = nullptr;
  std::vector<bool> best_literal;
  path_known = false;
  for (const auto &r : routes_) {
    if (r.segments.size() != segs.size())
      continue;
    std::vector<bool> literal(segs.size());
    bool ok = true;
    for (size_t i = 0; i < segs.size() && ok; ++i) {
      const auto &p = r.segments[i];
      bool is_param = p.size() >= 2 && p.front() == '{' && p.back() == '}';
      literal[i] = !is_param;
      if (!is_param && p != segs[i])
        ok = false;
    }
    if (!ok)
      continue;
    // Set as soon as any route's shape fits, whatever its method, so dispatch can tell 405 from
    // 404.
    path_known = true;
    // HEAD is served by the GET route.
    if (r.method != method && !(method == "HEAD" && r.method == "GET"))
      continue;
    // Leftmost literal segment wins: /notifications/clear over /notifications/{id}.
    if (!best || literal > best_literal) {
      best = &r;
      best_literal = literal;
    }
  }
  if (best) {
    params.clear();
    for (size_t i = 0; i < segs.size(); ++i)
      if (!best_literal[i])
        params[best->segments[i].substr(1, best->segments[i].size() - 2)] = percent_decode(segs[i]);
  }
  return best;
}

void Router::dispatch(const httplib::Request &req, httplib::Response &res,
                      Services &services) const {
  std::string_view target = req.target;
  std::string_view path = target.substr(0, target.find('?'));
  // base_path must end at a segment boundary: with "/api", "/api" and "/api/x" pass but "/apix"
  // gets 404. Matching uses the undecoded path.
  if (path.rfind(base_path, 0) != 0 ||
      (path.size() > base_path.size() && path[base_path.size()] != '/')) {
    write_error(res, ApiError(404, "not_found", "no such endpoint"));
    return;
  }
  path.remove_prefix(base_path.size());

  std::map<std::string, std::string, std::less<>> params;
  bool path_known = false;
  const Route *route = match(req.method, path, params, path_known);
  if (!route) {
    if (path_known)
      write_error(res, ApiError(405, "method_not_allowed", "method not allowed on this path"));
    else
      write_error(res, ApiError(404, "not_found", "no such endpoint"));
    return;
  }

  connection::request_received(); // headers and body are in: the handler may take its time
  Ctx ctx(req, res, services, route->options);
  ctx.params_ = std::move(params);
  try {
    // For QueryToken routes, an access_token query value is taken before the Authorization header.
    // On Optional routes a missing or invalid token just leaves the request anonymous; elsewhere
    // either case is a 401.
    if (route->options.auth != AuthMode::None) {
      std::string token;
      if (route->options.auth == AuthMode::QueryToken)
        token =
            req.has_param("access_token") ? req.get_param_value("access_token") : bearer_token(req);
      else
        token = bearer_token(req);
      if (!token.empty()) {
        auto who = services.tokens.verify_access(token);
        if (who) {
          ctx.auth_ = std::move(*who);
        } else if (route->options.auth != AuthMode::Optional) {
          throw ApiError(401, "invalid_token", "access token is invalid or expired");
        }
      } else if (route->options.auth != AuthMode::Optional) {
        throw ApiError(401, "unauthorized", "sign-in required");
      }
      if (ctx.auth_) {
        // The organisation header must name the token's own organisation.
        std::string org = req.get_header_value("X-Enterprise-Id");
        // An absent header passes; only a different organisation is refused.
        if (!org.empty() && org != ctx.auth_->org())
          throw ApiError(403, "org_mismatch",
                         "X-Enterprise-Id does not match the signed-in organisation");
        if (!route->options.scopes_any.empty() && !ctx.auth_->has_any(route->options.scopes_any))
          throw ApiError(403, "forbidden", "missing scope",
                         {{"requiredScopes", route->options.scopes_any}});
      }
    }
    // Checked after authentication, so an oversized body from a signed-out client gets 401 rather
    // than 413.
    if (req.body.size() > route->options.max_body)
      throw ApiError(413, "payload_too_large",
                     "request body exceeds " + std::to_string(route->options.max_body) + " bytes");

    Reply reply = route->handler(ctx);
    // The handler has written the response itself and it is left untouched.
    if (reply.raw)
      return;
    // A reply without a body becomes 204 whatever status it named.
    if (reply.status == 204 || !reply.body) {
      res.status = 204;
      res.body.clear();
      return;
    }
    write_json(res, reply.status, *reply.body);
  } catch (const ApiError &e) {
    // Drops any type the handler set before throwing, so only the JSON type written next remains.
    res.headers.erase("Content-Type");
    write_error(res, e);
  } catch (const store::DbError &e) {
    std::fprintf(stderr, "[http] %s %s: database error: %s\n", req.method.c_str(),
                 std::string(path).c_str(), e.what());
    // The database message goes only to the log; the client sees 409 for constraint errors and a
    // generic 500 otherwise.
    if (e.is_constraint())
      write_error(res, ApiError(409, "conflict", "the change conflicts with existing data"));
    else
      write_error(res, ApiError(500, "internal", "database error"));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[http] %s %s: %s\n", req.method.c_str(), std::string(path).c_str(),
                 e.what());
    write_error(res, ApiError(500, "internal", "internal error"));
  }
}

namespace {
// Written by the pre-routing handler and read by the logger on the same worker thread. The flag
// makes a request that never reached pre-routing log 0 ms instead of a previous request's time.
thread_local std::chrono::steady_clock::time_point t_request_start;
thread_local bool t_request_started = false;
} // namespace

void Router::install(httplib::Server &server, Services &services) {
  // httplib's own limit must let the streamed uploads through; every other route is held to the
  // JSON limit before its body is read (below).
  const size_t json_max = max_body() + 64 * 1024;
  size_t payload_max = json_max;
  std::vector<std::string> stream_paths;
  for (const auto &r : stream_routes_) {
    payload_max = std::max(payload_max, r.max_body + 1);
    stream_paths.push_back(std::string(base_path) + r.path);
  }
  server.set_payload_max_length(payload_max);
  const Cors cors(services.settings.cors_origins);

  const HostCheck hosts(services.settings.listen_host, services.public_origin);

  // Order per request: start the clock, supply a zero length, check the Host header (421), apply
  // CORS, then check the declared length for non-streamed paths.
  server.set_pre_routing_handler([cors, hosts, json_max, stream_paths](
                                     const httplib::Request &req, httplib::Response &res) {
    t_request_start = std::chrono::steady_clock::now();
    t_request_started = true;
    // Without Content-Length or chunked encoding a request has no body; httplib would instead
    // read until the client closes, holding a worker meanwhile.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
      const_cast<httplib::Request &>(req).set_header("Content-Length", "0");
    if (!hosts.allowed(req.get_header_value("Host"))) {
      write_error(res, ApiError(421, "host_refused",
                                "this server answers only to localhost, 127.0.0.1, [::1] and its "
                                "public URL's host"));
      return httplib::Server::HandlerResponse::Handled;
    }
    auto verdict = cors.apply(req, res);
    if (verdict == Cors::Verdict::Answered)
      return httplib::Server::HandlerResponse::Handled;
    if (verdict == Cors::Verdict::Refused) {
      write_error(res, ApiError(403, "origin_refused", "origin not allowed"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // Streamed paths match exactly, compared with the path without its query.
    const bool streamed = std::find(stream_paths.begin(), stream_paths.end(), req.path) !=
                          stream_paths.end();
    // A missing or non-numeric header reads as 0. Chunked bodies pass here and are limited while
    // being read.
    const auto length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    if (!streamed && length > json_max) {
      // Dropped unread (never held in memory), then refused; the connection ends.
      connection::discard_body(length);
      connection::close_after_answer(res);
      write_error(res, ApiError(413, "payload_too_large", "request body is too large"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // These exact-path PUT handlers are registered before the catch-all ".*" handlers below. Each
  // captures a pointer into stream_routes_, which must not change after install.
  for (const auto &route : stream_routes_) {
    const std::string pattern = std::string(base_path) + route.path;
    const StreamHandler *handler = &route.handler;
    server.Put(pattern, [handler, &services](const httplib::Request &req, httplib::Response &res,
                                             const httplib::ContentReader &reader) {
      // Adapts httplib's content reader to the chunk callback the stream handler passes in.
      StreamPut put{req, res, services, [&reader](const auto &chunk) {
                      return reader([&chunk](const char *data, size_t n) { return chunk(data, n); });
                    }};
      try {
        (*handler)(put);
      } catch (const ApiError &e) {
        // Errors here bypass dispatch: ApiError is answered as JSON, other exceptions are logged
        // and answered with a generic 500.
        write_error(res, e);
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[http] PUT %s: %s\n", req.path.c_str(), e.what());
        write_error(res, ApiError(500, "internal", "internal error"));
      }
    });
  }

  auto handler = [this, &services](const httplib::Request &req, httplib::Response &res) {
    dispatch(req, res, services);
  };
  // Methods with a body read it here, never past the JSON limit: httplib's own limit is the
  // uploads' and does not cover chunked bodies, which have no declared length to check up front.
  auto reading = [this, &services, json_max](const httplib::Request &req, httplib::Response &res,
                                             const httplib::ContentReader &reader) {
    auto &request = const_cast<httplib::Request &>(req);
    size_t total = 0;
    bool too_large = false;
    // Counts bytes across all chunks and multipart parts. The chunk that takes the total past
    // json_max is not stored, and returning false stops the reader.
    auto within_limit = [&](size_t n) {
      total += n;
      too_large = total > json_max;
      return !too_large;
    };
    bool read;
    if (req.is_multipart_form_data()) {
      httplib::MultipartFormDataMap::iterator part;
      read = reader(
          [&](const httplib::MultipartFormData &file) {
            // MultipartFormDataMap allows repeated names, so each part header adds an entry and
            // the content chunks that follow append to it.
            part = request.files.emplace(file.name, file);
            return true;
          },
          [&](const char *data, size_t n) {
            if (!within_limit(n))
              return false;
            part->second.content.append(data, n);
            return true;
          });
    } else {
      read = reader([&](const char *data, size_t n) {
        if (!within_limit(n))
          return false;
        request.body.append(data, n);
        return true;
      });
    }
    // Either the limit was hit or the reader itself failed, for example on a broken chunked
    // encoding.
    if (!read) {
      // The rest of the body is unread: the connection cannot carry another request.
      connection::close_after_answer(res);
      write_error(res, too_large
                           ? ApiError(413, "payload_too_large", "request body is too large")
                           : ApiError(400, "bad_request", "request body could not be read"));
      return;
    }
    // As httplib does for bodies it reads itself: form fields become parameters.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      // Form bodies are held to httplib's own form limit as well.
      if (req.body.size() > CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH) {
        write_error(res, ApiError(413, "payload_too_large", "form body is too large"));
        return;
      }
      // Form fields join the request's parameters, where Ctx::query finds them.
      httplib::detail::parse_query_text(req.body, request.params);
    }
    dispatch(req, res, services);
  };
  // GET has no body to read. The body methods go through the reading handler, and OPTIONS requests
  // that CORS did not already answer get 204 with Allow.
  server.Get(".*", handler);
  server.Post(".*", reading);
  server.Put(".*", reading);
  server.Patch(".*", reading);
  server.Delete(".*", reading);
  server.Options(".*", [](const httplib::Request &, httplib::Response &res) {
    res.status = 204;
    res.set_header("Allow", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
  });

  // Failures httplib answers itself (oversized body, bad request line) also get a JSON body.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // Only errors httplib left without a body are filled in, so responses written by the
        // handlers above keep theirs.
        if (!res.body.empty() || res.status < 400)
          return httplib::Server::HandlerResponse::Unhandled;
        // httplib gave up on reading the request (malformed, too large, too slow): where the
        // next request would start is unknown, so the connection ends here.
        if (res.status == 400 || res.status == 408 || res.status == 413 || res.status == 414 ||
            res.status == 431)
          connection::close_after_answer(res);
        // Example: 414 gives {"message":"request line too long","code":"uri_too_long"}.
        write_json(res, res.status,
                   {{"message", reason_phrase(res.status)}, {"code", code_for_status(res.status)}});
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        // Exceptions derived from std::exception have their message logged, and others are
        // swallowed silently. Both end in the same generic 500.
        try {
          if (ep)
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
          std::fprintf(stderr, "[http] unhandled: %s\n", e.what());
        } catch (...) {
        }
        write_json(res, 500, {{"message", "internal error"}, {"code", "internal"}});
      });

  // With quiet set, no request line is logged at all.
  if (!services.settings.quiet) {
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
      double ms = 0;
      if (t_request_started) {
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                       t_request_start)
                 .count();
        // Cleared so that a later request on this thread that skips pre-routing cannot reuse this
        // start time.
        t_request_started = false;
      }
      log_request(req.method, req.target, res.status, ms, req.remote_addr);
    });
  }
}

} // namespace talvex::http
