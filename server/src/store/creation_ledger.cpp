/*
 * Keeps one creation attempt per enterprise, user and request key, so a repeated request finds the
 * attempt already opened instead of adding another. open inserts an attempt as pending, set_change
 * ties it to a change record, and settle records the outcome and the ids it produced. unresolved
 * pages through attempts still pending or unknown. mark_pending_unknown turns leftover pending
 * attempts into unknown at start-up. All reads share one column list and one row mapper.
 */
#include "store/creation_ledger.hpp"

namespace talvex::store::ledger {
namespace {

// Besides the attempts table, this migration adds the expression column to product targets and
// platform_id indexes on the entity tables. The open index is partial over pending and unknown
// rows and leads with the columns unresolved filters on. The platform index serves
// platform_id_taken.
const MigrationRegistrar entities_migrations(
    "ads.entities",
    {
        {1, "creation ledger, target expressions, Amazon id lookups", R"sql(
CREATE TABLE ads_creation_attempts (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  user_id INTEGER NOT NULL,
  resource TEXT NOT NULL,
  request_key TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  profile_id TEXT NOT NULL,
  campaign_id INTEGER NOT NULL,
  ad_group_id INTEGER,
  request TEXT NOT NULL,
  payload_hash TEXT NOT NULL,
  has_audience INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL CHECK (state IN ('pending', 'created', 'rejected', 'unknown')),
  change_id INTEGER,
  entity_id INTEGER,
  platform_id TEXT,
  message TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, user_id, request_key)
);
CREATE INDEX ads_creation_attempts_open
  ON ads_creation_attempts(enterprise_id, user_id, resource, account_id, id)
  WHERE state IN ('pending', 'unknown');
CREATE INDEX ads_creation_attempts_platform ON ads_creation_attempts(resource, platform_id)
  WHERE platform_id IS NOT NULL;
ALTER TABLE ads_product_targets ADD COLUMN expression TEXT;
CREATE INDEX ads_keywords_platform ON ads_keywords(platform_id);
CREATE INDEX ads_product_targets_platform ON ads_product_targets(platform_id);
CREATE INDEX ads_ad_groups_platform ON ads_ad_groups(platform_id);
CREATE INDEX ads_product_ads_platform ON ads_product_ads(platform_id);
)sql"},
    });

constexpr const char *kColumns =
    "SELECT id, enterprise_id, user_id, resource, request_key, account_id, profile_id, "
    "campaign_id, ad_group_id, request, payload_hash, state, change_id, entity_id, platform_id, "
    "message, created_at FROM ads_creation_attempts ";

// Positions follow kColumns; has_audience and updated_at are not read back. An unparsable request
// becomes a discarded JSON value rather than an empty object.
Attempt attempt_of(const Statement &s) {
  Attempt a;
  a.id = s.int64(0);
  a.enterprise_id = s.int64(1);
  a.user_id = s.int64(2);
  a.resource = s.text(3);
  a.request_key = s.text(4);
  a.account_id = s.int64(5);
  a.profile_id = s.text(6);
  a.campaign_id = s.int64(7);
  a.ad_group_id = s.opt_int64(8);
  a.request = Json::parse(s.text(9), nullptr, false);
  a.payload_hash = s.text(10);
  a.state = s.text(11);
  a.change_id = s.opt_int64(12);
  a.entity_id = s.opt_int64(13);
  a.platform_id = s.opt_text(14);
  a.message = s.text(15);
  a.created_at = s.int64(16);
  return a;
}

} // namespace

// ON CONFLICT DO NOTHING means a reused key changes no row, so added is 0 and the result is empty.
// has_audience records whether the request has an "audience" member, and created_at fills both
// timestamps.
std::optional<std::int64_t> open(Connection &c, const Attempt &a) {
  const int added = c.exec(
      "INSERT INTO ads_creation_attempts (enterprise_id, user_id, resource, request_key, "
      "account_id, profile_id, campaign_id, ad_group_id, request, payload_hash, has_audience, "
      "state, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?) "
      "ON CONFLICT (enterprise_id, user_id, request_key) DO NOTHING",
      a.enterprise_id, a.user_id, a.resource, a.request_key, a.account_id, a.profile_id,
      a.campaign_id, a.ad_group_id, a.request.dump(), a.payload_hash,
      a.request.contains("audience"), a.created_at, a.created_at);
  if (added == 0)
    return std::nullopt;
  return c.last_insert_rowid();
}

