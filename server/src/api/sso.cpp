// Single sign-on with simulated identity providers (feishu, dingtalk, wecom). The round trip is
// the one a real provider makes, with the provider's part played by a small consent page:
//
//   UI → GET  /auth/sso/{p}/authorize?returnTo&slug&app   consent page (state kept server-side)
//      → POST /auth/sso/{p}/consent                       the person's choice → provider code
//      → GET  /auth/sso/{p}/callback?code&state           outcome → one-time ticket
//      → 302  <returnTo origin>/sso/result?ok&reason&ticket&email&returnTo
//         or  talvex-ads://sso/result?...                 when the program itself is the target
//   UI → POST /auth/sso/exchange {ticket}                 tokens
//
// `returnTo` must be one of the allowed UI origins (optionally with a path) or a "talvex-ads:"
// link: anything else is refused, so the server never redirects to a stranger.
//
// The simulated providers let anyone sign on as any roster e-mail, so they exist only when the
// server runs with --sso-simulator. The consent step is bound to the browser that opened the
// page: authorize sets a cookie holding a one-time value whose digest the state keeps, and
// consent requires it, so a state copied out of a page is not enough to consent.
#include <httplib.h>

#include <array>

#include "core/crypto.hpp"
#include "core/utf8.hpp"
#include "http/cookies.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// The state lives 10 minutes, which is also the binding cookie's lifetime. A code has 1 minute
// from consent to callback, and a sign-on ticket has 5 minutes before exchange.
constexpr int64_t kStateTtlMs = 10 * 60 * 1000;
constexpr int64_t kCodeTtlMs = 60 * 1000;
constexpr int64_t kTicketTtlMs = 5 * 60 * 1000;
// Scopes the binding cookie to the SSO endpoints, which include consent, so other API paths never
// receive it.
constexpr const char *kCookiePath = "/api/v1/auth/sso";

// id is matched against the {provider} path segment, name is the page title and heading, and color
// paints the top bar and the submit button.
struct Provider {
  const char *id;
  const char *name;
  const char *color;
};
constexpr std::array<Provider, 3> kProviders = {{
    {"feishu", "飞书 Feishu / Lark", "#00D6B9"},
    {"dingtalk", "钉钉 DingTalk", "#1677FF"},
    {"wecom", "企业微信 WeCom", "#07C160"},
}};

// Exact match on the id; any other path value yields null, which authorize shows as a 404 page and
// consent as a 404 error.
const Provider *provider(const std::string &id) {
  for (const auto &p : kProviders)
    if (id == p.id)
      return &p;
  return nullptr;
}

// Result codes the consent page offers besides success.
constexpr std::array<const char *, 10> kReasons = {
    "not_found",  "not_provisioned", "left",   "enterprise_disabled", "no_company", "no_email",
    "no_binding", "provider_error",  "linked", "link_failed"};

// "unknown" is accepted besides the ten listed reasons even though the page does not offer it;
// callback also reports "unknown" when an outcome carries no reason.
bool known_reason(const std::string &r) {
  if (r == "unknown")
    return true;
  for (const char *k : kReasons)
    if (r == k)
      return true;
  return false;
}

// Escapes the five HTML-special characters, so text can be placed in element content and in
// attributes quoted with either kind of quote. Every other byte, UTF-8 included, passes unchanged.
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += ch;
    }
  }
  return out;
}

// Percent-encodes every byte except letters, digits and "-_.~", so a space becomes %20 and "a@b"
// becomes "a%40b"; a multi-byte character becomes one %XX per byte.
std::string url_encode(std::string_view s) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

