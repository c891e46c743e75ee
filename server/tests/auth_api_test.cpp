// Identity over real HTTP: sign-in, refresh rotation and reuse, sign-out, one-time launcher
// tickets, and the single-sign-on round trip through the consent page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "http/login_throttle.hpp"
#include "raw_http.hpp"
#include "server_fixture.hpp"

using talvex::Json;
using talvex::Settings;
using namespace talvex::testing;

namespace {

// Signs in once with valid credentials and checks the token answer, then runs a table of refusals
// against the same running server; none of the refusal cases signs anyone in.
TEST(AuthApi, SignInAnswersTokensOrAClearRefusal) {
  TestServer server;
  // The answer's scopes must then include launcher:ads:read for the product named here.
  auto ok = server.post("/auth/headless-login", {{"companyName", "demo"},
                                                 {"username", "admin"},
                                                 {"password", kPassword},
                                                 {"productId", "ads"}});
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->status, 200) << ok->body;
  Json j = json_of(ok);
  // Each of the four must be present as a non-empty string; the streamed key names the one that
  // failed.
  for (const char *k : {"access_token", "refresh_token", "id_token", "org_id"})
    EXPECT_TRUE(j[k].is_string() && !j[k].get<std::string>().empty()) << k;
  EXPECT_EQ(j["expires_in"], 3600);
  EXPECT_TRUE(std::find(j["scopes"].begin(), j["scopes"].end(), "launcher:ads:read") !=
              j["scopes"].end());
  // The access token is an HS256 JWT naming the user, the organisation and the scopes.
  auto claims = talvex::jwt::verify_hs256(j["access_token"].get<std::string>(), kJwtSecret);
  // Verification with the test secret must succeed before the claims are read; they are then
  // compared with the JSON answer, so the token and the body cannot disagree on organisation or
  // scopes.
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["org_id"], j["org_id"]);
  EXPECT_TRUE((*claims)["sub"].is_string());
  EXPECT_EQ((*claims)["scopes"], j["scopes"]);

  // One refusal: the request body, and the status and error code it must draw.
  struct Case {
    Json body;
    int status;
    std::string code;
  };
  // Order matters: entries 0 (wrong password) and 2 (unknown user) are reused below. The password
  // with a leading space must fail, so it is not trimmed. A company under single sign-on refuses
  // passwords with 403 even when the password is right. A number in place of the password and a
  // missing password are shape errors (400), not credential failures.
  const std::vector<Case> refusals = {
      {{{"companyName", "demo"}, {"username", "admin"}, {"password", "wrong"}},
       401,
       "invalid_credentials"},
      {{{"companyName", "nope"}, {"username", "admin"}, {"password", kPassword}},
       401,
       "invalid_credentials"},
      {{{"companyName", "demo"}, {"username", "ghost"}, {"password", kPassword}},
       401,
       "invalid_credentials"},
      {{{"companyName", "demo"}, {"username", "admin"}, {"password", std::string(" ") + kPassword}},
       401,
       "invalid_credentials"},
      {{{"companyName", "sso-demo"}, {"username", "alice"}, {"password", kPassword}},
       403,
       "sso_enforced"},
      {{{"companyName", "demo"}, {"username", "admin"}, {"password", 42}}, 400, "invalid_field"},
      {{{"companyName", "demo"}, {"username", "admin"}}, 400, "invalid_field"},
  };
  // Every refusal, whatever its status, carries a machine code and a human message; the body dump
  // in the failure output names the failing case.
  for (const auto &c : refusals) {
    auto r = server.post("/auth/headless-login", c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body.dump();
    EXPECT_EQ(json_of(r)["code"], c.code) << c.body.dump();
    EXPECT_TRUE(json_of(r)["message"].is_string());
  }
  // Wrong password and unknown user read alike: nothing tells which one it was.
  EXPECT_EQ(json_of(server.post("/auth/headless-login", refusals[0].body))["message"],
            json_of(server.post("/auth/headless-login", refusals[2].body))["message"]);
}

