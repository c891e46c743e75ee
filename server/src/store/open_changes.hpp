#pragma once
// SQL of the open changes (pending or unknown) of one kind of entity: what the lists show as
// `unconfirmedChange` and what bulk skips until it is checked.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct OpenChange {
  std::int64_t change_id = 0;
  std::string action;
  std::string state; // pending | unknown
  Json request = Json::object();
  std::string message;
  std::int64_t created_at = 0;
};

// By local entity id; `ids` empty: every entity of the kind in the company.
std::map<std::int64_t, OpenChange> open_changes(Connection &c, std::int64_t company_id,
                                                std::string_view entity_kind,
                                                const std::vector<std::int64_t> &ids);

} // namespace talvex::store