// The policy loads nothing but inline styles and forbids framing. no-store keeps consent and error
// pages out of caches.
void html_page(Ctx &c, int status, const std::string &title, const std::string &body_html) {
  c.res.status = status;
  c.res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  c.res.set_header("X-Frame-Options", "DENY");
  c.res.set_header("Cache-Control", "no-store");
  // same-origin, not no-referrer: the consent form's POST must carry the page's Origin.
  c.res.set_header("Referrer-Policy", "same-origin");
  c.res.set_content(
      "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
          html_escape(title) +
          "</title><style>"
          "body{font-family:system-ui,sans-serif;background:#f4f5f7;margin:0;padding:40px 16px}"
          ".card{max-width:420px;margin:0 auto;background:#fff;border-radius:12px;padding:28px;"
          "box-shadow:0 4px 24px rgba(0,0,0,.08)}h1{font-size:20px;margin:0 0 6px}"
          "p{color:#555;font-size:14px}label{display:block;font-size:13px;margin:14px 0 "
          "6px;color:#333}"
          "input,select{width:100%;box-sizing:border-box;padding:9px;border:1px solid "
          "#ccd;border-radius:8px;font-size:14px}"
          "button{margin-top:20px;width:100%;padding:11px;border:0;border-radius:8px;color:#fff;"
          "font-size:15px;cursor:pointer}"
          ".bar{height:4px;border-radius:2px;margin-bottom:18px}</style></head><body><main "
          "class=\"card\">" +
          body_html + "</main></body></html>",
      "text/html; charset=utf-8");
}

// For a deep link, origin stays empty and path stays "/", because parse_return_to returns as soon
// as it sees the talvex-ads scheme.
struct ReturnTarget {
  bool deep_link = false; // answer as a talvex-ads://sso/result link
  std::string origin;     // for page answers
  std::string path = "/"; // where the UI goes afterwards
};

// Checks returnTo against the allowed UI origins; nothing when it is not allowed.
std::optional<ReturnTarget> parse_return_to(const std::string &value,
                                            const std::vector<std::string> &allowed) {
  // Cheap checks come first: length, then any space, control byte, DEL or backslash, then UTF-8
  // validity, and only then the scheme.
  if (value.empty() || value.size() > 2048)
    return std::nullopt;
  for (unsigned char ch : value)
    if (ch < 0x21 || ch == 0x7f || ch == '\\')
      return std::nullopt;
  if (!utf8::valid(value))
    return std::nullopt;
  ReturnTarget t;
  if (value.rfind("talvex-ads:", 0) == 0) {
    t.deep_link = true;
    return t;
  }
  size_t scheme_end = value.find("://");
  if (scheme_end == std::string::npos)
    return std::nullopt;
  size_t path_start = value.find_first_of("/?#", scheme_end + 3);
  t.origin = value.substr(0, path_start);
  std::string rest = path_start == std::string::npos ? "" : value.substr(path_start);
  if (std::find(allowed.begin(), allowed.end(), t.origin) == allowed.end())
    return std::nullopt;
  // Origins containing "@" (userinfo before the host) are refused even when they appear in the
  // allowed list.
  if (t.origin.find('@') != std::string::npos)
    return std::nullopt;
  if (!rest.empty()) {
    // The rest must start with exactly one "/". So "//other" is refused, and so is a "?" or "#"
    // directly after the origin, because its first byte is not "/".
    if (rest[0] != '/' || rest.rfind("//", 0) == 0)
      return std::nullopt;
    t.path = rest;
  }
  return t;
}

// An unknown, inactive or SSO-less company answers enforced:false like any non-enforcing one.
// provider is filled only when enforcement holds and a provider is set.
Reply enforce_status(Ctx &c) {
  std::string company = c.query("company").value_or("");
  if (company.size() > 200)
    throw ApiError(400, "invalid_field", "company is too long");
  auto co = c.services.db.read(
      [&](store::Connection &conn) { return store::find_company(conn, company); });
  bool enforced = co && co->status == "active" && co->sso_enabled && co->sso_enforced;
  Json j = {{"enforced", enforced}, {"provider", nullptr}};
  if (enforced && !co->sso_provider.empty())
    j["provider"] = co->sso_provider;
  return j;
}

