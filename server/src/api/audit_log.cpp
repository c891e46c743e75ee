// GET /ads/audit-log: the operation log, read from the audit entries the change path writes
// (change/runner.hpp) and the rule family. Only the caller's organisation; newest first; `before`
// (an entry id) pages back.
#include <algorithm>

#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"
#include "store/database.hpp"

namespace talvex::api {
namespace {

// Used when the request gives no limit; a caller may ask for at most kMaxLimit entries per page.
constexpr int kDefaultLimit = 200;
constexpr int kMaxLimit = 1000;

// Returns nullopt for an absent or empty parameter, so "?source=" filters nothing. A value over
// 128 bytes is refused with 400 naming the field and never reaches the query.
std::optional<std::string> text_filter(http::Ctx &c, std::string_view key) {
  auto v = c.query(key);
  if (!v || v->empty())
    return std::nullopt;
  if (v->size() > 128)
    throw http::ApiError(400, "invalid_field", std::string(key) + " is too long",
                         {{"field", std::string(key)}});
  return v;
}

// Builds one AuditQuery from the query string and runs it in a read transaction. company_id is
// always taken from the signed-in organisation and never from the request.
http::Reply list_audit_log(http::Ctx &c) {
  store::AuditQuery q;
  q.company_id = c.auth().org_id;
  if (auto account = text_filter(c, "accountId")) {
    q.account_id = store::ads::parse_local_id(*account);
    if (!q.account_id)
      throw http::ApiError(400, "invalid_field", "accountId must be an account id",
                           {{"field", "accountId"}});
  }
  q.target_kind = text_filter(c, "targetKind");
  q.entity_kind = text_filter(c, "entityKind");
  q.entity_id = text_filter(c, "entityId");
  q.source = text_filter(c, "source");
  if (auto before = text_filter(c, "before")) {
    q.before_id = store::ads::parse_local_id(*before);
    if (!q.before_id)
      throw http::ApiError(400, "invalid_field", "before must be an entry id",
                           {{"field", "before"}});
  }
  q.limit = kDefaultLimit;
  if (auto limit = text_filter(c, "limit")) {
    // The four-character cap keeps std::stoi from overflowing. Any non-digit, such as a sign or a
    // space, or five or more characters gives 0 and so fails the range check. For example, "0500"
    // gives 500, "9999" gives 9999 and is refused, and "10000" gives 0 and is refused.
    const bool digits = limit->size() <= 4 && std::all_of(limit->begin(), limit->end(), ::isdigit);
    const int n = digits ? std::stoi(*limit) : 0;
    if (n < 1 || n > kMaxLimit)
      throw http::ApiError(400, "invalid_field",
                           "limit must be from 1 to " + std::to_string(kMaxLimit),
                           {{"field", "limit"}});
    q.limit = n;
  }
  return c.services.db.read(
      [&](store::Connection &conn) { return store::list_audit_entries(conn, q); });
}

void register_audit_log_routes(http::Router &r, http::Services &) {
  // A caller holding any one of these read or manage scopes, for campaigns, automation or bidding
  // rules, may read the log.
  r.get("/ads/audit-log", {.scopes_any = {"ads:campaign:read", "ads:campaign:manage", "ads:automation:read",
                        "ads:automation:manage", "ads:bidding-rule:read",
                        "ads:bidding-rule:manage"}},
        list_audit_log);
}

} // namespace

TALVEX_FAMILY(audit_log, .routes = register_audit_log_routes);

} // namespace talvex::api
