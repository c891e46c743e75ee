// Endpoints for tests, present only when the server runs with --test-hooks: fault settings of
// the simulated platform, launcher tickets and notifications on demand.
#include "http/family.hpp"
#include "http/notifier.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"
#include "store/identity.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// Resolves the company and then the user inside it within one read. A missing company and a
// missing user both end in the same 404. The user's status is not checked here; callers that need
// it test it themselves.
store::UserRecord find_active_user(http::Services &s, const std::string &company,
                                   const std::string &username) {
  auto user = s.db.read([&](store::Connection &c) -> std::optional<store::UserRecord> {
    auto co = store::find_company(c, company);
    if (!co)
      return std::nullopt;
    return store::find_user(c, co->id, username);
  });
  if (!user)
    throw ApiError(404, "not_found", "no user " + username + " in company " + company);
  return *user;
}

Reply get_faults(Ctx &c) { return store::to_json(c.services.faults.get()); }

// Only std::invalid_argument from parsing becomes a 400; any other exception passes through.
Reply put_faults(Ctx &c) {
  try {
    c.services.faults.set(store::fault_settings_from_json(c.body()));
  } catch (const std::invalid_argument &e) {
    throw ApiError(400, "invalid_field", e.what());
  }
  // The reply reads the settings back after set, so it shows what was stored rather than echoing
  // the request.
  return store::to_json(c.services.faults.get());
}

Reply launcher_ticket(Ctx &c) {
  const Json &b = c.body();
  auto user = find_active_user(c.services, http::field::string(b, "company", 200),
                               http::field::string(b, "username", 200));
  // Any status other than exactly "active" is refused with 409, before a ticket is minted.
  if (user.status != "active")
    throw ApiError(409, "inactive", "the user is not active");
  // ttlSeconds is optional and limited to 1..3600. It is converted to milliseconds, so 90 becomes
  // 90000; when absent, kLauncherTicketTtlMs is used as it stands.
  auto ttl = http::field::opt_integer(b, "ttlSeconds", 1, 3600);
  std::string ticket = c.services.db.write([&](store::Connection &conn) {
    return store::mint_launcher_ticket(conn, user, ttl ? *ttl * 1000 : store::kLauncherTicketTtlMs);
  });
  return Reply::created({{"ticket", ticket}});
}

Reply create_notification(Ctx &c) {
  const Json &b = c.body();
  auto user = find_active_user(c.services, http::field::string(b, "company", 200),
                               http::field::string(b, "username", 200));
  // Unlike launcher_ticket, this does not check the user's status.
  http::NotificationInput n;
  n.title = http::field::string(b, "title", 500);
  // Defaults when a field is absent: body empty, category "ads", type "ads.message", severity
  // empty. Each string is capped at its own length.
  n.body = http::field::opt_string(b, "body", 10000).value_or("");
  n.category = http::field::opt_string(b, "category", 64).value_or("ads");
  n.type = http::field::opt_string(b, "type", 64).value_or("ads.message");
  n.severity = http::field::opt_string(b, "severity", 32).value_or("");
  // Absent or null data leaves n.data unset; an array, string or number is refused with a 400
  // naming the field.
  if (b.contains("data") && !b["data"].is_null()) {
    if (!b["data"].is_object())
      throw ApiError(400, "invalid_field", "data must be an object", {{"field", "data"}});
    n.data = b["data"];
  }
  return Reply::created(c.services.notifier.notify_user(user.company_id, user.id, n));
}

void register_test_hooks(http::Router &r, http::Services &s) {
  // With the test_hooks setting off, none of these paths are registered at all.
  if (!s.settings.test_hooks)
    return;
  // All four routes require no authentication.
  const http::RouteOptions open{.auth = http::AuthMode::None};
  r.get("/test-hooks/faults", open, get_faults);
  r.put("/test-hooks/faults", open, put_faults);
  r.post("/test-hooks/launcher-tickets", open, launcher_ticket);
  r.post("/test-hooks/notifications", open, create_notification);
}

} // namespace

TALVEX_FAMILY(test_hooks, .order = 1, .routes = register_test_hooks);

} // namespace talvex::api
