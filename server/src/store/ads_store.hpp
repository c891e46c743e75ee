#pragma once
// Records of the advertising domain as the API answers them (camelCase JSON, ids as strings,
// amounts as numbers in the account currency), always within one enterprise.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "domain/platform_entity.hpp"
#include "store/database.hpp"

namespace talvex::store::ads {

// The version stamp after a change: the time, but always later than the previous stamp, so two
// changes in one millisecond still differ.
std::int64_t next_version(std::int64_t previous, std::int64_t now);
// The version as it travels (`updatedAt`).
std::string version_text(std::int64_t stamp);

// Hundredths of a currency unit as a JSON number (12.5 for 1250).
Json money(std::int64_t hundredths);
Json money(const std::optional<std::int64_t> &hundredths);

// A local id from a request ("123"); nothing when it is not one.
std::optional<std::int64_t> parse_local_id(std::string_view text);

// Usable: connected and authorized.
bool account_usable(bool is_active, const std::optional<std::string> &auth_status);

// Every ad account of the enterprise, in id order.
Json list_accounts(Connection &c, std::int64_t enterprise_id);
std::optional<Json> find_account(Connection &c, std::int64_t enterprise_id,
                                 std::int64_t account_id);

// Profiles of one account (nothing when the account is not the enterprise's), or of all its
// accounts.
std::optional<Json> list_profiles(Connection &c, std::int64_t enterprise_id,
                                  std::optional<std::int64_t> account_id);

// Store pages held for the enterprise, optionally of one profile and/or account.
Json list_store_pages(Connection &c, std::int64_t enterprise_id,
                      const std::optional<std::string> &profile_id,
                      std::optional<std::int64_t> account_id);
// Replaces what the server holds for an account's profile(s) with what Amazon listed.
int save_fetched_store_pages(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                             const std::vector<domain::PlatformEntity> &pages, std::int64_t now);

} // namespace talvex::store::ads
