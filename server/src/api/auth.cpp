// Identity: password sign-in, refresh rotation, sign-out and the launcher handoff exchange.
// These answers are snake_case; their failure texts are shown to the user as they are.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>

#include "core/crypto.hpp"
#include "http/cookies.hpp"
#include "http/family.hpp"
#include "http/login_throttle.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"
#include "store/seed_identity.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// The single message for every credential failure, whether the company, the user or the password
// is wrong or the user is not active. The answer therefore does not tell which of them failed.
const char *const kLoginFailed = "登录失败，请检查公司名称、用户名和密码";


// Only the sign-out uses this cookie: it names the session, so a sign-out without a token (as
// the UI sends it) still ends the right session.
void set_session_cookie(Ctx &c, const http::IssuedTokens &t) {
  // Max-Age is the refresh_ttl_s setting in seconds. The path limits the cookie to the
  // /api/v1/auth routes, so the browser sends it only to these handlers.
  c.res.set_header("Set-Cookie", "talvex_sid=" + t.session_id +
                                     "; Path=/api/v1/auth; HttpOnly; SameSite=Lax; Max-Age=" +
                                     std::to_string(c.services.settings.refresh_ttl_s));
}

// Accepts exactly 32 hex digits. Logout ignores a cookie of any other shape instead of passing it
// to end_session.
bool is_hex_session(const std::string &s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isxdigit(ch); });
}

// The stored hash every failed lookup is checked against, so that an unknown company or user
// takes as long as a wrong password.
const std::string &dummy_hash(int iterations) {
  // call_once computes the hash once per process, using the first caller's iteration count. Later
  // calls get that same hash even if the setting differs.
  static std::once_flag once;
  static std::string hash;
  std::call_once(once, [&] { hash = crypto::hash_password("not a password", iterations); });
  return hash;
}

Reply headless_login(Ctx &c) {
  const Json &b = c.body();
  const std::string company = http::field::string(b, "companyName", 200);
  const std::string username = http::field::string(b, "username", 200);
  const std::string password = http::field::string(b, "password", 1024);
  // productId is only checked for type and length; its value is not used.
  http::field::opt_string(b, "productId", 64);
  if (company.empty() || username.empty() || password.empty())
    throw ApiError(400, "invalid_field", "请填写所有字段");

  // The newline separator keeps pairs apart that would otherwise join to the same text, e.g.
  // company "ab" with user "c" and company "a" with user "bc".
  std::string key = company + "\n" + username;
  std::transform(key.begin(), key.end(), key.begin(), ::tolower); // names match case-insensitively
  auto *throttle = &c.services.states.get<http::LoginThrottle>();
  const std::string &client = c.req.remote_addr;
  // A positive wait refuses the attempt before any database lookup or hashing is done. The wait is
  // counted per client address and name pair.
  if (auto wait = throttle->wait_before(client, key); wait.count() > 0) {
    c.res.set_header("Retry-After", std::to_string(wait.count()));
    const int64_t s = wait.count();
    throw ApiError(
        429, "too_many_attempts",
        "登录失败次数过多，请 " +
            (s < 60 ? std::to_string(s) + " 秒" : std::to_string((s + 59) / 60) + " 分钟") +
            "后再试",
        {{"retryAfter", s}});
  }

  auto &db = c.services.db;
  auto found = db.read(
      [&](store::Connection &conn)
          -> std::pair<std::optional<store::CompanyRecord>, std::optional<store::UserRecord>> {
        auto co = store::find_company(conn, company);
        if (!co)
          return {std::nullopt, std::nullopt};
        return {co, store::find_user(conn, co->id, username)};
      });
  const auto &co = found.first;
  const auto &user = found.second;
  // When there is no user or no stored hash, the dummy hash is verified instead. The PBKDF2 cost
  // is thus paid on every path.
  const std::string &stored = user && user->password_hash
                                  ? *user->password_hash
                                  : dummy_hash(c.services.settings.pbkdf2_iterations);
  // verify_password is called first so that it always runs. The user checks after it stop a match
  // against the dummy hash from counting as a success.
  const bool password_ok = crypto::verify_password(password, stored) && user && user->password_hash;
  if (!co || !user || !password_ok || user->status != "active") {
    throttle->failed(client, key);
    throw ApiError(401, "invalid_credentials", kLoginFailed);
  }
  // A correct password is recorded as a success before the company checks. A disabled company or
  // enforced SSO therefore answers 403 without adding to the throttle.
  throttle->succeeded(client, key);
  if (co->status != "active")
    throw ApiError(403, "enterprise_disabled", "企业账号已停用,请联系商务恢复");
  if (co->sso_enforced)
    throw ApiError(403, "sso_enforced", "该企业已启用强制 SSO 登录,请使用第三方账号登录");

  // A session is started, in a write transaction, only after every check has passed.
  auto tokens = db.write([&](store::Connection &conn) {
    return c.services.tokens.start_session(conn, *user, "password");
  });
  set_session_cookie(c, tokens);
  return tokens.to_json();
}

