// What every route shares: CORS, JSON errors for bad input, routing, and the settings.
#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "server_fixture.hpp"

using talvex::Json;
using namespace talvex::testing;

namespace {

// Registers probe routes that need no sign-in. The parameterised route is registered before the
// literal one under the same prefix, yet RoutingAndStatuses expects /test-routes/fixed to reach
// the literal handler.
void precedence_routes(talvex::http::Router &r, talvex::http::Services &) {
  using talvex::http::Ctx;
  r.get("/test-routes/{id}", {.auth = talvex::http::AuthMode::None}, [](Ctx &c) {
    // Returns the id path parameter as the route receives it, after percent-decoding.
    return Json{{"param", c.param("id")}};
  });
  r.get("/test-routes/fixed", {.auth = talvex::http::AuthMode::None}, [](Ctx &) {
    return Json{{"literal", true}};
  });
  // The echo route accepts at most 1024 bytes of body. It needs name as a string of up to 20
  // characters and count as an integer from 0 to 10; breaking either is answered 400 invalid_field
  // in BadInputGetsAClearJsonError.
  r.post("/test-routes/echo", {.auth = talvex::http::AuthMode::None, .max_body = 1024}, [](Ctx &c) {
    return Json{{"name", talvex::http::field::string(c.body(), "name", 20)},
                {"count", talvex::http::field::integer(c.body(), "count", 0, 10)}};
  });
}
// Registers precedence_routes under the name routing_probe; the tests reach these routes under
// /api/v1.
TALVEX_FAMILY(routing_probe, .routes = precedence_routes);

TEST(Http, CorsForAllowedOriginsOnly) {
  TestServer server;
  auto cli = server.client();
  // Two allowed origins: a loopback http origin with a port, and an origin with a custom scheme.
  for (std::string origin : {"http://127.0.0.1:4173", "talvex-app://localhost"}) {
    // The preflight asks for PATCH and for two headers written in lower case. The reply is
    // searched for X-Enterprise-Id in its own spelling, so the check passes whichever way the
    // allowed headers are written.
    auto pre = cli.Options("/api/v1/notifications",
                           {{"Origin", origin},
                            {"Access-Control-Request-Method", "PATCH"},
                            {"Access-Control-Request-Headers", "authorization,x-enterprise-id"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204) << origin;
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Credentials"), "true");
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("PATCH"),
              std::string::npos);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("X-Enterprise-Id"),
              std::string::npos);
    // Actual requests carry the headers too, errors included.
    auto r = cli.Get("/api/v1/notifications", {{"Origin", origin}});
    // An unauthenticated request gets 401 but still carries Allow-Origin, so the browser lets the
    // page read the error.
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), origin);
  }

  // A preflight from an origin that is not allowed is refused with 403 and carries no Allow-Origin
  // header.
  auto refused = cli.Options("/api/v1/notifications", {{"Origin", "http://evil.example"},
                                                       {"Access-Control-Request-Method", "GET"}});
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
  auto read =
      cli.Get("/api/v1/auth/sso/enforce-status?company=demo", {{"Origin", "http://evil.example"}});
  // A plain GET from an origin that is not allowed still runs and returns 200, but without
  // Allow-Origin the browser keeps the response from that page.
  EXPECT_EQ(read->status, 200);
  EXPECT_FALSE(read->has_header("Access-Control-Allow-Origin"));
  // A foreign page cannot act with the user's cookies: its writes are refused outright.
  auto write =
      cli.Post("/api/v1/auth/logout", {{"Origin", "http://evil.example"}}, "", "text/plain");
  // A text/plain POST is one a browser sends without a preflight, so the server refuses the write
  // itself with 403 origin_refused.
  EXPECT_EQ(write->status, 403);
  EXPECT_EQ(json_of(write)["code"], "origin_refused");
}

TEST(Http, ForeignHostNamesAreRefused) {
  auto settings = test_settings();
  // public_url adds its host name to the loopback names the server accepts.
  settings.public_url = "http://ads.example.test:8443";
  TestServer server(settings);
  auto cli = server.client();
  const std::string port = ":" + std::to_string(server.port());
  const Json login = {{"companyName", "demo"}, {"username", "admin"}, {"password", kPassword}};
  struct Case {
    std::string host;
    int status;
  };
  // Accepted are loopback names with or without a port and in any letter case, bracketed IPv6
  // loopback, and the public_url host. A lookalike name, a name that merely contains a loopback
  // address, unbracketed ::1 and a host with two ports all get 421.
  for (const Case &c : std::vector<Case>{{"127.0.0.1" + port, 200},
                                         {"localhost" + port, 200},
                                         {"LOCALHOST", 200},
                                         {"[::1]" + port, 200},
                                         {"ads.example.test" + port, 200},
                                         {"evil.example" + port, 421},
                                         {"localhost.evil.example" + port, 421},
                                         {"127.0.0.1.nip.io" + port, 421},
                                         {"::1", 421},
                                         {"127.0.0.1:1:2", 421}}) {
    // A rebound page's request: its own name in Host and, for writes, a matching Origin.
    httplib::Headers h = {{"Host", c.host}, {"Origin", "http://" + c.host}};
    // headless-login stands for a write: it carries Host, and an Origin that matches it.
    auto r = cli.Post("/api/v1/auth/headless-login", h, login.dump(), "application/json");
    ASSERT_TRUE(r) << c.host;
    EXPECT_EQ(r->status, c.status) << c.host << ": " << r->body;
    // A read sends Host alone, with no Origin, and must get the same status as the write.
    auto read = cli.Get("/api/v1/auth/sso/enforce-status?company=demo", {{"Host", c.host}});
    EXPECT_EQ(read->status, c.status) << c.host;
    // The refusal code is checked on the read's body only.
    if (c.status == 421)
      EXPECT_EQ(json_of(read)["code"], "host_refused");
  }
}

