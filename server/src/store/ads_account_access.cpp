/*
 * Looks up an ad account by id within one enterprise and reports whether it may be used; an
 * account that is missing or belongs to another enterprise yields nothing.
 */
#include "store/ads_account_access.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::ads {

std::optional<AccountAccess> account_access(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id) {
  auto s = c.query("SELECT is_active, auth_status FROM ads_accounts WHERE id = ? AND "
                   "enterprise_id = ?",
                   account_id, enterprise_id);
  if (!s.step())
    return std::nullopt;
  // The usable flag comes from account_usable, given is_active and an auth_status that may be
  // NULL.
  return AccountAccess{account_id, account_usable(s.int64(0) != 0, s.opt_text(1))};
}

} // namespace talvex::store::ads
