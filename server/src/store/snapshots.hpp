#pragma once
// SQL of configuration snapshots and their restores (migration family "ads.snapshots").
// A snapshot keeps a campaign's synced configuration and its children's restorable fields as one
// JSON record; a restore keeps its items (what was asked, each item's outcome and open change)
// so that the history can show them and a reconciliation can read Amazon against them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::snapshots {

struct Snapshot {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> campaign_id;
  std::string kind = "campaign";
  std::string name;
  Json data = Json::object();
  std::optional<std::string> created_by, notes;
  std::int64_t created_at = 0;
};

std::int64_t insert(Connection &c, const Snapshot &s);
// Newest first.
std::vector<Snapshot> list(Connection &c, std::int64_t enterprise_id, std::int64_t account_id);
std::optional<Snapshot> find(Connection &c, std::int64_t enterprise_id, std::int64_t id);
bool any(Connection &c, std::int64_t enterprise_id);

struct Restore {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> snapshot_id;
  std::int64_t campaign_id = 0;
  std::optional<std::string> status; // absent in entries older than statuses
  Json items = Json::array();
  Json pushed_fields = Json::array(), local_only_fields = Json::array();
  std::optional<std::int64_t> user_id;
  std::string performed_by;
  std::int64_t performed_at = 0;
};

std::int64_t insert_restore(Connection &c, const Restore &r);
void update_restore(Connection &c, const Restore &r);
// Newest first, at most `limit`.
std::vector<Restore> list_restores(Connection &c, std::int64_t enterprise_id,
                                   std::int64_t account_id, int limit);
std::optional<Restore> find_restore(Connection &c, std::int64_t enterprise_id, std::int64_t id);

} // namespace talvex::store::snapshots