// The browser-binding cookie of one sign-on attempt; its name differs per attempt so that two
// attempts in one browser do not overwrite each other.
std::string binding_cookie(const std::string &state) { return "talvex_sso_" + state.substr(0, 16); }

bool simulator_on(const Ctx &c) { return c.services.settings.sso_simulator; }

// The JSON endpoints answer a disabled simulator with a 404 error, while authorize, which a
// browser opens directly, renders an HTML page instead.
void require_simulator(const Ctx &c) {
  if (!simulator_on(c))
    throw ApiError(404, "sso_unavailable",
                   "single sign-on is not available on this server (simulated providers are off)");
}

Reply authorize(Ctx &c) {
  const std::string provider_id = c.param("provider");
  const Provider *p = provider(provider_id);
  if (!simulator_on(c)) {
    html_page(c, 404, "SSO",
              "<h1>无法使用第三方登录</h1><p>Single sign-on is not available on this server: it "
              "runs without the simulated identity providers (--sso-simulator).</p>");
    return Reply::written();
  }
  if (!p) {
    html_page(c, 404, "SSO", "<h1>未知的登录方式</h1><p>Unknown identity provider.</p>");
    return Reply::written();
  }
  // The allowed return origins are the server's CORS origins, so only the UI origins the server
  // already accepts can receive a result.
  auto target = parse_return_to(c.query("returnTo").value_or(""), c.services.settings.cors_origins);
  if (!target) {
    html_page(c, 400, "SSO",
              "<h1>无法继续登录</h1><p>returnTo 不是允许的应用地址。</p>"
              "<p>The return address is not an allowed application origin.</p>");
    return Reply::written();
  }
  const std::string raw_slug = c.query("slug").value_or("");
  const std::string raw_app = c.query("app").value_or("ads");
  // Text that is not valid UTF-8 is refused rather than cut; valid text is shortened with
  // utf8::prefix to 200 for the slug and 64 for the app.
  if (!utf8::valid(raw_slug) || !utf8::valid(raw_app)) {
    html_page(c, 400, "SSO",
              "<h1>无法继续登录</h1><p>企业标识或应用名称不是有效的 UTF-8 文本。</p>"
              "<p>The company (slug) or application (app) is not valid UTF-8 text.</p>");
    return Reply::written();
  }
  const std::string slug = utf8::prefix(raw_slug, 200);
  const std::string app = utf8::prefix(raw_app, 64);

  // The state is the ticket's key and travels in the page. Only the digest of the browser value is
  // stored, while the raw value goes to the cookie alone.
  std::string state = crypto::random_hex(24);
  std::string browser_value = crypto::random_hex(24);
  c.services.db.write([&](store::Connection &conn) {
    int64_t now = store::now_ms();
    store::insert_ticket(conn, state, "sso_state", std::nullopt, std::nullopt,
                         {{"provider", provider_id},
                          {"slug", slug},
                          {"app", app},
                          {"deepLink", target->deep_link},
                          {"origin", target->origin},
                          {"path", target->path},
                          {"browser", crypto::sha256_hex(browser_value)}},
                         now, now + kStateTtlMs);
  });
  // The cookie is named from the state's first 16 characters and is HttpOnly and SameSite=Strict.
  // Max-Age is the state lifetime in seconds (600000 / 1000 = 600).
  c.res.set_header("Set-Cookie", binding_cookie(state) + "=" + browser_value + "; Path=" +
                                     kCookiePath + "; HttpOnly; SameSite=Strict; Max-Age=" +
                                     std::to_string(kStateTtlMs / 1000));

  // "success" comes first, followed by one option per reason whose value is the reason itself;
  // consent accepts exactly these values plus "unknown".
  std::string options = "<option value=\"success\">成功：提供方返回此邮箱 / success</option>";
  for (const char *r : kReasons)
    options += std::string("<option value=\"") + r + "\">" + r + "</option>";
  // Every value from the request or the provider table is escaped before it is inserted; only the
  // fixed color and markup are added raw.
  std::string body =
      "<div class=\"bar\" style=\"background:" + std::string(p->color) +
      "\"></div>"
      "<h1>" +
      html_escape(p->name) +
      "</h1>"
      "<p style=\"background:#fff4d6;border:1px solid #e8c35a;border-radius:8px;padding:8px 10px;"
      "color:#5a4500\"><b>模拟登录 / Simulated sign-in.</b> 这不是真实的身份提供方：本地测试服务器"
      "代替它，不核验任何真实账号。 This is not the real identity provider: the local test "
      "server stands in for it and checks no real account.</p>"
      "<p>模拟身份提供方 · 企业 <b>" +
      html_escape(slug.empty() ? "(未填写)" : slug) + "</b> 请求登录应用 <b>" + html_escape(app) +
      "</b>。</p>"
      "<form method=\"post\" action=\"/api/v1/auth/sso/" +
      html_escape(provider_id) +
      "/consent\">"
      "<input type=\"hidden\" name=\"state\" value=\"" +
      html_escape(state) +
      "\">"
      "<label for=\"email\">邮箱 / E-mail</label>"
      "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"off\" "
      "placeholder=\"name@company.example\">"
      "<label for=\"result\">结果 / Result</label><select id=\"result\" name=\"result\">" +
      options + "</select><button type=\"submit\" style=\"background:" + std::string(p->color) +
      "\">授权并返回 / Authorize</button></form>";
  html_page(c, 200, p->name, body);
  return Reply::written();
}

