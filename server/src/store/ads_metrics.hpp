#pragma once
// TEMPORARY local stand-in, not committed: replaced by main's version.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "core/json.hpp"
#include "store/database.hpp"
namespace talvex::store::metrics {
enum class Level { Account, Campaign, AdGroup, Keyword, Target, ProductAd };
struct Query {
  std::int64_t enterprise_id = 0;
  std::vector<std::int64_t> account_ids;
  std::vector<std::int64_t> campaign_ids;
  std::optional<std::string> campaign_type;
  std::string from, to;
  int window = 2;
  Level level = Level::Campaign;
  bool by_day = false;
};
struct Row {
  std::int64_t account_id = 0;
  std::int64_t id = 0;
  std::string day;
  std::int64_t impressions = 0, clicks = 0, spend = 0;
  std::optional<std::int64_t> sales, orders;
};
std::vector<Row> aggregate(Connection &c, const Query &q);
Json to_json(const Row &r);
}