TEST(Http, BadInputGetsAClearJsonError) {
  TestServer server;
  auto cli = server.client();
  struct Case {
    std::string name, body, type;
    int status;
    std::string code;
  };
  // Only a JSON object is accepted; an array, an empty body or 200 nested arrays are invalid_json.
  // A 2000-character name breaks the route's 1024-byte limit and gets 413 before any field check.
  // The media type must be application/json in any letter case, with at most a utf-8 charset,
  // which may be quoted; any other parameter or charset gets 415.
  const std::vector<Case> cases = {
      {"malformed", "{\"name\":", "application/json", 400, "invalid_json"},
      {"not an object", "[1,2]", "application/json", 400, "invalid_json"},
      {"empty", "", "application/json", 400, "invalid_json"},
      {"wrong type", R"({"name": 5, "count": 1})", "application/json", 400, "invalid_field"},
      {"out of range", R"({"name": "a", "count": 11})", "application/json", 400, "invalid_field"},
      {"missing", R"({"count": 1})", "application/json", 400, "invalid_field"},
      {"too long", R"({"name": "aaaaaaaaaaaaaaaaaaaaaaaaa", "count": 1})", "application/json", 400,
       "invalid_field"},
      {"too deep", std::string(200, '[') + std::string(200, ']'), "application/json", 400,
       "invalid_json"},
      {"form", "name=a", "application/x-www-form-urlencoded", 415, "unsupported_media_type"},
      {"oversized", "{\"name\":\"" + std::string(2000, 'a') + "\"}", "application/json", 413,
       "payload_too_large"},
      {"type prefix", R"({"name": "a", "count": 3})", "application/jsonx", 415,
       "unsupported_media_type"},
      {"other charset", R"({"name": "a", "count": 3})", "application/json; charset=utf-16", 415,
       "unsupported_media_type"},
      {"extra parameter", R"({"name": "a", "count": 3})", "application/json; charset=utf-8; x=1",
       415, "unsupported_media_type"},
      {"fine", R"({"name": "a", "count": 3})", "application/json; charset=utf-8", 200, ""},
      {"fine, spelt loosely", R"({"name": "a", "count": 3})", "Application/JSON;charset=\"UTF-8\"",
       200, ""},
  };
  // Every reply, success or error, carries the JSON content type with the utf-8 charset.
  for (const auto &c : cases) {
    auto r = cli.Post("/api/v1/test-routes/echo", c.body, c.type.c_str());
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.name;
    // An empty code marks a success case. Every error reply must carry both a code and a string
    // message.
    if (!c.code.empty()) {
      EXPECT_EQ(json_of(r)["code"], c.code) << c.name;
      EXPECT_TRUE(json_of(r)["message"].is_string()) << c.name;
    }
  }
  // Bodies beyond what any route accepts are cut off by the server itself, still as JSON.
  auto huge =
      cli.Post("/api/v1/test-routes/echo", std::string(8 * 1024 * 1024, 'x'), "application/json");
  ASSERT_TRUE(huge);
  // The 8 MiB body is far beyond the route's 1024-byte limit and is refused with the same 413 code
  // as the smaller oversized body.
  EXPECT_EQ(huge->status, 413);
  EXPECT_EQ(json_of(huge)["code"], "payload_too_large");
}

// A second server on a port already served fails to start instead of sharing the port's
// connections with the first.
TEST(Http, ASecondServerCannotTakeAPortInUse) {
  TestServer first;
  talvex::Settings s = test_settings();
  // Binds the second app to the port the first server already listens on.
  s.listen_port = first.port();
  // Starting the second app must throw std::runtime_error.
  EXPECT_THROW(talvex::app::App(s).start(), std::runtime_error);
  auto r = first.client().Get("/api/v1/auth/sso/enforce-status?company=demo");
  ASSERT_TRUE(r);
  // A non-zero status means the first server still answers on its port.
  EXPECT_NE(r->status, 0);
}