Reply consent(Ctx &c) {
  require_simulator(c);
  const std::string provider_id = c.param("provider");
  if (!provider(provider_id))
    throw ApiError(404, "not_found", "unknown identity provider");
  // A missing form field reads as "". An empty state is refused just below, while an empty e-mail
  // goes on and is judged by decide as no_email.
  auto form = [&](const char *name) {
    return c.req.has_param(name) ? c.req.get_param_value(name) : std::string();
  };
  std::string state = form("state"), result = form("result"), email = form("email");
  // An over-long state is refused before any cookie or database lookup.
  if (state.empty() || state.size() > 64)
    throw ApiError(400, "invalid_state", "missing or invalid state");
  if (result != "success" && !known_reason(result))
    throw ApiError(400, "invalid_field", "unknown result");
  if (email.size() > 320)
    throw ApiError(400, "invalid_field", "email is too long", {{"field", "email"}});
  if (!utf8::valid(email))
    throw ApiError(400, "invalid_field", "email is not valid UTF-8 text", {{"field", "email"}});
  // The cookie name is derived from the submitted state, so only the cookie that authorize set for
  // this same state can match.
  const std::string cookie = binding_cookie(state);
  const std::string browser_value = http::cookie_value(c.req, cookie);
  std::string code = crypto::random_hex(24);
  c.services.db.write([&](store::Connection &conn) {
    int64_t now = store::now_ms();
    // The state is only read here; callback is where it is consumed. A wrong provider, a missing
    // cookie and a digest mismatch all give the same answer.
    auto st = store::find_ticket(conn, state, "sso_state", now);
    // Only the browser that opened the consent page holds the value behind the state.
    if (!st || st->data.value("provider", "") != provider_id || browser_value.empty() ||
        !crypto::constant_time_equal(st->data.value("browser", ""),
                                     crypto::sha256_hex(browser_value)))
      throw ApiError(400, "invalid_state",
                     "the sign-on request expired, was used, or was started in another browser; "
                     "start again from the application");
    // The code keeps the digest of its state rather than the state itself; callback compares it
    // with the digest of the state it receives.
    store::insert_ticket(conn, code, "sso_code", std::nullopt, std::nullopt,
                         {{"provider", provider_id},
                          {"result", result},
                          {"email", email},
                          {"state", crypto::sha256_hex(state)}},
                         now, now + kCodeTtlMs);
  });
  // The binding cookie is overwritten as empty with Max-Age=0 on the same path, so the browser
  // drops it once consent succeeds.
  c.res.set_header("Set-Cookie", cookie + "=; Path=" + std::string(kCookiePath) +
                                     "; HttpOnly; SameSite=Strict; Max-Age=0");
  // A 303 makes the browser follow with a GET. The code is hex and goes in raw, while the state is
  // URL-encoded because it came from the form.
  c.res.set_redirect("/api/v1/auth/sso/" + provider_id + "/callback?code=" + code +
                         "&state=" + url_encode(state),
                     303);
  return Reply::written();
}

