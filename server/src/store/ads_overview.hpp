#pragma once
// What the cross-account overview needs besides the figures: the connected accounts and the
// names of the campaigns it lists.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace talvex::store::overview {

struct AccountHead {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> profile_id, currency, timezone;
  bool usable = false; // authorized: its facts keep arriving
};

// Every connected account of the enterprise in id order, those needing re-authorization
// included. An empty currency, time zone or profile reads as unknown.
std::vector<AccountHead> connected_accounts(Connection &c, std::int64_t enterprise_id);

// Names of the given campaigns of the enterprise.
std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t enterprise_id,
                                                   const std::vector<std::int64_t> &ids);

} // namespace talvex::store::overview