std::optional<Attempt> find(Connection &c, std::int64_t enterprise_id, std::int64_t user_id,
                            const std::string &request_key) {
  Statement s = c.query(std::string(kColumns) +
                            "WHERE enterprise_id = ? AND user_id = ? AND request_key = ?",
                        enterprise_id, user_id, request_key);
  if (!s.step())
    return std::nullopt;
  return attempt_of(s);
}

void set_change(Connection &c, std::int64_t id, std::int64_t change_id) {
  c.exec("UPDATE ads_creation_attempts SET change_id = ? WHERE id = ?", change_id, id);
}

// Numbered parameters let the id be bound first. COALESCE keeps an entity or platform id already
// stored when the new one is empty, so settling to unknown does not erase ids recorded earlier.
void settle(Connection &c, std::int64_t id, const std::string &state, const std::string &message,
            std::optional<std::int64_t> entity_id, std::optional<std::string> platform_id,
            std::int64_t now) {
  c.exec("UPDATE ads_creation_attempts SET state = ?2, message = ?3, "
         "entity_id = COALESCE(?4, entity_id), platform_id = COALESCE(?5, platform_id), "
         "updated_at = ?6 WHERE id = ?1",
         id, state, message, entity_id, platform_id, now);
}

// When an intent key has several records, the newest by id wins.
std::optional<std::int64_t> change_of_intent(Connection &c, std::int64_t enterprise_id,
                                             const std::string &intent_kind,
                                             const std::string &intent_key) {
  return c.scalar_int("SELECT id FROM change_records WHERE company_id = ? AND intent_kind = ? "
                      "AND intent_key = ? ORDER BY id DESC LIMIT 1",
                      enterprise_id, intent_kind, intent_key);
}

// Matches attempts in any state, resolved or not.
bool platform_id_taken(Connection &c, const std::string &resource,
                       const std::string &platform_id) {
  return c
      .scalar_int("SELECT 1 FROM ads_creation_attempts WHERE resource = ? AND platform_id = ?",
                  resource, platform_id)
      .has_value();
}

// Each optional binds NULL when empty, which switches its filter off. One extra row is fetched to
// tell whether another page exists. Example: limit 2 and matches 9, 7, 5 give items 9 and 7 with
// next_before 7; passing before 7 next time returns 5.
Page unresolved(Connection &c, std::int64_t enterprise_id, std::int64_t user_id,
                const std::string &resource, std::int64_t account_id,
                const std::optional<std::string> &profile_id, std::optional<bool> audience,
                std::optional<std::int64_t> before, int limit) {
  std::optional<std::int64_t> with_audience;
  // Maps the flag to 1 or 0, the values stored in has_audience.
  if (audience)
    with_audience = *audience ? 1 : 0;
  Statement s = c.query(std::string(kColumns) + R"sql(
WHERE enterprise_id = ?1 AND user_id = ?2 AND resource = ?3 AND account_id = ?4
  AND state IN ('pending', 'unknown') AND (?5 IS NULL OR profile_id = ?5)
  AND (?6 IS NULL OR has_audience = ?6) AND (?7 IS NULL OR id < ?7)
ORDER BY id DESC LIMIT ?8)sql",
                        enterprise_id, user_id, resource, account_id, profile_id, with_audience,
                        before, limit + 1);
  Page p;
  while (s.step())
    p.items.push_back(attempt_of(s));
  if (static_cast<int>(p.items.size()) > limit) {
    p.items.pop_back();
    p.next_before = p.items.back().id;
  }
  return p;
}

// Returns how many attempts were moved from pending to unknown.
int mark_pending_unknown(Connection &c, std::int64_t now) {
  return c.exec("UPDATE ads_creation_attempts SET state = 'unknown', updated_at = ?, "
                "message = 'the server stopped before Amazon answered' WHERE state = 'pending'",
                now);
}

} // namespace talvex::store::ledger