struct Outcome {
  bool ok = false;
  std::string reason;
  std::string ticket;
  std::string email;
};

// A non-success result is passed through as the reason, and "linked" counts as ok but gets no
// ticket. The checks then run in order: company with SSO on, company active, e-mail present, user
// found, user status, binding. So a success for a slug whose company has SSO off reports
// no_company even when the user exists.
Outcome decide(store::Connection &conn, const Json &state, const Json &code) {
  Outcome o;
  o.email = code.value("email", "");
  const std::string result = code.value("result", "");
  if (result != "success") {
    o.reason = result;
    o.ok = result == "linked";
    return o;
  }
  auto co = store::find_company(conn, state.value("slug", ""));
  if (!co || !co->sso_enabled) {
    o.reason = "no_company";
    return o;
  }
  if (co->status != "active") {
    o.reason = "enterprise_disabled";
    return o;
  }
  if (o.email.empty()) {
    o.reason = "no_email";
    return o;
  }
  auto user = store::user_by_email(conn, co->id, o.email);
  if (!user) {
    o.reason = "not_found";
    return o;
  }
  // Both "left" and "disabled" users report "left"; any other non-active status reports
  // not_provisioned.
  if (user->status == "left" || user->status == "disabled") {
    o.reason = "left";
    return o;
  }
  if (user->status != "active") {
    o.reason = "not_provisioned";
    return o;
  }
  if (!user->sso_bound) {
    // The e-mail matches the roster: the binding is made now and the next sign-on completes.
    store::set_sso_bound(conn, user->id, true);
    o.reason = "no_binding";
    return o;
  }
  // Only a full success issues a ticket. It is bound to the user and company ids and lives
  // kTicketTtlMs.
  o.ticket = crypto::random_hex(32);
  int64_t now = store::now_ms();
  store::insert_ticket(conn, o.ticket, "sso", user->id, user->company_id,
                       {{"email", user->email}, {"provider", state.value("provider", "")}}, now,
                       now + kTicketTtlMs);
  o.ok = true;
  return o;
}

Reply callback(Ctx &c) {
  require_simulator(c);
  const std::string provider_id = c.param("provider");
  std::string code = c.query("code").value_or(""), state = c.query("state").value_or("");
  // Over-long values are refused; empty ones pass and then fail the ticket lookups below.
  if (code.size() > 64 || state.size() > 64)
    throw ApiError(400, "invalid_state", "invalid code or state");
  std::optional<Json> state_data;
  Outcome o;
  c.services.db.write([&](store::Connection &conn) {
    int64_t now = store::now_ms();
    // Both tickets are consumed before any check, so a bad code still uses up the state (and a bad
    // state uses up the code); a retry then sees the expired page.
    auto st = store::consume_ticket(conn, state, "sso_state", now);
    auto cd = store::consume_ticket(conn, code, "sso_code", now);
    // Without a valid state for this provider there is no stored return target, so state_data
    // stays empty and an HTML page is shown instead of a redirect.
    if (!st || st->data.value("provider", "") != provider_id)
      return;
    state_data = st->data;
    // The code must come from consent to this very state.
    if (!cd || cd->data.value("provider", "") != provider_id ||
        cd->data.value("state", "") != crypto::sha256_hex(state)) {
      // The state is valid but the code is missing, expired, or from another state or provider:
      // the browser is sent back with reason provider_error.
      o.reason = "provider_error";
      return;
    }
    o = decide(conn, st->data, cd->data);
  });
  if (!state_data) {
    html_page(c, 400, "SSO",
              "<h1>登录请求已失效</h1><p>请回到应用重新发起第三方登录。</p>"
              "<p>The sign-on request expired or was already used; start again from the "
              "application.</p>");
    return Reply::written();
  }
  // A failure gives "ok=0&reason=…". A ticketed success replaces the query with "ok=1&ticket=…",
  // and "linked" gives "ok=1&reason=linked". The e-mail and the stored path are then appended.
  std::string query = "ok=" + std::string(o.ok ? "1" : "0") +
                      "&reason=" + url_encode(o.reason.empty() ? "unknown" : o.reason);
  if (o.ok && !o.ticket.empty())
    query = "ok=1&ticket=" + o.ticket;
  if (!o.email.empty())
    query += "&email=" + url_encode(o.email);
  query += "&returnTo=" + url_encode(state_data->value("path", "/"));
  // The target comes only from values saved at authorize time, never from this request's query.
  std::string location = state_data->value("deepLink", false)
                             ? "talvex-ads://sso/result?" + query
                             : state_data->value("origin", "") + "/sso/result?" + query;
  // The redirect carries the ticket in its URL, so it is marked no-store and sent with no
  // referrer.
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_header("Referrer-Policy", "no-referrer");
  c.res.set_redirect(location, 302);
  return Reply::written();
}

