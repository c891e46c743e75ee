// The Amazon authorization round trip of a seller shop, driven by this server and polled by the UI:
//
//   GET  /ads/auth/amazon?shopId=            → request {requestId, expiresAt, …} (awaiting_seller)
//   POST …/requests/{id}/seller-report       ← the seller program: launched | launch_failed
//   GET  /ads/auth/amazon/consent?state=     stand-in for Amazon's consent page (awaiting_consent)
//   POST /ads/auth/amazon/consent            its form: approve → 303 to the callback; decline
//   GET  /ads/auth/amazon/callback?code&state  → processing, exchange queued
//   job  authorization.exchange              → completed (accountId) | failed
//
// Amazon's grant stays on the server: answers carry neither tokens nor the consent mode.
#include <httplib.h>

#include <string>
#include <thread>

#include "api/account_audit.hpp"
#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_authorization.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"
#include "store/platform_copies.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
using http::Reply;
namespace authz = store::authz;

// Name of the scheduled job, and also the prefix of the per-request dedupe key built in the
// callback.
constexpr const char *kExchangeJob = "authorization.exchange";
constexpr std::int64_t kUnknownRecheckMs = 3000; // simulated time before Amazon's side is read
constexpr int kExchangeLatencyMs = 300;          // the token exchange's own round trip

const std::vector<std::string> kManage = {"ads:campaign:manage"};

// The platform counts as configured unless the amazonAdsUnconfigured fault flag is set, so the
// fault settings can switch the whole flow off.
bool platform_configured(const http::Services &s) {
  return !s.faults.flag("amazonAdsUnconfigured");
}

// A shop id that does not parse answers 404, the same as an unknown shop.
std::int64_t shop_param(const std::string &text) {
  const auto id = store::ads::parse_local_id(text);
  if (!id)
    throw ApiError(404, "not_found", "shop not found");
  return *id;
}

// The ids created below are base64url of 32 random bytes, and 32 bytes without padding come to 43
// characters. Anything of another length or alphabet is refused before the database is touched.
bool valid_request_id(const std::string &id) {
  if (id.size() != 43)
    return false;
  for (char ch : id)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_'))
      return false;
  return true;
}

// The request named by the path, within the caller's enterprise and shop.
authz::Request request_param(http::Ctx &c) {
  const std::string &id = c.param("requestId");
  if (!valid_request_id(id))
    throw ApiError(400, "invalid_request_id",
                   "the request id must be 43 characters of letters, digits, - and _");
  const std::int64_t shop = shop_param(c.param("shopId"));
  // The lookup runs in a write, not a read, and is given the current time. It is scoped to the
  // caller's organisation and shop, so a request of another enterprise answers 404.
  auto r = c.services.db.write([&](store::Connection &conn) {
    return authz::find_request(conn, c.auth().org_id, shop, id, store::now_ms());
  });
  if (!r)
    throw ApiError(404, "not_found", "authorization request not found");
  return *r;
}

// The state is base64url, so it needs no percent-encoding in the query.
std::string consent_url(const http::Services &s, const authz::Request &r) {
  return s.public_origin + "/api/v1/ads/auth/amazon/consent?state=" + r.consent_state;
}

// Escapes the five HTML-special characters, which makes text safe in both element content and
// quoted attributes; for example a"b<c becomes a&quot;b&lt;c.
std::string escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += ch;
    }
  }
  return out;
}

// Writes a complete page straight into the response and returns Reply::written so it is sent as
// is. The headers allow no scripts, no framing and no caching, and let forms post only to this
// origin. Only heading is escaped here, so callers must escape anything they put into body.
Reply page(http::Ctx &c, int status, const std::string &heading, const std::string &body) {
  c.res.status = status;
  c.res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                   "frame-ancestors 'none'");
  c.res.set_header("X-Frame-Options", "DENY");
  c.res.set_header("Cache-Control", "no-store");
  // same-origin, not no-referrer: under no-referrer a browser posts the form with `Origin: null`,
  // which the server refuses as a cross-site write; the state still never leaves this origin.
  c.res.set_header("Referrer-Policy", "same-origin");
  c.res.set_content(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Amazon Ads "
      "authorization</title><style>body{font-family:system-ui,sans-serif;background:#f3f3f3;"
      "padding:40px 16px}main{max-width:460px;margin:0 auto;background:#fff;border-radius:10px;"
      "padding:28px}dt{color:#666;font-size:13px}dd{margin:0 0 12px}button{padding:10px 18px;"
      "border:0;border-radius:6px;font-size:15px;margin-right:8px;cursor:pointer}"
      ".ok{background:#f90;color:#111}.no{background:#ddd}</style></head><body><main><p>Amazon "
      "Ads (simulated)</p><h1>" +
          escape(heading) + "</h1>" + body + "</main></body></html>",
      "text/html; charset=utf-8");
  return Reply::written();
}

