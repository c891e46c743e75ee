#pragma once
// Routing for every endpoint family. A family is one file, server/src/api/<family>.cpp:
//
//   #include "http/family.hpp"
//   namespace talvex::api {
//   static void register_portfolio_routes(http::Router &r, http::Services &s) {
//     r.get("/ads/portfolios", {.scopes_any = {"ads:portfolio:read"}}, [&s](http::Ctx &c) ->
//     http::Reply {
//       auto account = c.query("accountId");            // std::optional<std::string>
//       return Json::array();                          // 200 with a JSON body
//     });
//     r.patch("/ads/portfolios/{id}", {.scopes_any = {"ads:portfolio:manage"}}, [&s](http::Ctx &c)
//     {
//       const Json &b = c.body();                      // parsed object or a 400/413/415
//       std::string name = http::field::string(b, "portfolioName", 255);
//       if (...) throw http::ApiError(404, "not_found", "portfolio not found");
//       return http::Reply::no_content();              // 204
//     });
//   }
//   TALVEX_FAMILY(portfolios, .routes = register_portfolio_routes);
//   }
//
// Paths are relative to "/api/v1". "{name}" is a path parameter (one segment, percent-decoded);
// literal segments win over parameters, so "/notifications/clear" beats "/notifications/{id}".
// Routes need a valid bearer token unless their options say otherwise; `scopes_any` adds a scope
// check (403). Every failure is answered as JSON {message, code}.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace talvex::http {

struct Services;

// Thrown by handlers (and helpers) to answer {message, code} with the given status.
class ApiError : public std::exception {
public:
  ApiError(int status, std::string code, std::string message, Json extra = nullptr)
      : status_(status), code_(std::move(code)), message_(std::move(message)),
        extra_(std::move(extra)) {}
  int status() const { return status_; }
  const std::string &code() const { return code_; }
  const std::string &message() const { return message_; }
  const char *what() const noexcept override { return message_.c_str(); }
  // The JSON body: {message, code} plus the members of `extra` when it is an object.
  Json body() const;

private:
  int status_;
  std::string code_;
  std::string message_;
  Json extra_;
};

// Who is calling: taken from a verified access token.
struct AuthContext {
  int64_t user_id = 0;
  int64_t org_id = 0;
  std::string session_id;
  std::vector<std::string> scopes;
  bool has(std::string_view scope) const;
  bool has_any(const std::vector<std::string> &wanted) const;
  std::string org() const { return std::to_string(org_id); } // ids travel as strings
  std::string user() const { return std::to_string(user_id); }
};

enum class AuthMode {
  Bearer,     // Authorization: Bearer <access token> required
  QueryToken, // ?access_token=... (event streams: EventSource cannot send headers)
  Optional,   // bearer used when present and valid, otherwise anonymous
  None,       // public
};

struct RouteOptions {
  AuthMode auth = AuthMode::Bearer;
  std::vector<std::string> scopes_any; // empty: any signed-in user
  size_t max_body = 1 << 20;           // larger bodies get 413
};

// What a handler answers. A Json converts to 200 with that body.
struct Reply {
  int status = 200;
  std::optional<Json> body;
  bool raw = false; // the handler wrote ctx.res itself (HTML, redirect, file, stream)

  Reply(Json j) : body(std::move(j)) {}
  Reply(int s, Json j) : status(s), body(std::move(j)) {}
  static Reply no_content() { return Reply(); }
  static Reply created(Json j) { return Reply(201, std::move(j)); }
  static Reply written() {
    Reply r;
    r.raw = true;
    return r;
  }

private:
  Reply() : status(204) {}
};

class Ctx {
public:
  Ctx(const httplib::Request &req, httplib::Response &res, Services &services,
      const RouteOptions &options)
      : req(req), res(res), services(services), options_(options) {}

  const httplib::Request &req;
  httplib::Response &res;
  Services &services;