// The ticket is consumed and the user and company are checked again in one write; either may have
// been disabled during the ticket's five minutes.
Reply exchange(Ctx &c) {
  const Json &b = c.body();
  std::string ticket = http::field::string(b, "ticket", 128);
  http::field::opt_string(b, "productId", 64);
  // Refusals are recorded and thrown only after db.write returns, so the write's lambda returns
  // normally on every path, including the one where the ticket was just consumed.
  std::optional<ApiError> refusal;
  std::string email;
  std::string org;
  auto tokens = c.services.db.write([&](store::Connection &conn) -> http::IssuedTokens {
    auto t = store::consume_ticket(conn, ticket, "sso", store::now_ms());
    if (!t || !t->user_id) {
      refusal = ApiError(401, "invalid_ticket", "SSO 登录凭证无效或已使用，请重新登录");
      return {};
    }
    auto user = store::user_by_id(conn, *t->user_id);
    auto co = user ? store::company_by_id(conn, user->company_id) : std::nullopt;
    if (!user || user->status != "active" || !co || co->status != "active") {
      refusal = ApiError(401, "account_inactive", "账号已停用，无法登录");
      return {};
    }
    email = user->email;
    return c.services.tokens.start_session(conn, *user, "sso");
  });
  if (refusal)
    throw *refusal;
  // The session cookie reaches only /api/v1/auth paths, is HttpOnly and SameSite=Lax, and lasts as
  // long as the refresh lifetime in seconds.
  c.res.set_header("Set-Cookie", "talvex_sid=" + tokens.session_id +
                                     "; Path=/api/v1/auth; HttpOnly; SameSite=Lax; Max-Age=" +
                                     std::to_string(c.services.settings.refresh_ttl_s));
  Json j = tokens.to_json();
  j["email"] = email;
  j["enterprise_id"] = tokens.org_id;
  return j;
}

void register_sso_routes(http::Router &r, http::Services &) {
  // Every SSO route runs without authentication and takes a body of at most 16 KiB.
  const http::RouteOptions open{.auth = http::AuthMode::None, .max_body = 16 * 1024};
  r.get("/auth/sso/enforce-status", open, enforce_status);
  r.get("/auth/sso/{provider}/authorize", open, authorize);
  r.post("/auth/sso/{provider}/consent", open, consent);
  r.get("/auth/sso/{provider}/callback", open, callback);
  r.post("/auth/sso/exchange", open, exchange);
}

} // namespace

TALVEX_FAMILY(sso, .order = 1, .routes = register_sso_routes);

} // namespace talvex::api
