/*
 * Collects the pending or unknown change records of one entity kind in a company, keyed by local
 * entity id and optionally limited to the given ids.
 */
#include "store/open_changes.hpp"

#include "store/ads_store.hpp"

namespace talvex::store {

std::map<std::int64_t, OpenChange> open_changes(Connection &c, std::int64_t company_id,
                                                std::string_view entity_kind,
                                                const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, OpenChange> out;
  std::optional<std::string> wanted;
  // The ids become a JSON array of strings that json_each unpacks for comparison with entity_id.
  // No ids leaves ?3 NULL, which drops that filter.
  if (!ids.empty()) {
    Json a = Json::array();
    for (std::int64_t id : ids)
      a.push_back(std::to_string(id));
    wanted = a.dump();
  }
  auto s = c.query("SELECT id, entity_id, action, state, request, message, created_at "
                   "FROM change_records WHERE company_id = ?1 AND entity_kind = ?2 "
                   "AND state IN ('pending', 'unknown') "
                   "AND (?3 IS NULL OR entity_id IN (SELECT value FROM json_each(?3)))",
                   company_id, entity_kind, wanted);
  while (s.step()) {
    // Rows whose entity_id does not parse to a local id are skipped.
    const auto id = ads::parse_local_id(s.text(1));
    if (!id)
      continue;
    OpenChange o;
    o.change_id = s.int64(0);
    o.action = s.text(2);
    o.state = s.text(3);
    o.request = Json::parse(s.text(4), nullptr, false);
    o.message = s.opt_text(5).value_or("");
    o.created_at = s.int64(6);
    out[*id] = std::move(o);
  }
  return out;
}

} // namespace talvex::store
