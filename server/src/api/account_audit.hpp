#pragma once
// Operation-log entries of an ad account's connection: authorize, re-authorize and disconnect.
// Written in the transaction that changes the account, so the log and the account agree.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

#include "store/database.hpp"

namespace talvex::api {

struct AccountConnectionChange {
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::int64_t user_id = 0;
  std::string action;          // authorize | reauthorize | disconnect
  std::optional<Json> before;  // the account as GET /ads/accounts/{id} answered before
  std::int64_t performed_at = 0; // simulated ms, like every domain time
};

void audit_account_connection(store::Connection &c, const AccountConnectionChange &change);

} // namespace talvex::api
