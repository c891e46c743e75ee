#pragma once
// Reads of the stores and brands browser and the account rows' report status: brands, brand
// logos, the Store page behind an address, and the newest report tasks of an account.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::ads {

Json list_brands(Connection &c, std::int64_t enterprise_id,
                 const std::optional<std::string> &profile_id,
                 std::optional<std::int64_t> account_id);
// The brand's LOGO assets with every field.
Json brand_logos(Connection &c, std::int64_t enterprise_id, const std::string &brand_entity_id,
                 std::optional<std::int64_t> account_id);
// The held Store page whose address is `url` (a trailing slash aside): {asins, storePageId}.
std::optional<Json> store_page_by_url(Connection &c, std::int64_t enterprise_id,
                                      const std::string &url,
                                      std::optional<std::int64_t> account_id);

} // namespace talvex::store::ads
