/*
 * Read-only queries that gather what a search-term harvest needs: the target campaign with its
 * account currency, the campaign of an ad group, the live keyword texts of one slot, and the
 * keyword creation requests still open. Each lookup that takes an enterprise id filters on it, so
 * an id of another enterprise yields nothing.
 */
#include "store/search_term_harvest.hpp"

namespace talvex::store::harvest {

std::optional<Destination> destination(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t campaign_id) {
  auto q = c.query("SELECT c.id, c.account_id, c.campaign_type, c.targeting_type, c.status, "
                   "a.currency_code FROM ads_campaigns c JOIN ads_accounts a ON a.id = c.account_id "
                   "WHERE c.id = ? AND c.enterprise_id = ?",
                   campaign_id, enterprise_id);
  // No row means the campaign is unknown or belongs to another enterprise, and both cases give
  // nullopt.
  if (!q.step())
    return std::nullopt;
  return Destination{q.int64(0), q.int64(1), q.text(2), q.text(3), q.text(4), q.text(5)};
}

std::optional<std::int64_t> campaign_of_ad_group(Connection &c, std::int64_t enterprise_id,
                                                 std::int64_t ad_group_id) {
  return c.scalar_int("SELECT campaign_id FROM ads_ad_groups WHERE id = ? AND enterprise_id = ?",
                      ad_group_id, enterprise_id);
}

std::vector<std::string> keyword_texts(Connection &c, const Slot &s) {
  // Using IS instead of = lets a null ad_group_id match campaign-level rows. The level follows
  // from whether ad_group_id is set, for example ad group 12 gives 'adGroup'. A NULL state also
  // fails the <> test and is left out.
  auto q = c.query("SELECT keyword_text FROM ads_keywords WHERE campaign_id = ? "
                   "AND ad_group_id IS ? AND level = ? AND match_type = ? AND is_negative = ? "
                   "AND lower(state) <> 'archived'",
                   s.campaign_id, s.ad_group_id, s.ad_group_id ? "adGroup" : "campaign",
                   s.match_type, s.negative);
  std::vector<std::string> out;
  while (q.step())
    out.push_back(q.text(0));
  return out;
}

std::vector<Json> open_keyword_requests(Connection &c, std::int64_t enterprise_id,
                                        std::int64_t campaign_id) {
  auto q = c.query("SELECT request FROM ads_creation_attempts WHERE enterprise_id = ? "
                   "AND resource = 'keyword' AND campaign_id = ? AND state IN ('pending', 'unknown')",
                   enterprise_id, campaign_id);
  std::vector<Json> out;
  while (q.step())
    out.push_back(Json::parse(q.text(0), nullptr, false));
  return out;
}

} // namespace talvex::store::harvest
