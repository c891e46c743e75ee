/*
 * Maps rows of ads_platform_entities to domain::PlatformEntity and back. Every read selects
 * through kColumns and converts each row with copy_from. put_platform_copy writes one entity as an
 * upsert keyed by kind and platform id.
 */
#include "store/platform_copies.hpp"

namespace talvex::store {

namespace {

// Holds the whole SELECT … FROM prefix with a trailing space, so each query appends only its WHERE
// clause. copy_from reads these columns by position.
constexpr const char *kColumns =
    "SELECT kind, platform_id, account_id, data, version, updated_at FROM ads_platform_entities ";

domain::PlatformEntity copy_from(Statement &s) {
  domain::PlatformEntity e;
  e.kind = s.text(0);
  e.platform_id = s.text(1);
  e.account_id = s.int64(2);
  // Data that is not a JSON object becomes an empty object, so e.data is an object on every
  // returned entity.
  e.data = Json::parse(s.text(3), nullptr, false);
  if (!e.data.is_object())
    e.data = Json::object();
  e.version = s.int64(4);
  e.updated_at = s.int64(5);
  return e;
}

} // namespace

std::optional<domain::PlatformEntity> find_platform_copy(Connection &c, std::string_view kind,
                                                         std::string_view platform_id) {
  auto s = c.query(std::string(kColumns) + "WHERE kind = ? AND platform_id = ?", kind, platform_id);
  if (!s.step())
    return std::nullopt;
  return copy_from(s);
}

std::vector<domain::PlatformEntity>
find_platform_copies(Connection &c, const std::vector<std::pair<std::string, std::string>> &keys) {
  std::vector<domain::PlatformEntity> out;
  // Empty keys return at once, without running a query.
  if (keys.empty())
    return out;
  // Each pair becomes a two-element array, [[kind, id], ...], which json_each unpacks into (kind,
  // platform_id) rows. A pair given twice still matches its row once, since IN only tests
  // membership.
  Json pairs = Json::array();
  for (const auto &[kind, id] : keys)
    pairs.push_back(Json::array({kind, id}));
  // One primary-key lookup per distinct pair.
  auto s = c.query(std::string(kColumns) +
                       "WHERE (kind, platform_id) IN (SELECT json_extract(value, '$[0]'), "
                       "json_extract(value, '$[1]') FROM json_each(?))",
                   pairs.dump());
  while (s.step())
    out.push_back(copy_from(s));
  return out;
}

std::vector<domain::PlatformEntity> list_platform_copies(Connection &c, std::string_view kind,
                                                         std::int64_t account_id) {
  std::vector<domain::PlatformEntity> out;
  auto s = c.query(std::string(kColumns) + "WHERE account_id = ? AND kind = ? ORDER BY platform_id",
                   account_id, kind);
  while (s.step())
    out.push_back(copy_from(s));
  return out;
}

void put_platform_copy(Connection &c, const domain::PlatformEntity &e) {
  // On a key clash, every other column is overwritten in place with e's values.
  c.exec("INSERT INTO ads_platform_entities (kind, platform_id, account_id, data, version, "
         "updated_at) VALUES (?, ?, ?, ?, ?, ?) "
         "ON CONFLICT (kind, platform_id) DO UPDATE SET account_id = excluded.account_id, "
         "data = excluded.data, version = excluded.version, updated_at = excluded.updated_at",
         e.kind, e.platform_id, e.account_id, e.data.dump(), e.version, e.updated_at);
}

} // namespace talvex::store
