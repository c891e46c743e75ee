#pragma once
// What this server records of the SB creative versions it created on Amazon (the versions and
// their moderation live in Amazon's copies: store/platform_copies.hpp).
#include <cstdint>
#include <string>

#include "store/database.hpp"

namespace talvex::store::sb {

struct CreatedVersion {
  std::int64_t enterprise_id, account_id;
  std::string ad_id, creative_type, platform_id, creative_id;
  std::int64_t creative_version;
};
// The local id of the record.
std::int64_t record_created(Connection &c, const CreatedVersion &v, std::int64_t now);

} // namespace talvex::store::sb