// Answers 410 for any request that is no longer waiting, showing its status escaped.
Reply ended_page(http::Ctx &c, const std::string &status) {
  return page(c, 410, "This authorization request has ended",
              "<p>Status: <b>" + escape(status) +
                  "</b>. Start a new authorization from Talvex Ads.</p>");
}

void register_routes(http::Router &r, http::Services &s) {
  // The open routes need no access token; the one-time state in the query or form is their only
  // check.
  const http::RouteOptions manage{.scopes_any = kManage};
  const http::RouteOptions open{.auth = http::AuthMode::None};

  // Always answers 200, so the UI can tell an unconfigured platform apart from a failed call.
  r.get("/ads/auth/amazon/status", {.scopes_any = kManage}, [&s](http::Ctx &) -> Reply {
    if (platform_configured(s))
      return Json{{"configured", true}};
    return Json{{"configured", false},
                {"message", "Amazon Ads is not set up on the server yet; ask an administrator."}};
  });

  r.get("/ads/auth/amazon/shops", manage, [&s](http::Ctx &c) -> Reply {
    return s.db.read(
        [&](store::Connection &conn) { return authz::list_shops(conn, c.auth().org_id); });
  });

  r.get("/ads/auth/amazon", manage, [&s](http::Ctx &c) -> Reply {
    const auto shop_text = c.query("shopId");
    if (!shop_text || shop_text->empty())
      throw ApiError(400, "invalid_field", "shopId is required", {{"field", "shopId"}});
    const std::int64_t shop_id = shop_param(*shop_text);
    authz::Request req;
    // The request id and the consent state are independent random values. The id names the request
    // in API paths, and only the state opens the consent page, so knowing one does not reveal the
    // other.
    req.id = crypto::base64url_encode(crypto::random_bytes(32));
    req.consent_state = crypto::base64url_encode(crypto::random_bytes(32));
    req.enterprise_id = c.auth().org_id;
    req.user_id = c.auth().user_id;
    req.shop_id = shop_id;
    req.status = "awaiting_seller";
    const std::int64_t now = store::now_ms();
    // auth_request_ttl_s is in seconds; for example 600 gives expires_at = now + 600000 ms.
    req.expires_at = now + s.settings.auth_request_ttl_s * 1000;
    // All checks and the insert share one write, in this order: the shop exists, it has a seller
    // id, the platform is configured, then create_request. A false result from create_request
    // answers 409 authorization_processing.
    s.db.write([&](store::Connection &conn) {
      const auto shop = authz::find_shop(conn, req.enterprise_id, shop_id);
      if (!shop)
        throw ApiError(404, "not_found", "shop not found");
      if (shop->seller_id.empty())
        throw ApiError(409, "seller_id_missing",
                       "the shop has no seller id yet; complete it in the seller program first");
      if (!platform_configured(s))
        throw ApiError(409, "platform_unconfigured", "Amazon Ads is not set up on the server");
      if (!authz::create_request(conn, req, now))
        throw ApiError(409, "authorization_processing",
                       "Amazon already approved a request for this shop; wait for it to finish");
    });
    // The answer is built from the local object that was just stored, without reading it back.
    return authz::progress_json(req);
  });

  // Unlike the route below, this one also answers for ended requests, so the UI can poll to the
  // final state.
  r.get("/ads/auth/amazon/shops/{shopId}/requests/{requestId}/status", manage,
        [](http::Ctx &c) -> Reply { return authz::progress_json(request_param(c)); });

  r.get("/ads/auth/amazon/shops/{shopId}/requests/{requestId}", manage,
        [&s](http::Ctx &c) -> Reply {
          const authz::Request req = request_param(c);
          // Only a waiting request hands out the consent URL; a processing one has already been
          // approved.
          if (!authz::is_waiting(req.status))
            throw ApiError(409, "request_ended", "the authorization request has " +
                                                     std::string(req.status == "processing"
                                                                     ? "been approved already"
                                                                     : "ended"),
                           {{"status", req.status}});
          Json out = authz::progress_json(req);
          out["url"] = consent_url(s, req);
          return out;
        });

  // The seller program reports whether the shop's bound browser opened the consent page.
  r.post("/ads/auth/amazon/shops/{shopId}/requests/{requestId}/seller-report", manage,
         [&s](http::Ctx &c) -> Reply {
           // The outcome is checked before the request is loaded, so a bad body answers 400 even
           // for an unknown request.
           const std::string outcome = http::field::string(c.body(), "outcome", 32);
           if (outcome != "launched" && outcome != "launch_failed")
             throw ApiError(400, "invalid_field", "outcome must be launched or launch_failed",
                            {{"field", "outcome"}});
           authz::Request req = request_param(c);
           // Only the user who started the request may report on it; other managers of the
           // enterprise get 403.
           if (req.user_id != c.auth().user_id)
             throw ApiError(403, "forbidden", "only the user who started the request may report");
           const std::int64_t now = store::now_ms();
           // launched is accepted from awaiting_seller and from launch_failed, so a launch retried
           // after a failure moves on. launch_failed is accepted only from awaiting_seller, so it
           // never pulls a request back out of awaiting_consent.
           const bool moved = s.db.write([&](store::Connection &conn) {
             return outcome == "launched"
                        ? authz::transition(conn, req.id, {"awaiting_seller", "launch_failed"},
                                            "awaiting_consent", now)
                        : authz::transition(conn, req.id, {"awaiting_seller"}, "launch_failed",
                                            now);
           });
           // When nothing moved, for example on a repeated report or after the consent page was
           // opened first, the request is reloaded. A request still waiting answers with its
           // current state; any other status answers 409.
           if (!moved) {
             req = request_param(c);
             if (!authz::is_waiting(req.status))
               throw ApiError(409, "request_ended", "the authorization request has ended",
                              {{"status", req.status}});
           } else {
             // The status is set locally to match the transition that just succeeded, without a
             // second read.
             req.status = outcome == "launched" ? "awaiting_consent" : "launch_failed";
           }
           Json out = authz::progress_json(req);
           out["url"] = consent_url(s, req);
           return out;
         });

  // Stand-in for Amazon's consent page: whoever holds the link's one-time state may decide.
  r.get("/ads/auth/amazon/consent", open, [&s](http::Ctx &c) -> Reply {
    const std::string state = c.query("state").value_or("");
    // The state is capped at 64 characters before any database lookup; the states issued here are
    // 43.
    if (state.empty() || state.size() > 64)
      return page(c, 400, "Invalid authorization link", "<p>The link is incomplete.</p>");
    const std::int64_t now = store::now_ms();
    struct View {
      authz::Request req;
      authz::Shop shop;
      bool decided = false;
    };
    // Opening the link counts as the browser arriving. A request in awaiting_seller or
    // launch_failed moves to awaiting_consent in this same write, so the page works even without a
    // seller report. A missing shop shows empty fields.
    auto view = s.db.write([&](store::Connection &conn) -> std::optional<View> {
      auto req = authz::find_by_state(conn, state, now);
      if (!req)
        return std::nullopt;
      if (authz::transition(conn, req->id, {"awaiting_seller", "launch_failed"},
                            "awaiting_consent", now))
        req->status = "awaiting_consent";
      auto shop = authz::find_shop(conn, req->enterprise_id, req->shop_id);
      return View{*req, shop.value_or(authz::Shop{}), false};
    });
    if (!view)
      return page(c, 404, "Unknown authorization link", "<p>This link is not valid.</p>");
    if (!authz::is_waiting(view->req.status))
      return ended_page(c, view->req.status);
    // The state goes into hidden input values, so it is escaped for attribute context; the
    // decision, class and label are fixed literals.
    const std::string st = escape(state);
    // Each button is its own form, posting the state together with one decision.
    auto button = [&](const char *decision, const char *cls, const char *label) {
      return "<form method=\"post\" action=\"/api/v1/ads/auth/amazon/consent\" "
             "style=\"display:inline\"><input type=\"hidden\" name=\"state\" value=\"" +
             st + "\"><input type=\"hidden\" name=\"decision\" value=\"" + decision +
             "\"><button type=\"submit\" class=\"" + cls + "\">" + label + "</button></form>";
    };
    return page(c, 200, "Allow Talvex Ads to manage advertising?",
                "<dl><dt>Shop</dt><dd>" + escape(view->shop.shop_name) +
                    "</dd><dt>Seller</dt><dd>" + escape(view->shop.seller_id) +
                    "</dd><dt>Marketplace</dt><dd>" + escape(view->shop.marketplace) + " (" +
                    escape(view->shop.region) +
                    ")</dd><dt>Permissions</dt><dd>Read and manage campaigns, read reports and "
                    "profiles</dd></dl>" +
                    button("approve", "ok", "Approve") + button("decline", "no", "Decline"));
  });

  r.post("/ads/auth/amazon/consent", open, [&s](http::Ctx &c) -> Reply {
    auto form = [&](const char *name) {
      // httplib's params hold both query and urlencoded form fields; a missing field reads as
      // empty and fails the check below.
      return c.req.has_param(name) ? c.req.get_param_value(name) : std::string();
    };
    const std::string state = form("state"), decision = form("decision");
    if (state.empty() || state.size() > 64 || (decision != "approve" && decision != "decline"))
      return page(c, 400, "Invalid consent", "<p>The form is incomplete.</p>");
    const std::int64_t now = store::now_ms();
    // The code is made before the write, but only its SHA-256 is stored; the plain code appears
    // only in the redirect.
    const std::string code = crypto::random_hex(24);
    const bool decided = s.db.write([&](store::Connection &conn) {
      return decision == "approve" ? authz::issue_code(conn, state, crypto::sha256_hex(code), now)
                                   : authz::decline(conn, state, now);
    });
    // This branch means issue_code or decline refused. A request still in awaiting_consent is
    // shown as "decided already"; otherwise its real status is shown.
    if (!decided) {
      auto req = s.db.write(
          [&](store::Connection &conn) { return authz::find_by_state(conn, state, now); });
      if (!req)
        return page(c, 404, "Unknown authorization link", "<p>This link is not valid.</p>");
      return ended_page(c, req->status == "awaiting_consent" ? "decided already" : req->status);
    }
    if (decision == "decline")
      return page(c, 200, "Authorization declined",
                  "<p>Talvex Ads was not given access. You can close this page.</p>");
    // As Amazon does: back to the application's callback with a one-time code.
    c.res.set_redirect("/api/v1/ads/auth/amazon/callback?code=" + code + "&state=" + state, 303);
    return Reply::written();
  });

  r.get("/ads/auth/amazon/callback", open, [&s](http::Ctx &c) -> Reply {
    const std::string code = c.query("code").value_or(""), state = c.query("state").value_or("");
    if (code.empty() || state.empty() || code.size() > 64 || state.size() > 64)
      return page(c, 400, "Invalid callback", "<p>The answer from Amazon is incomplete.</p>");
    const std::int64_t now = store::now_ms();
    // Redeeming the code and queueing the exchange share one transaction, so a code is never used
    // up without an exchange queued. The code is matched by its hash, and the state is capped at
    // 64 like elsewhere.
    const bool accepted = s.db.write([&](store::Connection &conn) {
      if (!authz::redeem_code(conn, state, crypto::sha256_hex(code), now))
        return false;
      auto req = authz::find_by_state(conn, state, now);
      sim::enqueue_job(conn, {.kind = kExchangeJob,
                              .payload = {{"requestId", req->id}},
                              .due_at = s.clock.now_ms(),
                              .dedupe_key = std::string(kExchangeJob) + ":" + req->id});
      return true;
    });
    if (!accepted) {
      auto req = s.db.write(
          [&](store::Connection &conn) { return authz::find_by_state(conn, state, now); });
      return ended_page(c, req ? req->status : "unknown");
    }
    // The schedulers are woken only after the write has committed, so the queued job is already
    // visible to them.
    sim::wake_schedulers();
    return page(c, 200, "Authorization approved",
                "<p>Talvex Ads is connecting the account. You can close this page and return to "
                "the application.</p>");
  });
}

