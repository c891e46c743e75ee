#pragma once
// Whether an ad account belongs to an enterprise and may reach Amazon.
#include <cstdint>
#include <optional>

#include "store/database.hpp"

namespace talvex::store::ads {

struct AccountAccess {
  std::int64_t id = 0;
  bool usable = false; // connected and authorized
};
// Nothing when the account is not the enterprise's.
std::optional<AccountAccess> account_access(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id);

} // namespace talvex::store::ads
