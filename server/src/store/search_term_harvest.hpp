#pragma once
// What harvesting a search term needs to know before it creates a keyword: the destination
// campaign, the keywords it already holds and the creations still open for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::harvest {

struct Destination {
  std::int64_t campaign_id = 0;
  std::int64_t account_id = 0;
  std::string campaign_type;  // sponsoredProducts …
  std::string targeting_type; // manual | auto
  std::string status;
  std::string currency;
};
// A campaign of the enterprise; nothing when it is another enterprise's or unknown.
std::optional<Destination> destination(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t campaign_id);
// The campaign of an ad group of the enterprise.
std::optional<std::int64_t> campaign_of_ad_group(Connection &c, std::int64_t enterprise_id,
                                                 std::int64_t ad_group_id);

// A keyword in a destination: ad-group level when `ad_group_id` is set, else campaign level.
struct Slot {
  std::int64_t campaign_id = 0;
  std::optional<std::int64_t> ad_group_id;
  std::string match_type; // stored form: exact, phrase, broad, exact_negative, phrase_negative
  bool negative = false;
};
// Texts of the slot's keywords that are not archived.
std::vector<std::string> keyword_texts(Connection &c, const Slot &s);
// Requests (as received) of keyword creations in the campaign whose outcome is still open,
// whoever sent them.
std::vector<Json> open_keyword_requests(Connection &c, std::int64_t enterprise_id,
                                        std::int64_t campaign_id);

} // namespace talvex::store::harvest
