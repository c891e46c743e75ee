#pragma once
// Amazon authorization requests of seller shops, and the account they connect.
//
// Every status change is one conditional UPDATE (`WHERE status IN (...)`), so a double approve
// or an approve racing expiry moves a request exactly once; the caller learns from the returned
// flag whether it won.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "domain/platform_entity.hpp"
#include "store/database.hpp"

namespace talvex::store::authz {

struct Shop {
  std::int64_t id = 0;
  std::string shop_name, seller_id, marketplace, region;
  std::optional<std::string> browser_profile_id;
};
std::optional<Shop> find_shop(Connection &c, std::int64_t enterprise_id, std::int64_t shop_id);
Json list_shops(Connection &c, std::int64_t enterprise_id);

struct Request {
  std::string id;
  std::int64_t enterprise_id = 0, shop_id = 0, user_id = 0;
  std::string status;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> message;
  std::string consent_state;
  bool exchange_unknown = false;
};
// Progress as the UI polls it: requestId, shopId, status, expiresAt, accountId?, message?.
Json progress_json(const Request &r);

bool is_waiting(const std::string &status); // awaiting_seller, awaiting_consent, launch_failed
bool is_terminal(const std::string &status);

// Ends the shop's waiting requests as failed and inserts the new one; false (nothing written)
// while one of the shop's requests is processing.
bool create_request(Connection &c, const Request &r, std::int64_t now);
// Also turns a waiting request past its expiry into `expired` (one conditional UPDATE).
std::optional<Request> find_request(Connection &c, std::int64_t enterprise_id,
                                    std::int64_t shop_id, const std::string &id, std::int64_t now);
std::optional<Request> find_by_state(Connection &c, const std::string &state, std::int64_t now);
std::optional<Request> find_by_id(Connection &c, const std::string &id);

// Moves a request from one of `from` to `to` unless a waiting one has expired; true when it moved.
bool transition(Connection &c, const std::string &id, std::initializer_list<const char *> from,
                const std::string &to, std::int64_t now,
                const std::optional<std::string> &message = std::nullopt);
// The consent page's form decides once per request: approving stores the hash of the one-time
// code Amazon hands to the callback; redeeming it there makes the request processing.
bool issue_code(Connection &c, const std::string &state, const std::string &code_hash,
                std::int64_t now);
bool redeem_code(Connection &c, const std::string &state, const std::string &code_hash,
                 std::int64_t now);
bool decline(Connection &c, const std::string &state, std::int64_t now);
void mark_exchange_unknown(Connection &c, const std::string &id, std::int64_t now);

// Amazon's advertising profiles the grant of a shop reaches: those already tied to the shop's
// account on Amazon's side, or not yet tied to any (account 0), of the shop's seller.
std::vector<domain::PlatformEntity> amazon_profiles_for(Connection &c, const Shop &shop);

struct Connected {
  std::int64_t account_id = 0;
  bool reactivated = false;
};
// The account an authorization of the shop connects (its own marketplace), if it exists yet.
std::optional<std::int64_t> account_of_shop(Connection &c, const Request &r, const Shop &shop);
// One transaction's work: create or reactivate the shop's account for its own marketplace with
// Amazon's profiles, and complete the request. Nothing when the request is no longer processing.
std::optional<Connected> connect_account(Connection &c, const Request &r, const Shop &shop,
                                         const std::vector<domain::PlatformEntity> &profiles,
                                         const std::string &grant_ref, std::int64_t now);

// Makes the account inactive and drops its grant; false when it already was.
bool disconnect_account(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                        std::int64_t now);
// Inserts or updates held profiles from Amazon's; answers how many were added or changed.
int upsert_profiles(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                    const std::vector<domain::PlatformEntity> &profiles, std::int64_t now);
std::optional<Json> find_profile(Connection &c, std::int64_t enterprise_id, const std::string &id);

} // namespace talvex::store::authz
