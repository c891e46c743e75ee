/*
 * Records one operation-log entry for a connection change of an ad account, inside the caller's
 * transaction. It reloads the account first and writes nothing if the account is gone. The entry
 * holds the connection state before and after the change. The actor's name comes from the user
 * record when one exists, using the display name and falling back to the username.
 */
#include "api/account_audit.hpp"

#include "core/json.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"
#include "store/identity.hpp"

namespace talvex::api {

namespace {
// Only these two fields are compared in the log; a missing isActive reads as false and a missing
// authStatus as null.
Json connection_fields(const Json &account) {
  return Json{{"isActive", account.value("isActive", false)},
              {"authStatus", account.value("authStatus", Json(nullptr))}};
}
} // namespace

void audit_account_connection(store::Connection &c, const AccountConnectionChange &change) {
  const auto account = store::ads::find_account(c, change.enterprise_id, change.account_id);
  if (!account)
    return;
  store::AuditEntry e;
  e.company_id = change.enterprise_id;
  e.account_id = change.account_id;
  e.target_kind = "ad_account";
  e.entity_kind = "ad_account";
  e.entity_id = std::to_string(change.account_id);
  e.action = change.action;
  e.source = "manual";
  e.result = "succeeded";
  e.performed_at = change.performed_at;
  if (auto u = store::user_by_id(c, change.user_id)) {
    e.performed_by = u->display_name.empty() ? u->username : u->display_name;
    e.user_id = change.user_id;
  }
  if (change.before)
    e.before = connection_fields(*change.before);
  e.after = connection_fields(*account);
  store::insert_audit_entry(c, e);
}

} // namespace talvex::api
