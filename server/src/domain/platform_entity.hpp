#pragma once
// Amazon's own copy of one entity, as the simulated platform holds it: what the platform changes,
// what sync and reconcile read, and what the store keeps in ads_platform_entities. `data` is a
// JSON object in the server's field names (see sim/platform.hpp for the members of each kind).
#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace talvex::domain {

struct PlatformEntity {
  std::string kind;        // "campaign", "adGroup", "keyword", …
  std::string platform_id; // Amazon's id
  std::int64_t account_id = 0;
  Json data = Json::object();
  std::int64_t version = 1; // Amazon's own counter: +1 per applied change
  std::int64_t updated_at = 0;
};

} // namespace talvex::domain