// Derived from the request id alone, so the exchange and any later recheck compute the same
// platform-copy key for one request.
std::string grant_ref_of(const authz::Request &r) { return crypto::sha256_hex("grant:" + r.id); }

// The transition applies only from processing, so a request that has already ended keeps its
// status; the job ends either way.
sim::JobResult fail_request(sim::JobContext &job, const authz::Request &req,
                            const std::string &message) {
  job.db.write([&](store::Connection &c) {
    authz::transition(c, req.id, {"processing"}, "failed", store::now_ms(), message);
  });
  return sim::JobResult::done(Json{{"status", "failed"}});
}

// Rereads the request inside the write and connects only one that is still processing. A second
// run after completion returns its current status instead of connecting again.
sim::JobResult complete_request(sim::JobContext &job, const authz::Request &req) {
  return job.db.write([&](store::Connection &c) -> sim::JobResult {
    const auto fresh = authz::find_by_id(c, req.id);
    if (!fresh || fresh->status != "processing")
      return sim::JobResult::done(Json{{"status", fresh ? fresh->status : "missing"}});
    const auto shop = authz::find_shop(c, req.enterprise_id, req.shop_id);
    if (!shop) {
      authz::transition(c, req.id, {"processing"}, "failed", store::now_ms(), "shop not found");
      return sim::JobResult::done();
    }
    const auto profiles = authz::amazon_profiles_for(c, *shop);
    // The shop's existing account is read before connect_account, so a re-authorization logs its
    // earlier state; on a first authorization before stays empty.
    const auto before_id = authz::account_of_shop(c, *fresh, *shop);
    const auto before =
        before_id ? store::ads::find_account(c, req.enterprise_id, *before_id) : std::nullopt;
    const auto done =
        authz::connect_account(c, *fresh, *shop, profiles, grant_ref_of(req), store::now_ms());
    // An empty result means no advertising profile matched the shop's marketplace; the request
    // fails in this same write.
    if (!done) {
      authz::transition(c, req.id, {"processing"}, "failed", store::now_ms(),
                        "Amazon offers no advertising profile for the shop's marketplace.");
      return sim::JobResult::done(Json{{"status", "failed"}});
    }
    // The audit is written in the same transaction as the connection. The action is reauthorize
    // when an existing account was reactivated.
    audit_account_connection(c, {.enterprise_id = req.enterprise_id,
                                 .account_id = done->account_id,
                                 .user_id = req.user_id,
                                 .action = done->reactivated ? "reauthorize" : "authorize",
                                 .before = before,
                                 .performed_at = job.clock.now_ms()});
    return sim::JobResult::done(
        Json{{"status", "completed"}, {"accountId", std::to_string(done->account_id)}});
  });
}

