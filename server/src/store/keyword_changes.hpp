#pragma once
// SQL of keywords as their bulk changes and checks read and write them: bid (hundredths of the
// account currency) and state, with `updated_at` as the version.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace talvex::store::keyword_changes {

struct Row {
  std::int64_t id = 0;
  std::string platform_id;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::int64_t campaign_id = 0;
  std::optional<std::int64_t> ad_group_id;
  std::string text;
  std::string match_type;
  std::optional<std::int64_t> bid;
  std::string state;
  bool negative = false;
  std::int64_t updated_at = 0;
  std::string currency;
  bool account_usable = true;
};

// The enterprise's keywords among `ids`.
std::map<std::int64_t, Row> find_many(Connection &c, std::int64_t enterprise_id,
                                      const std::vector<std::int64_t> &ids);
std::optional<Row> find(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// Sets what is given and a new version; returns the row as it is now.
Row update(Connection &c, const Row &r, std::optional<std::int64_t> bid,
           std::optional<std::string> state, std::int64_t now);

} // namespace talvex::store::keyword_changes
