/*
 * Reads and updates ads_keywords rows joined to their account, for bulk keyword changes. find and
 * find_many share kSelect and row_from, so both return the same Row shape, limited to one
 * enterprise. update writes only the fields it is given and then re-reads the row, so the caller
 * sees the stored version.
 */
#include "store/keyword_changes.hpp"

#include "core/json.hpp"
#include "store/ads_store.hpp"

namespace talvex::store::keyword_changes {

namespace {

constexpr const char *kSelect =
    "SELECT k.id, k.platform_id, k.enterprise_id, k.account_id, k.campaign_id, k.ad_group_id, "
    "k.keyword_text, k.match_type, k.bid, k.state, k.is_negative, k.updated_at, a.currency_code, "
    "a.is_active, a.auth_status FROM ads_keywords k JOIN ads_accounts a ON a.id = k.account_id ";

// Column positions must match the order of kSelect. account_usable combines the account's
// is_active flag with its auth_status.
Row row_from(Statement &s) {
  Row r;
  r.id = s.int64(0);
  r.platform_id = s.text(1);
  r.enterprise_id = s.int64(2);
  r.account_id = s.int64(3);
  r.campaign_id = s.int64(4);
  r.ad_group_id = s.opt_int64(5);
  r.text = s.text(6);
  r.match_type = s.text(7);
  r.bid = s.opt_int64(8);
  r.state = s.text(9);
  r.negative = s.int64(10) != 0;
  r.updated_at = s.int64(11);
  r.currency = s.text(12);
  r.account_usable = ads::account_usable(s.int64(13) != 0, s.opt_text(14));
  return r;
}

} // namespace

std::map<std::int64_t, Row> find_many(Connection &c, std::int64_t enterprise_id,
                                      const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, Row> out;
  // Returns early with an empty list, so no query runs.
  if (ids.empty())
    return out;
  Json a = Json::array();
  for (std::int64_t id : ids)
    a.push_back(id);
  // Ids that belong to another enterprise or do not exist are simply absent from the result. A
  // duplicate id gives a single entry.
  auto s = c.query(std::string(kSelect) +
                       "WHERE k.enterprise_id = ? AND k.id IN (SELECT value FROM json_each(?))",
                   enterprise_id, a.dump());
  while (s.step()) {
    Row r = row_from(s);
    out.emplace(r.id, std::move(r));
  }
  return out;
}

std::optional<Row> find(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string(kSelect) + "WHERE k.enterprise_id = ? AND k.id = ?", enterprise_id,
                   id);
  if (!s.step())
    return std::nullopt;
  return row_from(s);
}

Row update(Connection &c, const Row &r, std::optional<std::int64_t> bid,
           std::optional<std::string> state, std::int64_t now) {
  // A null bid or state keeps the stored value. The version is the greater of next_version's value
  // and the stored version plus one, so it always rises, even if another write has bumped the row
  // since `r` was read.
  c.exec("UPDATE ads_keywords SET bid = COALESCE(?2, bid), state = COALESCE(?3, state), "
         "updated_at = MAX(?4, updated_at + 1) WHERE id = ?1",
         r.id, bid, state, ads::next_version(r.updated_at, now));
  // The row is re-read through the same enterprise filter, so the returned Row carries the stored
  // version and account fields.
  return *find(c, r.enterprise_id, r.id);
}

} // namespace talvex::store::keyword_changes