Reply refresh(Ctx &c) {
  // body_or_empty lets a request without a body reach the missing-token 401.
  const Json &b = c.body_or_empty();
  auto token = http::field::opt_string(b, "refreshToken", 512);
  auto org = http::field::opt_string(b, "organizationId", 64);
  if (!token || token->empty())
    throw ApiError(401, "invalid_refresh_token", "refresh token is missing");
  auto tokens = c.services.tokens.rotate(*token, org);
  set_session_cookie(c, tokens);
  return tokens.to_json();
}

// Finds the session in this order: the bearer auth, then a refreshToken in the optional body, then
// the talvex_sid cookie. The cookie is always cleared and the answer is always 204, even when no
// session is found.
Reply logout(Ctx &c) {
  std::string session;
  if (c.signed_in())
    session = c.auth().session_id;
  if (session.empty() && !c.req.body.empty()) {
    // The body is parsed directly here. A body that does not parse, or has no string refreshToken,
    // is skipped and the cookie is tried next.
    auto body = http::parse_json(c.req.body);
    if (body && body->is_object() && (*body)["refreshToken"].is_string())
      session = c.services.tokens.session_of_refresh((*body)["refreshToken"].get<std::string>())
                    .value_or("");
  }
  if (session.empty()) {
    std::string cookie = http::cookie_value(c.req, "talvex_sid");
    if (is_hex_session(cookie))
      session = cookie;
  }
  if (!session.empty())
    c.services.tokens.end_session(session, "signed out");
  c.res.set_header("Set-Cookie",
                   "talvex_sid=; Path=/api/v1/auth; HttpOnly; SameSite=Lax; Max-Age=0");
  return Reply::no_content();
}

Reply launcher_handoff(Ctx &c) {
  const Json &b = c.body();
  std::string ticket = http::field::string(b, "ticket", 64);
  http::field::opt_string(b, "productId", 64);
  // The pattern is static so it is compiled once. It checks the length and the alphabet together,
  // so 39 or 41 characters fail as well.
  static const std::regex hex40("^[0-9a-fA-F]{40}$");
  if (!std::regex_match(ticket, hex40))
    throw ApiError(400, "invalid_ticket", "ticket must be 40 hexadecimal characters");
  // Lowercased after the check, so a ticket sent in upper case and the same ticket in lower case
  // look up the same ticket.
  std::transform(ticket.begin(), ticket.end(), ticket.begin(), ::tolower);
  // Refusals are recorded inside the write and thrown only after db.write has returned. The lambda
  // itself never throws for an unknown ticket or an inactive account.
  std::optional<ApiError> refusal;
  auto tokens = c.services.db.write([&](store::Connection &conn) -> http::IssuedTokens {
    // An unknown, used or expired ticket, or one with no user, is answered with the same
    // invalid_ticket refusal.
    auto t = store::consume_ticket(conn, ticket, "launcher", store::now_ms());
    if (!t || !t->user_id) {
      refusal = ApiError(401, "invalid_ticket", "handoff ticket is unknown, used or expired");
      return {};
    }
    auto user = store::user_by_id(conn, *t->user_id);
    auto co = user ? store::company_by_id(conn, user->company_id) : std::nullopt;
    if (!user || user->status != "active" || !co || co->status != "active") {
      refusal = ApiError(401, "account_inactive", "the account is no longer active");
      return {};
    }
    return c.services.tokens.start_session(conn, *user, "launcher");
  });
  if (refusal)
    throw *refusal;
  set_session_cookie(c, tokens);
  return tokens.to_json();
}

void register_auth_routes(http::Router &r, http::Services &) {
  // Sign-in, refresh and handoff need no token. Logout takes one optionally, so a signed-in
  // caller's own session is used first. Every body is capped at 16 KiB.
  const http::RouteOptions open{.auth = http::AuthMode::None, .max_body = 16 * 1024};
  r.post("/auth/headless-login", open, headless_login);
  r.post("/auth/refresh", open, refresh);
  r.post("/auth/logout", {.auth = http::AuthMode::Optional, .max_body = 16 * 1024}, logout);
  r.post("/auth/launcher-handoff", open, launcher_handoff);
}

void seed_identity(http::Services &s, const std::string &) {
  store::seed_demo_identity(s.db, s.settings.demo_password, s.settings.pbkdf2_iterations);
}

// The login throttle lives as long as the server.
http::FamilyState start_identity(http::Services &s) {
  // prune_expired runs once, in a write, when the family starts, before the throttle state is
  // made.
  s.db.write([](store::Connection &c) { store::prune_expired(c, store::now_ms()); });
  return http::make_state<http::LoginThrottle>();
}

} // namespace

// Seed "identity" creates only the demo companies and users (fast; API tests use it).
TALVEX_FAMILY(identity, .order = 0, .routes = register_auth_routes, .seed = seed_identity,
              .seeds = {"identity"}, .start = start_identity);

} // namespace talvex::api