  // The caller; throws 401 when the route is anonymous.
  const AuthContext &auth() const;
  bool signed_in() const { return auth_.has_value(); }
  // Path parameter "{name}", percent-decoded.
  const std::string &param(std::string_view name) const;
  // Query parameter; nothing when absent.
  std::optional<std::string> query(std::string_view name) const;
  // The body as a JSON object (parsed once). 400 when malformed or not an object, 413 above the
  // route's limit, 415 when the content type is neither JSON nor absent.
  const Json &body();
  // Like body() but an empty body is an empty object.
  const Json &body_or_empty();
  std::string header(std::string_view name) const;

private:
  friend class Router;
  const RouteOptions &options_;
  std::optional<AuthContext> auth_;
  std::map<std::string, std::string, std::less<>> params_;
  std::optional<Json> body_;
};

using Handler = std::function<Reply(Ctx &)>;

// A PUT whose body is streamed to the handler instead of being held in memory (file uploads).
// The handler reads the body itself through `read` and writes the answer. No bearer token is
// checked: the address (its query) is the credential.
struct StreamPut {
  const httplib::Request &req;
  httplib::Response &res;
  Services &services;
  // Calls `chunk` for each piece of the body until it returns false; false when the body broke
  // off or a chunk refused.
  std::function<bool(const std::function<bool(const char *, size_t)> &chunk)> read;
};
using StreamHandler = std::function<void(StreamPut &)>;

class Router {
public:
  void get(std::string pattern, RouteOptions o, Handler h) {
    add("GET", std::move(pattern), std::move(o), std::move(h));
  }
  void post(std::string pattern, RouteOptions o, Handler h) {
    add("POST", std::move(pattern), std::move(o), std::move(h));
  }
  void put(std::string pattern, RouteOptions o, Handler h) {
    add("PUT", std::move(pattern), std::move(o), std::move(h));
  }
  void patch(std::string pattern, RouteOptions o, Handler h) {
    add("PATCH", std::move(pattern), std::move(o), std::move(h));
  }
  void del(std::string pattern, RouteOptions o, Handler h) {
    add("DELETE", std::move(pattern), std::move(o), std::move(h));
  }
  void add(std::string method, std::string pattern, RouteOptions o, Handler h);
  // A streamed PUT at the fixed `path` (below the base path) taking bodies up to `max_body` bytes.
  // It serves requests with a body; register an ordinary PUT at the same path for those without
  // (it also lists the path in the route table).
  void put_stream(std::string path, size_t max_body, StreamHandler h);

  // Wires the routes, CORS, error bodies and the request log into the server.
  void install(httplib::Server &server, Services &services);
  // Method and pattern of every route, in registration order (the contract check reads it).
  struct RouteInfo {
    std::string method;
    std::string pattern;
  };
  std::vector<RouteInfo> table() const;
  // The largest body any route accepts (the server's global limit).
  size_t max_body() const;
  static constexpr std::string_view base_path = "/api/v1";

  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments; // "{x}" marks a parameter
    RouteOptions options;
    Handler handler;
  };
  // The best route for method and raw path (below the base), or nothing; fills params.
  const Route *match(std::string_view method, std::string_view path,
                     std::map<std::string, std::string, std::less<>> &params,
                     bool &path_known) const;

private:
  void dispatch(const httplib::Request &req, httplib::Response &res, Services &services) const;
  std::vector<Route> routes_;
  struct StreamRoute {
    std::string path;
    size_t max_body;
    StreamHandler handler;
  };
  std::vector<StreamRoute> stream_routes_;
};

// Field readers for JSON bodies, each answering a clear 400 when the field is missing or has the
// wrong type.
namespace field {
std::string string(const Json &obj, std::string_view key, size_t max_len = 1024);
std::optional<std::string> opt_string(const Json &obj, std::string_view key, size_t max_len = 1024);
int64_t integer(const Json &obj, std::string_view key, int64_t lo, int64_t hi);
std::optional<int64_t> opt_integer(const Json &obj, std::string_view key, int64_t lo, int64_t hi);
double number(const Json &obj, std::string_view key, double lo, double hi);
std::optional<double> opt_number(const Json &obj, std::string_view key, double lo, double hi);
bool boolean(const Json &obj, std::string_view key);
std::optional<bool> opt_boolean(const Json &obj, std::string_view key);
// An id that travels as a string; numbers are accepted and written in decimal.
std::string id(const Json &obj, std::string_view key);
} // namespace field

// Parses a JSON text with a nesting limit; nothing when malformed.
std::optional<Json> parse_json(std::string_view text, int max_depth = 64);

} // namespace talvex::http
