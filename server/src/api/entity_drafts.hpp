#pragma once
// Creation requests of campaign children checked and turned into what the server stores and what
// Amazon is sent. Every refusal is a 4xx before anything is recorded or sent.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/ads_entities.hpp"
#include "store/database.hpp"

namespace talvex::api::entities {

using store::entities::Kind;

struct Draft {
  store::entities::Parent parent;
  Json fields;   // the local record's members (money in hundredths)
  Json amazon;   // Amazon's data of the new entity
  Json identity; // the members of `amazon` that identify it (matching after an unknown outcome)
};

// Checks a creation request of the caller's enterprise (flags already removed).
Draft draft_from(store::Connection &c, Kind kind, std::int64_t enterprise_id, const Json &request);

// A bid or budget: a JSON number above 0 with at most two decimals, at most 1,000,000; in
// hundredths. 422 `invalid_bid` otherwise.
std::int64_t money_field(const Json &value, const char *field);
// "exact", "Negative_Exact", "exactNegative" … → the stored form; nothing when unknown.
std::optional<std::string> normalize_match_type(std::string text);
// A keyword text trimmed and with runs of blanks folded; 422 when empty, too long or with
// control characters.
std::string keyword_text(const Json &value);

// The category rule: every category has a `categoryId` of 1–20 digits not starting with 0, an
// optional `brandId` of that form, price and rating bounds of 1–7 digits with at most two
// decimals (prices above 0, ratings at most 5, lower strictly below upper), and the list with the
// extra targets holds at most 100. The reason when it fails.
std::optional<std::string> category_problem(const Json &categories, int extra_targets = 0);
// The audience rule (1–100 entries of `audience`, `views` or `purchases`). The reason when it
// fails.
std::optional<std::string> audience_problem(const Json &audiences);

} // namespace talvex::api::entities