TEST(Http, RoutingAndStatuses) {
  TestServer server;
  auto cli = server.client();
  EXPECT_EQ(json_of(cli.Get("/api/v1/test-routes/fixed"))["literal"], true);
  // %2F is decoded only after the route matches, so the parameter holds "a/b c" instead of the
  // slash splitting the path into more segments.
  EXPECT_EQ(json_of(cli.Get("/api/v1/test-routes/a%2Fb%20c"))["param"], "a/b c");
  auto unknown = cli.Get("/api/v1/no/such/thing");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(json_of(unknown)["code"], "not_found");
  // Paths outside /api/v1 also get 404.
  EXPECT_EQ(cli.Get("/elsewhere")->status, 404);
  auto method = cli.Delete("/api/v1/test-routes/fixed");
  // A known path with a method it does not serve gets 405 method_not_allowed, not 404.
  EXPECT_EQ(method->status, 405);
  EXPECT_EQ(json_of(method)["code"], "method_not_allowed");
}

TEST(Settings, FlagsEnvironmentAndErrors) {
  using talvex::Settings;
  // env is static so that the getenv lambda can read it without a capture. parse_settings uses the
  // lambda to look up environment variables, and it returns null for any name the map lacks.
  static std::map<std::string, std::string> env;
  auto getenv = [](const char *name) -> const char * {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  // The environment sets the listen address, test hooks and a comma-separated origin list; the
  // flags below override only the listen address.
  env = {{"TALVEX_SERVER_LISTEN", "0.0.0.0:9000"},
         {"TALVEX_SERVER_TEST_HOOKS", "1"},
         {"TALVEX_SERVER_CORS_ORIGINS", "http://a.example:1,http://b.example:2"}};
  {
    Settings s;
    // Both the "--flag value" and the "--flag=value" forms are used. argc counts the flags alone,
    // with no program name first.
    const char *argv[] = {"--listen",     "127.0.0.1:0", "--db=:memory:", "--seed", "demo",
                          "--access-ttl", "60"};
    auto r = talvex::parse_settings(7, argv, s, getenv);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.listen_port, 0); // the flag wins over the environment
    EXPECT_EQ(s.db_path, ":memory:");
    EXPECT_EQ(s.seed, "demo");
    EXPECT_EQ(s.access_ttl_s, 60);
    // test_hooks and the origin list come only from the environment here, since no flag sets them.
    EXPECT_TRUE(s.test_hooks);
    EXPECT_EQ(s.cors_origins,
              std::vector<std::string>({"http://a.example:1", "http://b.example:2"}));
  }
  env.clear();
  {
    Settings s;
    // A repeated --cors-origin adds to the list, and a trailing slash is dropped from the origin.
    const char *argv[] = {"--cors-origin", "http://x.example:1/", "--cors-origin",
                          "http://y.example:2"};
    ASSERT_TRUE(talvex::parse_settings(4, argv, s, getenv).ok);
    EXPECT_EQ(s.cors_origins,
              std::vector<std::string>({"http://x.example:1", "http://y.example:2"}));
    // With neither flag nor environment, the port defaults to 8787 and a database path is still
    // filled in.
    EXPECT_EQ(s.listen_port, 8787);
    EXPECT_FALSE(s.db_path.empty());
  }
  {
    Settings s;
    // argc 0 with a null argv is accepted and leaves every setting at its default.
    ASSERT_TRUE(talvex::parse_settings(0, nullptr, s, getenv).ok);
    EXPECT_EQ(s.cors_origins, Settings::default_cors_origins());
    EXPECT_EQ(s.demo_password, "talvex-demo");
  }
  // Each case must fail with a non-empty error: a listen address without a port, port 99999, a
  // zero TTL, a negative clock speed, a short secret, an unknown flag, and a flag missing its
  // value.
  for (std::vector<const char *> bad : {std::vector<const char *>{"--listen", "nohost"},
                                        {"--listen", "h:99999"},
                                        {"--access-ttl", "0"},
                                        {"--clock-speed", "-1"},
                                        {"--jwt-secret", "short"},
                                        {"--bogus"},
                                        {"--db"}}) {
    Settings s;
    auto r = talvex::parse_settings(static_cast<int>(bad.size()), bad.data(), s, getenv);
    EXPECT_FALSE(r.ok) << bad[0];
    EXPECT_FALSE(r.error.empty());
  }
  Settings s;
  const char *help[] = {"--help"};
  // --help is reported through the result's help flag.
  EXPECT_TRUE(talvex::parse_settings(1, help, s, getenv).help);
  // The usage text names the environment variable for the listen address.
  EXPECT_NE(talvex::settings_usage().find("TALVEX_SERVER_LISTEN"), std::string::npos);
}

} // namespace