// Eleven wrong passwords on one account from the test client must end in 429; only the status of
// the last attempt is checked, not where the refusals began.
TEST(AuthApi, RepeatedFailuresAreThrottledPerAccount) {
  TestServer server;
  Json wrong = {{"companyName", "demo"}, {"username", "viewer"}, {"password", "wrong"}};
  int last = 0;
  for (int i = 0; i < 11; ++i)
    last = server.post("/auth/headless-login", wrong)->status;
  EXPECT_EQ(last, 429);
  // Even the right password waits out the window from this client, while other accounts are
  // unaffected.
  auto locked =
      server.post("/auth/headless-login",
                  {{"companyName", "demo"}, {"username", "viewer"}, {"password", kPassword}});
  // The right password is refused too, with too_many_attempts, so the throttle answers before the
  // password counts.
  EXPECT_EQ(locked->status, 429);
  EXPECT_EQ(json_of(locked)["code"], "too_many_attempts");
  // Retry-After must hold a positive number; stoi throws if the header is missing or not numeric,
  // which fails the test.
  EXPECT_GT(std::stoi(locked->get_header_value("Retry-After")), 0);
  // A different account from the same client must still sign in without error.
  EXPECT_NO_THROW(server.login("demo", "admin"));
  // Another client (another loopback address) is not locked out of the account.
  RawConnection other(server.port(), "127.0.0.2");
  const std::string body =
      Json{{"companyName", "demo"}, {"username", "viewer"}, {"password", kPassword}}.dump();
  // Written by hand on the raw connection with the full /api/v1 path; Content-Length is the exact
  // body size, and Connection: close makes the server end the connection after answering.
  ASSERT_TRUE(other.send("POST /api/v1/auth/headless-login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
  // Waits up to five seconds for the server to close, so received() then holds the whole answer.
  EXPECT_TRUE(other.closed_by_server(std::chrono::seconds(5)));
  // rfind at position 0 is a prefix test: the reply must start with a 200 status line.
  EXPECT_EQ(other.received().rfind("HTTP/1.1 200", 0), 0u) << other.received();
}

// Drives the throttle directly with explicit times from t0, so windows and delays are checked
// without waiting. Each key joins company and user with a newline.
TEST(LoginThrottle, SlowsGuessingWithoutLockingOthersOut) {
  using talvex::http::LoginThrottle;
  using namespace std::chrono_literals;
  auto t0 = LoginThrottle::Clock::now();
  {
    // A flood of guesses on distinct names from one client: refused before any hashing once past
    // the allowance, with a delay that doubles per further failure.
    LoginThrottle th;
    // Exactly kClientAllowance failures, each on a new name so that no single account builds up,
    // use up the client's allowance without any delay yet.
    for (int i = 0; i < LoginThrottle::kClientAllowance; ++i)
      th.failed("10.0.0.1", "demo\nuser" + std::to_string(i), t0);
    EXPECT_EQ(th.wait_before("10.0.0.1", "demo\nfresh", t0), 0s);
    // The first failure past the allowance sets a 1 s wait and the next one 2 s, so allowance+1
    // failures wait 1 s and allowance+2 wait 2 s. The wait applies to any name from this client,
    // including names that never failed.
    th.failed("10.0.0.1", "demo\nfresh", t0);
    EXPECT_EQ(th.wait_before("10.0.0.1", "demo\nother", t0), 1s);
    th.failed("10.0.0.1", "demo\nother", t0 + 1s);
    EXPECT_EQ(th.wait_before("10.0.0.1", "demo\nthird", t0 + 1s), 2s);
    EXPECT_EQ(th.wait_before("10.0.0.2", "demo\nthird", t0 + 1s), 0s) << "other clients go on";
    // Forgotten after the window.
    EXPECT_EQ(th.wait_before("10.0.0.1", "demo\nthird", t0 + 1s + LoginThrottle::kWindow + 1s), 0s);
  }
  {
    // Guesses at one account from many addresses slow the account down, by at most a minute.
    LoginThrottle th;
    // kAccountAllowance+20 failures on one account, each from its own address, so the delay here
    // comes from the account count. A fresh address then waits exactly kAccountMaxDelay, the cap,
    // however many failures pile up.
    for (int i = 0; i < LoginThrottle::kAccountAllowance + 20; ++i)
      th.failed("10.1.0." + std::to_string(i), "demo\nviewer", t0);
    EXPECT_EQ(th.wait_before("10.9.9.9", "demo\nviewer", t0), LoginThrottle::kAccountMaxDelay);
    // Once kAccountMaxDelay has passed since the failures, the account is free again. Another
    // account of the same company was never slowed.
    EXPECT_EQ(th.wait_before("10.9.9.9", "demo\nviewer", t0 + LoginThrottle::kAccountMaxDelay), 0s);
    EXPECT_EQ(th.wait_before("10.9.9.9", "demo\nadmin", t0), 0s);
    // A success for the account clears its delay for every address, including one that took part
    // in the flood.
    th.succeeded("10.9.9.9", "demo\nviewer");
    EXPECT_EQ(th.wait_before("10.1.0.0", "demo\nviewer", t0), 0s);
  }
  {
    // The table is bounded by age: under pressure the oldest entries go, the recent stay.
    LoginThrottle th(300);
    for (int i = 0; i < 1000; ++i)
      th.failed("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                "demo\nu" + std::to_string(i), t0 + std::chrono::milliseconds(i));
    // The table never grew past its bound.
    EXPECT_LE(th.entries(), 300u);
    // A pair that fails now, after all the churn, still earns a delay: new entries are kept while
    // old ones go.
    for (int i = 0; i < LoginThrottle::kPairLimit; ++i)
      th.failed("10.3.0.1", "demo\nadmin", t0 + 2s);
    EXPECT_GT(th.wait_before("10.3.0.1", "demo\nadmin", t0 + 2s), 0s);
  }
}

// Walks one session through two rotations, the reuse of a just-retired token, the reuse of an
// older one, and refusals that must not consume a token.
TEST(AuthApi, RefreshRotatesAndRefusesReuse) {
  TestServer server;
  Tokens first = server.login("demo", "admin");

  // The first refresh names the organisation; later ones below leave it out, so organizationId is
  // optional.
  auto r1 = server.post("/auth/refresh",
                        {{"organizationId", first.org}, {"refreshToken", first.refresh}});
  ASSERT_EQ(r1->status, 200) << r1->body;
  Tokens second = TestServer::tokens_of(r1->body);
  // Both tokens are new on each rotation, and the new access token is usable at once.
  EXPECT_NE(second.refresh, first.refresh);
  EXPECT_NE(second.access, first.access);
  EXPECT_EQ(server.get("/users/me", second.access)->status, 200);

  // The token retired a moment ago: refused, but the session lives on (a sibling rotated first).
  auto again = server.post("/auth/refresh", {{"refreshToken", first.refresh}});
  EXPECT_EQ(again->status, 401);
  EXPECT_EQ(json_of(again)["code"], "refresh_token_reused");
  auto r2 = server.post("/auth/refresh", {{"refreshToken", second.refresh}});
  ASSERT_EQ(r2->status, 200);
  Tokens third = TestServer::tokens_of(r2->body);

  // An older retired token is theft: the whole session ends, its newest tokens with it.
  auto stolen = server.post("/auth/refresh", {{"refreshToken", first.refresh}});
  // first.refresh is now two rotations behind, no longer the one just retired.
  EXPECT_EQ(stolen->status, 401);
  EXPECT_EQ(server.post("/auth/refresh", {{"refreshToken", third.refresh}})->status, 401);
  EXPECT_EQ(server.get("/users/me", third.access)->status, 401);

  // Other refusals.
  Tokens other = server.login("demo", "viewer");
  // An unknown token and an empty body both draw 401, not a 400 for the missing field.
  EXPECT_EQ(server.post("/auth/refresh", {{"refreshToken", "rt_unknown"}})->status, 401);
  EXPECT_EQ(server.post("/auth/refresh", Json::object())->status, 401);
  auto foreign =
      server.post("/auth/refresh", {{"organizationId", "999"}, {"refreshToken", other.refresh}});
  // The viewer's real token is refused under an organisation it does not belong to.
  EXPECT_EQ(foreign->status, 401);
  // A refusal for another organisation does not use the token up.
  EXPECT_EQ(
      server
          .post("/auth/refresh", {{"organizationId", other.org}, {"refreshToken", other.refresh}})
          ->status,
      200);
}

// Ends a session two ways: with the bearer token, then with only the session cookie set at
// sign-in.
TEST(AuthApi, LogoutEndsTheSessionByTokenOrCookie) {
  TestServer server;
  Tokens a = server.login("demo", "admin");
  // An empty JSON body with the access token; the answer is 204 with no body.
  auto out = server.post("/auth/logout", Json::object(), a.access);
  EXPECT_EQ(out->status, 204);
  EXPECT_TRUE(out->body.empty());
  // Both halves of the session end: the access token at /users/me and the refresh token at
  // /auth/refresh.
  EXPECT_EQ(server.get("/users/me", a.access)->status, 401);
  EXPECT_EQ(server.post("/auth/refresh", {{"refreshToken", a.refresh}})->status, 401);

  // The UI signs out with no token and no body: the session cookie names the session.
  auto login =
      server.post("/auth/headless-login",
                  {{"companyName", "demo"}, {"username", "viewer"}, {"password", kPassword}});
  // The sign-in answer sets the session cookie, and it must be HttpOnly.
  std::string cookie = login->get_header_value("Set-Cookie");
  ASSERT_NE(cookie.find("HttpOnly"), std::string::npos);
  Tokens b = TestServer::tokens_of(login->body);
  // A plain client, so the request carries no Authorization header and the path needs its /api/v1
  // prefix. The substr up to the first ';' keeps only name=value, dropping the attributes, as a
  // browser sends it.
  auto cli = server.client();
  auto r =
      cli.Post("/api/v1/auth/logout", {{"Cookie", cookie.substr(0, cookie.find(';'))}}, "", "");
  EXPECT_EQ(r->status, 204);
  // The cookie alone ended the session that b's access token belongs to.
  EXPECT_EQ(server.get("/users/me", b.access)->status, 401);
}

// Mints a ticket through a test hook and redeems it once at the launcher handoff, then checks that
// shape errors (400) and unknown or spent tickets (401) are told apart.
TEST(AuthApi, LauncherTicketsWorkOnce) {
  TestServer server;
  auto minted =
      server.post("/test-hooks/launcher-tickets", {{"company", "demo"}, {"username", "admin"}});
  ASSERT_EQ(minted->status, 201);
  std::string ticket = json_of(minted)["ticket"];
  // Tickets are 40 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(ticket, std::regex("^[0-9a-f]{40}$")));

  // The upper-cased form is redeemed, so tickets compare without regard to case, and the lowercase
  // original then counts as the same, spent ticket.
  std::string upper = ticket;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  auto r = server.post("/auth/launcher-handoff", {{"ticket", upper}, {"productId", "ads"}});
  ASSERT_EQ(r->status, 200) << r->body;
  Json j = json_of(r);
  // expires_at is in milliseconds on the real clock and must lie ahead of it.
  EXPECT_GT(j["expires_at"].get<int64_t>(), talvex::Clock::real_now_ms());
  EXPECT_EQ(server.get("/users/me", j["access_token"].get<std::string>())->status, 200);

  EXPECT_EQ(server.post("/auth/launcher-handoff", {{"ticket", ticket}})->status, 401);
  // Well-formed but never minted: 401. A wrong length or a non-hex digit is refused earlier, as
  // 400.
  EXPECT_EQ(server.post("/auth/launcher-handoff", {{"ticket", std::string(40, 'a')}})->status, 401);
  EXPECT_EQ(server.post("/auth/launcher-handoff", {{"ticket", std::string(39, 'a')}})->status, 400);
  EXPECT_EQ(server.post("/auth/launcher-handoff", {{"ticket", std::string(39, 'a') + "g"}})->status,
            400);
}

// A second process, the server binary's mint-handoff-ticket command, writes a ticket into the
// database file the running server uses, and the server must honour it.
TEST(AuthApi, HandoffTicketFromTheCommandLineOnASharedDatabase) {
  // A fresh directory under the system temp path with a random hex suffix, so separate runs never
  // share a database.
  auto dir = std::filesystem::temp_directory_path() /
             ("talvex-server-test-" + talvex::crypto::random_hex(6));
  std::filesystem::create_directories(dir);
  auto settings = test_settings();
  settings.db_path = (dir / "server.db").string();
  {
    // The server lives in this scope so that it stops before the directory is removed.
    TestServer server(settings);
    std::string cmd = std::string(TALVEX_SERVER_BIN) + " mint-handoff-ticket --db " +
                      settings.db_path + " --company demo --user viewer";
    // popen runs the command through the shell, and its standard output carries the ticket.
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    // Reads the first line, at most 127 characters. If nothing is read, out is empty and the size
    // check below fails.
    std::string out = fgets(buf, sizeof buf, p) ? buf : "";
    // pclose returns the command's exit status, which must be 0.
    EXPECT_EQ(pclose(p), 0);
    // Strips the newline that fgets keeps, so the ticket is exactly 40 characters.
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    ASSERT_EQ(out.size(), 40u) << out;
    // Redeemed once over HTTP, then refused as spent.
    auto r = server.post("/auth/launcher-handoff", {{"ticket", out}, {"productId", "ads"}});
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(server.post("/auth/launcher-handoff", {{"ticket", out}})->status, 401);

    // An unknown user makes the command exit nonzero; its error text is discarded.
    std::string bad = std::string(TALVEX_SERVER_BIN) + " mint-handoff-ticket --db " +
                      settings.db_path + " --company demo --user nobody 2>/dev/null";
    EXPECT_NE(pclose(popen(bad.c_str(), "r")), 0);
  }
  std::filesystem::remove_all(dir);
}

// ---- single sign-on ------------------------------------------------------------------------

// A query parameter of a URL, percent-decoded.
std::string query_value(const std::string &url, const std::string &name) {
  // Finds the name right after ? or & and takes the value up to the next & or the end. An absent
  // parameter and an empty one both give "". The name is used as regex text, so it must not hold
  // regex metacharacters.
  std::smatch m;
  if (!std::regex_search(url, m, std::regex("[?&]" + name + "=([^&]*)")))
    return "";
  std::string raw = m[1], out;
  // Percent escapes become bytes: %2Fdashboard gives /dashboard. A % followed by fewer than two
  // characters is copied as is, and + stays +.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      // stoi throws on a non-hex pair after %, which fails the calling test.
      out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

// The default test settings with the single sign-on simulator switched on. Without it, the
// authorize, consent and callback routes answer 404, as
// SimulatedProvidersNeedTheSettingAndTheBrowserThatStartedIt shows.
Settings sso_settings() {
  Settings s = test_settings();
  s.sso_simulator = true;
  return s;
}

// The browser-binding cookie the consent page sets, as a Cookie header value ("name=value").
std::string binding_cookie(const httplib::Result &page) {
  // Takes the page's Set-Cookie header. When there is no ';', the whole header is kept.
  std::string set = page->get_header_value("Set-Cookie");
  return set.substr(0, set.find(';'));
}

// Pulls the hidden state field out of the consent page. Only lowercase hex matches, and a page
// without one gives "".
std::string state_of(const std::string &page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("name=\"state\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                        : "";
}

// Builds the authorize URL with every value query-encoded; app defaults to the ads product.
std::string authorize_path(const std::string &provider, const std::string &return_to,
                           const std::string &slug, const std::string &app = "ads") {
  return "/api/v1/auth/sso/" + provider +
         "/authorize?returnTo=" + httplib::detail::encode_query_param(return_to) +
         "&slug=" + httplib::detail::encode_query_param(slug) +
         "&app=" + httplib::detail::encode_query_param(app);
}

// Submits the consent form as the page's own browser would: Origin is the server's address, and
// the binding cookie goes along unless it is empty, which lets callers test the no-cookie case.
httplib::Result post_consent(const TestServer &server, const std::string &provider,
                             const httplib::Params &form, const std::string &cookie) {
  httplib::Headers headers = {{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}};
  if (!cookie.empty())
    headers.emplace("Cookie", cookie);
  return server.client().Post(("/api/v1/auth/sso/" + provider + "/consent").c_str(), headers,
                              httplib::detail::params_to_query_str(form),
                              "application/x-www-form-urlencoded");
}

// What one round trip left behind. The fields stay empty after an early stop, so callers check
// authorize_status first.
struct SsoRun {
  int authorize_status = 0;
  std::string page;
  std::string callback; // the provider's redirect back to the server
  std::string location; // where the round trip ends
};

// Walks the consent page like a browser: authorize → submit the form → follow to the callback.
SsoRun sso(const TestServer &server, const std::string &provider, const std::string &return_to,
           const std::string &slug, const std::string &result, const std::string &email) {
  // One client serves the authorize and callback steps, while the consent post goes through
  // post_consent with the cookie the page set.
  SsoRun run;
  auto cli = server.client();
  auto page = cli.Get(authorize_path(provider, return_to, slug).c_str());
  run.authorize_status = page->status;
  run.page = page->body;
  std::string state = state_of(run.page);
  // Without a 200 page and a state there is no form to submit, so callback and location stay
  // empty.
  if (page->status != 200 || state.empty())
    return run;
  // As a browser sends it: the form's own origin and the cookie the page set.
  auto consent =
      post_consent(server, provider, {{"state", state}, {"result", result}, {"email", email}},
                   binding_cookie(page));
  // Consent answers 303 toward the server's own callback path, which is checked as a prefix.
  EXPECT_EQ(consent->status, 303);
  run.callback = consent->get_header_value("Location");
  EXPECT_EQ(run.callback.rfind("/api/v1/auth/sso/" + provider + "/callback?", 0), 0u)
      << run.callback;
  // Following the callback must answer 302 toward the return target, with the outcome carried as
  // query parameters in location.
  auto back = cli.Get(run.callback.c_str());
  EXPECT_EQ(back->status, 302);
  run.location = back->get_header_value("Location");
  return run;
}

// Checks which companies force single sign-on, then runs two full round trips. The first goes to a
// web target and ends in a ticket that can be exchanged for tokens only once; the second goes to
// the desktop program's link scheme.
TEST(SsoApi, RoundTripThroughTheConsentPageEndsInTokens) {
  TestServer server(sso_settings());
  // Only sso-demo is enforced, with feishu as its provider; a plain company and an unknown one
  // both read as not enforced.
  auto enforced = json_of(server.get("/auth/sso/enforce-status?company=sso-demo"));
  EXPECT_EQ(enforced["enforced"], true);
  EXPECT_EQ(enforced["provider"], "feishu");
  EXPECT_EQ(json_of(server.get("/auth/sso/enforce-status?company=demo"))["enforced"], false);
  EXPECT_EQ(json_of(server.get("/auth/sso/enforce-status?company=nobody"))["enforced"], false);

  // dingtalk is used here while enforce-status names feishu, and the round trip still succeeds.
  SsoRun run = sso(server, "dingtalk", "http://127.0.0.1:4173/dashboard", "sso-demo", "success",
                   "alice@sso-demo.example");
  ASSERT_EQ(run.authorize_status, 200);
  // The result lands on the return target's origin at /sso/result, and the target's path comes
  // back separately as returnTo.
  EXPECT_EQ(run.location.rfind("http://127.0.0.1:4173/sso/result?ok=1&ticket=", 0), 0u)
      << run.location;
  EXPECT_EQ(query_value(run.location, "returnTo"), "/dashboard");
  EXPECT_EQ(query_value(run.location, "email"), "alice@sso-demo.example");

  std::string ticket = query_value(run.location, "ticket");
  // The ticket from the result URL is exchanged, with a productId, for tokens like those of a
  // sign-in.
  auto ex = server.post("/auth/sso/exchange", {{"ticket", ticket}, {"productId", "ads"}});
  ASSERT_EQ(ex->status, 200) << ex->body;
  Json j = json_of(ex);
  EXPECT_EQ(j["email"], "alice@sso-demo.example");
  // In this answer, enterprise_id repeats org_id.
  EXPECT_EQ(j["enterprise_id"], j["org_id"]);
  EXPECT_EQ(server.get("/users/me", j["access_token"].get<std::string>())->status, 200);
  // One-time.
  auto twice = server.post("/auth/sso/exchange", {{"ticket", ticket}, {"productId", "ads"}});
  EXPECT_EQ(twice->status, 401);
  EXPECT_TRUE(json_of(twice)["message"].is_string());

  // The desktop program as the target: the answer comes back as a talvex-ads link.
  SsoRun link = sso(server, "wecom", "talvex-ads://sso", "demo", "success", "admin@demo.example");
  // The result path is appended to the link target as given.
  EXPECT_EQ(link.location.rfind("talvex-ads://sso/result?ok=1&ticket=", 0), 0u) << link.location;
}

// A table of round trips on one server, where roster state and the simulated result choose the
// outcome carried in the result URL.
TEST(SsoApi, OutcomesFollowTheRosterOrThePersonsChoice) {
  TestServer server(sso_settings());
  struct Case {
    std::string slug, result, email, expected;
  };
  // The cases share one server, so the two dave entries must stay in this order: the first leaves
  // the binding that the second relies on. Failures carry ok=0 and a reason; linked succeeds with
  // a reason instead of a ticket.
  const std::vector<Case> cases = {
      {"sso-demo", "success", "bob@sso-demo.example", "ok=0&reason=left"},
      {"sso-demo", "success", "carol@sso-demo.example", "ok=0&reason=not_provisioned"},
      {"sso-demo", "success", "zed@sso-demo.example", "ok=0&reason=not_found"},
      {"sso-demo", "success", "", "ok=0&reason=no_email"},
      {"nobody", "success", "a@b.example", "ok=0&reason=no_company"},
      {"sso-demo", "provider_error", "alice@sso-demo.example", "ok=0&reason=provider_error"},
      {"sso-demo", "linked", "alice@sso-demo.example", "ok=1&reason=linked"},
      // First sign-on of an unbound roster member binds it; the next one completes.
      {"sso-demo", "success", "dave@sso-demo.example", "ok=0&reason=no_binding"},
      {"sso-demo", "success", "dave@sso-demo.example", "ok=1&ticket="},
  };
  for (const auto &c : cases) {
    // The target has no path, so returnTo comes back as /.
    SsoRun run = sso(server, "feishu", "http://localhost:5173", c.slug, c.result, c.email);
    EXPECT_EQ(run.location.rfind("http://localhost:5173/sso/result?" + c.expected, 0), 0u)
        << c.email << " → " << run.location;
    EXPECT_EQ(query_value(run.location, "returnTo"), "/");
  }
}

// Return targets outside the accepted origins get a plain 400 with no Location header, so no
// redirect is issued for them.
TEST(SsoApi, RefusesForeignReturnTargetsAndEscapesThePage) {
  TestServer server(sso_settings());
  auto cli = server.client();
  // Each target differs from an accepted one in one respect: another host, https instead of http,
  // a host that has the accepted one as its prefix, a path starting with a second slash, a script
  // scheme, an empty value, or user info before the host.
  for (std::string target :
       {"http://evil.example", "https://127.0.0.1:4173", "http://127.0.0.1:4173.evil.example",
        "http://127.0.0.1:4173//evil.example", "javascript:alert(1)", "",
        "http://user@127.0.0.1:4173"}) {
    auto r = cli.Get(("/api/v1/auth/sso/feishu/authorize?slug=demo&returnTo=" +
                      httplib::detail::encode_query_param(target))
                         .c_str());
    EXPECT_EQ(r->status, 400) << target;
    EXPECT_TRUE(r->get_header_value("Location").empty());
  }
  // A provider the server does not know answers 404.
  EXPECT_EQ(
      cli.Get("/api/v1/auth/sso/github/authorize?returnTo=http%3A%2F%2F127.0.0.1%3A4173")->status,
      404);

  // A slug holding markup reaches the page only HTML-escaped, and the page's
  // Content-Security-Policy forbids all sources by default.
  auto page =
      cli.Get(("/api/v1/auth/sso/feishu/authorize?returnTo=http%3A%2F%2F127.0.0.1%3A4173&slug=" +
               httplib::detail::encode_query_param("<script>alert(\"x\")</script>"))
                  .c_str());
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;alert(&quot;x&quot;)"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"),
            std::string::npos);

  // A state can be used once: replaying the callback does not mint a second ticket.
  SsoRun run =
      sso(server, "feishu", "http://127.0.0.1:4173", "demo", "success", "admin@demo.example");
  ASSERT_EQ(query_value(run.location, "ok"), "1");
  // The callback URL that sso() recorded is sent again unchanged.
  auto replay = cli.Get(run.callback.c_str());
  EXPECT_EQ(replay->status, 400);
  EXPECT_TRUE(replay->get_header_value("Location").empty());
}

// First, a server with test hooks but no simulator refuses every step. Then, with the simulator
// on, consent needs the binding cookie of the same attempt, not just its state.
TEST(SsoApi, SimulatedProvidersNeedTheSettingAndTheBrowserThatStartedIt) {
  {
    TestServer off; // test hooks on, simulator off: still no way in
    auto cli = off.client();
    auto page = cli.Get(authorize_path("feishu", "http://127.0.0.1:4173", "demo").c_str());
    // The authorize page is a 404 without a form, and its body names the --sso-simulator switch.
    EXPECT_EQ(page->status, 404);
    EXPECT_TRUE(state_of(page->body).empty());
    EXPECT_NE(page->body.find("--sso-simulator"), std::string::npos);
    // A consent post with a well-shaped 48-character state and no cookie still gets 404
    // sso_unavailable, not a state error.
    auto consent = post_consent(
        off, "feishu",
        {{"state", std::string(48, 'a')}, {"result", "success"}, {"email", "admin@demo.example"}},
        "");
    EXPECT_EQ(consent->status, 404);
    EXPECT_EQ(json_of(consent)["code"], "sso_unavailable");
    EXPECT_EQ(cli.Get("/api/v1/auth/sso/feishu/callback?code=a&state=b")->status, 404);
  }

  TestServer server(sso_settings());
  auto cli = server.client();
  auto page = cli.Get(authorize_path("feishu", "http://127.0.0.1:4173", "demo").c_str());
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Simulated sign-in"), std::string::npos);
  const std::string state = state_of(page->body);
  const std::string cookie = binding_cookie(page);
  ASSERT_FALSE(state.empty());
  // The cookie value must not carry the state, so reading the state from the page is not enough to
  // consent.
  EXPECT_EQ(cookie.find(state), std::string::npos) << "the cookie must not repeat the state";
  const std::string set_cookie = page->get_header_value("Set-Cookie");
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos);

  // Another attempt's cookie, a wrong value, or none at all: the state alone does not consent.
  auto other = cli.Get(authorize_path("feishu", "http://127.0.0.1:4173", "demo").c_str());
  // The same form is sent on every attempt below, each naming the first page's state.
  const httplib::Params admin = {
      {"state", state}, {"result", "success"}, {"email", "admin@demo.example"}};
  // The cookie's name, used to build wrong values under the right name.
  const std::string name = cookie.substr(0, cookie.find('='));
  // No cookie, the other attempt's cookie, 48 zeros, and an empty value are each refused as
  // invalid_state with no redirect. None of them uses up the state, since the right cookie still
  // works afterwards.
  for (const std::string &wrong :
       {std::string(), binding_cookie(other), name + "=" + std::string(48, '0'), name + "="}) {
    auto refused = post_consent(server, "feishu", admin, wrong);
    EXPECT_EQ(refused->status, 400) << wrong;
    EXPECT_EQ(json_of(refused)["code"], "invalid_state") << wrong;
    EXPECT_TRUE(refused->get_header_value("Location").empty());
  }
  // The browser that opened the page gets through, and its cookie is cleared on the way.
  auto consent = post_consent(server, "feishu", admin, cookie);
  ASSERT_EQ(consent->status, 303);
  // Max-Age=0 in the consent answer removes the binding cookie.
  EXPECT_NE(consent->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // A code is bound to its own state: another attempt's state does not redeem it.
  std::string callback = consent->get_header_value("Location");
  // Swaps the callback's state for the other attempt's state and keeps the code.
  std::string foreign =
      std::regex_replace(callback, std::regex("state=[0-9a-f]+"), "state=" + state_of(other->body));
  auto mixed = cli.Get(foreign.c_str());
  // A mismatched code and state still end at the return target, with reason provider_error, rather
  // than as a 400.
  ASSERT_EQ(mixed->status, 302);
  EXPECT_EQ(query_value(mixed->get_header_value("Location"), "reason"), "provider_error");
}

// Byte strings that are not valid UTF-8, in slug, app, return target and email, are refused with
// 400 and no redirect.
TEST(SsoApi, InvalidUtf8IsRefusedWithAClearMessage) {
  TestServer server(sso_settings());
  auto cli = server.client();
  struct Case {
    std::string return_to, slug, app;
  };
  // Each case breaks UTF-8 in a different field while the other fields stay valid.
  for (const Case &c : std::vector<Case>{{"http://127.0.0.1:4173", "de\xffmo", "ads"},
                                         {"http://127.0.0.1:4173", "demo", "ads\xc3"},
                                         {"http://127.0.0.1:4173", "\xed\xa0\x80", "ads"},
                                         {"http://127.0.0.1:4173/\xc0\xaf", "demo", "ads"}}) {
    auto r = cli.Get(authorize_path("feishu", c.return_to, c.slug, c.app).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << c.slug << c.app << c.return_to;
    EXPECT_TRUE(r->get_header_value("Location").empty());
  }
  // A long slug is shortened without cutting a character in two.
  auto long_slug =
      cli.Get(authorize_path("feishu", "http://127.0.0.1:4173", std::string(199, 'a') + "\xc3\xa9")
                  .c_str());
  // The slug is 201 bytes and ends in one two-byte character. A cut that split that character
  // would leave invalid UTF-8, which is refused as above, so the 200 shows the cut kept it whole.
  EXPECT_EQ(long_slug->status, 200);

  auto page = cli.Get(authorize_path("feishu", "http://127.0.0.1:4173", "demo").c_str());
  // A consent that is valid except for one bad byte in the email names the email field and
  // mentions UTF-8 in its message.
  auto r = post_consent(
      server, "feishu",
      {{"state", state_of(page->body)}, {"result", "success"}, {"email", "admin\xff@demo.example"}},
      binding_cookie(page));
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json_of(r)["code"], "invalid_field");
  EXPECT_EQ(json_of(r)["field"], "email");
  EXPECT_NE(json_of(r)["message"].get<std::string>().find("UTF-8"), std::string::npos);
}

} // namespace
