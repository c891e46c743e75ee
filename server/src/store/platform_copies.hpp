#pragma once
// SQL of Amazon's copy of each entity (table ads_platform_entities): rows ↔ domain records. Only
// the simulated platform (sim/platform.hpp) changes these rows, and seeding writes their first
// state; everything else reads them through the platform.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/platform_entity.hpp"
#include "store/database.hpp"

namespace talvex::store {

std::optional<domain::PlatformEntity> find_platform_copy(Connection &c, std::string_view kind,
                                                         std::string_view platform_id);
// The entities named by (kind, platform id) pairs, in one query, each once and in no particular
// order; pairs without an entity are absent.
std::vector<domain::PlatformEntity>
find_platform_copies(Connection &c, const std::vector<std::pair<std::string, std::string>> &keys);
// The account's entities of one kind, in platform id order.
std::vector<domain::PlatformEntity> list_platform_copies(Connection &c, std::string_view kind,
                                                         std::int64_t account_id);
// Inserts the entity, or replaces the one with its kind and platform id.
void put_platform_copy(Connection &c, const domain::PlatformEntity &e);

} // namespace talvex::store