// Exchanges Amazon's one-time code for the grant. An answer that got lost is settled by reading
// Amazon's side later, never by exchanging again.
const sim::JobHandlerRegistrar exchange_job(kExchangeJob, [](sim::JobContext &job) {
  // A payload without requestId reads as empty, finds no request and ends the job.
  const std::string id = job.payload.value("requestId", "");
  const auto req = job.db.read([&](store::Connection &c) { return authz::find_by_id(c, id); });
  // Any status other than processing ends the job without work, so duplicate or late runs change
  // nothing.
  if (!req || req->status != "processing")
    return sim::JobResult::done();
  const std::string ref = grant_ref_of(*req);
  // After an unknown outcome, the stored grant copy is the only evidence. If it is present the
  // exchange took effect and the request completes; if it is absent the request fails, and no
  // second exchange is tried.
  if (req->exchange_unknown) {
    const bool granted = job.db.read([&](store::Connection &c) {
      return store::find_platform_copy(c, "grant", ref).has_value();
    });
    return granted ? complete_request(job, *req)
                   : fail_request(job, *req, "Amazon did not confirm the authorization; start it "
                                             "again.");
  }
  // Without linked fault settings, d keeps its default-constructed values.
  store::FaultDecision d;
  if (job.links.faults)
    d = job.links.faults->decide("authorization.exchange");
  // Blocks the job thread for the base round trip plus the injected latency; for example 300 + 200
  // = 500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(kExchangeLatencyMs + d.latency_ms));
  // When the decision is applied, the grant copy is stored before the outcome is looked at. An
  // Unknown outcome can therefore still be found granted at the recheck.
  if (d.applied) {
    job.db.write([&](store::Connection &c) {
      domain::PlatformEntity grant;
      grant.kind = "grant";
      grant.platform_id = ref;
      grant.data = {{"shopId", std::to_string(req->shop_id)}};
      grant.updated_at = store::now_ms();
      store::put_platform_copy(c, grant);
    });
  }
  // Confirmed completes the request and Rejected fails it. Unknown falls through to be marked and
  // rechecked.
  switch (d.outcome) {
  case store::PlatformOutcome::Confirmed:
    return complete_request(job, *req);
  case store::PlatformOutcome::Rejected:
    return fail_request(job, *req,
                        d.message.empty() ? "Amazon refused the authorization." : d.message);
  case store::PlatformOutcome::Unknown:
    break;
  }
  // The request is marked, so the next run takes the recheck branch above, 3000 simulated ms after
  // this run.
  job.db.write([&](store::Connection &c) { authz::mark_exchange_unknown(c, id, store::now_ms()); });
  return sim::JobResult::retry_at(job.now + kUnknownRecheckMs);
});

} // namespace

TALVEX_FAMILY(ads_authorization, .routes = register_routes);

} // namespace talvex::api
