#pragma once
// SQL of change records: every change sent to the advertising platform, written as `pending`
// before the call and settled afterwards (succeeded / failed / unknown). A record still pending
// after a restart was cut off between the platform and the store: its outcome is unknown. While an
// entity has an open (pending or unknown) record, no further change to it is sent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct ChangeRecord {
  int64_t id = 0;
  int64_t company_id = 0;
  std::optional<int64_t> account_id;
  std::optional<int64_t> user_id;
  std::string entity_kind;
  std::string entity_id;
  std::string action;
  std::string source;
  std::string state; // pending | succeeded | failed | unknown
  std::optional<std::string> intent_kind;
  std::optional<std::string> intent_key;
  Json request = Json::object(); // what was sent to the platform
  Json before = nullptr;         // business fields before the change
  std::string message;
  int64_t created_at = 0;
};

// Inserts a pending record; returns its id.
int64_t open_change(Connection &c, const ChangeRecord &r);
// Settles an open record (state pending or unknown); false when it was settled meanwhile.
// `entity_id`, when not empty, names the entity a creation made.
bool settle_change(Connection &c, int64_t id, const std::string &state, const std::string &message,
                   int64_t now, const std::string &entity_id = "");
std::optional<ChangeRecord> find_change(Connection &c, int64_t company_id, int64_t id);
// The open record of an entity, if any.
std::optional<ChangeRecord> open_change_of(Connection &c, int64_t company_id,
                                           const std::string &entity_kind,
                                           const std::string &entity_id);
// After a restart: pending records become unknown; returns how many.
int mark_pending_changes_unknown(Connection &c, int64_t now);

} // namespace talvex::store
