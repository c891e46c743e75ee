#pragma once
// The ledger of guarded creations: one attempt per enterprise, user and request key, holding the
// request as sent, what became of it and the ids it was bound to. An attempt is unresolved while
// its outcome is pending or unknown; repeats, checks and reconciliations of its key read and
// settle it, and never create a second entity.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::ledger {

struct Attempt {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t user_id = 0;
  std::string resource; // "adGroup", "keyword", "productTarget", "productAd"
  std::string request_key;
  std::int64_t account_id = 0;
  std::string profile_id;
  std::int64_t campaign_id = 0;
  std::optional<std::int64_t> ad_group_id;
  Json request = Json::object(); // the creation request as received, flags aside
  std::string payload_hash;
  std::string state; // pending | created | rejected | unknown
  std::optional<std::int64_t> change_id;
  std::optional<std::int64_t> entity_id;
  std::optional<std::string> platform_id;
  std::string message;
  std::int64_t created_at = 0;
  bool resolved() const { return state == "created" || state == "rejected"; }
};

// Inserts a pending attempt; nothing when the key is taken (the existing attempt is then read
// with find()).
std::optional<std::int64_t> open(Connection &c, const Attempt &a);
std::optional<Attempt> find(Connection &c, std::int64_t enterprise_id, std::int64_t user_id,
                            const std::string &request_key);
void set_change(Connection &c, std::int64_t id, std::int64_t change_id);
void settle(Connection &c, std::int64_t id, const std::string &state, const std::string &message,
            std::optional<std::int64_t> entity_id, std::optional<std::string> platform_id,
            std::int64_t now);
// The change record the change path opened for an attempt (its intent key), if any.
std::optional<std::int64_t> change_of_intent(Connection &c, std::int64_t enterprise_id,
                                             const std::string &intent_kind,
                                             const std::string &intent_key);
// Whether any attempt is bound to that Amazon id of the resource.
bool platform_id_taken(Connection &c, const std::string &resource, const std::string &platform_id);

// The user's unresolved attempts of one resource, account and profile, newest first, below the
// `before` id; `audience` selects target attempts with or without an audience.
struct Page {
  std::vector<Attempt> items;
  std::optional<std::int64_t> next_before;
};
Page unresolved(Connection &c, std::int64_t enterprise_id, std::int64_t user_id,
                const std::string &resource, std::int64_t account_id,
                const std::optional<std::string> &profile_id, std::optional<bool> audience,
                std::optional<std::int64_t> before, int limit);

// At start-up: attempts left pending by a process that ended mid-way are unknown.
int mark_pending_unknown(Connection &c, std::int64_t now);

} // namespace talvex::store::ledger
