/*
 * Stores an enterprise's warning settings, namely per-type thresholds and reminder rules. It also
 * answers the lookups needed to evaluate and list them: active accounts, shop groups, campaign
 * counts by type, entity names, and the scope a reminder points at. Thresholds fall back to
 * kDefaultThresholds until a row is saved. Reminders keep campaign and entity ids as text, which
 * are matched later against either the local id or the platform id. claim_reminder_hour lets each
 * (reminder, hour) pair be taken once. seed_thresholds and seed_reminders fill an enterprise only
 * when it has none yet.
 */
#include "store/warnings.hpp"

#include <algorithm>

#include "store/identity.hpp"

namespace talvex::store::warnings {
namespace {

// Thresholds are keyed by enterprise, record type and ftype, so save_thresholds can upsert one row
// per combination. Version 2 adds evaluated_hour, which is NULL for existing rows, and
// claim_reminder_hour treats NULL as never evaluated.
const MigrationRegistrar reg("ads.warnings", {{1, "warning thresholds and reminder rules", R"sql(
CREATE TABLE warning_thresholds (
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  record_type TEXT NOT NULL,
  ftype TEXT NOT NULL,
  num_impressions REAL NOT NULL,
  num_clicks REAL NOT NULL,
  num_csrt REAL NOT NULL,
  num_acos REAL NOT NULL,
  abs_impressions REAL NOT NULL,
  abs_clicks REAL NOT NULL,
  abs_csrt REAL NOT NULL,
  abs_acos REAL NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, record_type, ftype)
);

CREATE TABLE warning_reminders (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  creator_user_id INTEGER,
  profile_id TEXT NOT NULL,
  campaign_id TEXT NOT NULL,
  ad_group_id TEXT,
  product_ad_id TEXT,
  keyword_id TEXT,
  target_id TEXT,
  days TEXT NOT NULL,
  quota TEXT NOT NULL,
  fcondition TEXT NOT NULL,
  subtrahend TEXT NOT NULL,
  amount TEXT NOT NULL,
  holding INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX warning_reminders_enterprise ON warning_reminders(enterprise_id, id DESC);
)sql"},
                                                  {2, "hourly evaluation of reminder rules", R"sql(
-- The last simulated hour a reminder was evaluated at: each (reminder, hour) once, whoever runs it.
ALTER TABLE warning_reminders ADD COLUMN evaluated_hour INTEGER;
)sql"}});

// A shared select list for reminder queries. Its order fixes the indexes read by reminder_from,
// and evaluated_hour is not among them.
constexpr const char *kReminderColumns =
    "r.id, r.enterprise_id, r.account_id, r.creator_user_id, r.profile_id, r.campaign_id, "
    "r.ad_group_id, r.product_ad_id, r.keyword_id, r.target_id, r.days, r.quota, r.fcondition, "
    "r.subtrahend, r.amount, r.holding, r.created_at";

Reminder reminder_from(Statement &s) {
  Reminder r;
  r.id = s.int64(0);
  r.enterprise_id = s.int64(1);
  r.account_id = s.int64(2);
  r.creator_user_id = s.opt_int64(3);
  r.profile_id = s.text(4);
  r.campaign_id = s.text(5);
  r.ad_group_id = s.opt_text(6);
  r.product_ad_id = s.opt_text(7);
  r.keyword_id = s.opt_text(8);
  r.target_id = s.opt_text(9);
  r.days = s.text(10);
  r.quota = s.text(11);
  r.fcondition = s.text(12);
  r.subtrahend = s.text(13);
  r.amount = s.text(14);
  // holding is stored as an integer, and any nonzero value reads as true.
  r.holding = s.int64(15) != 0;
  r.created_at = s.int64(16);
  return r;
}

AccountInfo account_from(Statement &s) {
  // A NULL profile id becomes an empty string. The column order must match every select that feeds
  // this function: id, timezone, currency, profile id, then marketplace.
  return {s.int64(0), s.text(1), s.text(2), s.opt_text(3).value_or(""), s.text(4)};
}

// Any campaign type other than sponsoredBrands or sponsoredDisplay maps to SP, including an empty
// or unknown one.
std::string type_code(const std::string &campaign_type) {
  if (campaign_type == "sponsoredBrands")
    return "SB";
  if (campaign_type == "sponsoredDisplay")
    return "SD";
  return "SP";
}

} // namespace

Thresholds thresholds(Connection &c, std::int64_t enterprise_id, const std::string &record_type,
                      const std::string &ftype) {
  // Starts from the defaults and overwrites all eight values only when a stored row exists. The
  // order is the four num_ columns, then the four abs_ columns, matching the indexes
  // save_thresholds writes.
  Thresholds t = kDefaultThresholds;
  auto s = c.query("SELECT num_impressions, num_clicks, num_csrt, num_acos, abs_impressions, "
                   "abs_clicks, abs_csrt, abs_acos FROM warning_thresholds "
                   "WHERE enterprise_id = ? AND record_type = ? AND ftype = ?",
                   enterprise_id, record_type, ftype);
  if (s.step())
    for (int i = 0; i < 8; ++i)
      t[i] = s.real(i);
  return t;
}

void save_thresholds(Connection &c, std::int64_t enterprise_id, const std::string &record_type,
                     const std::string &ftype, const Thresholds &t, std::int64_t now) {
  // The upsert on the primary key replaces all eight values and updated_at, so saving again for
  // the same record type and ftype overwrites the row.
  c.exec("INSERT INTO warning_thresholds (enterprise_id, record_type, ftype, num_impressions, "
         "num_clicks, num_csrt, num_acos, abs_impressions, abs_clicks, abs_csrt, abs_acos, "
         "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
         "ON CONFLICT (enterprise_id, record_type, ftype) DO UPDATE SET "
         "num_impressions = excluded.num_impressions, num_clicks = excluded.num_clicks, "
         "num_csrt = excluded.num_csrt, num_acos = excluded.num_acos, "
         "abs_impressions = excluded.abs_impressions, abs_clicks = excluded.abs_clicks, "
         "abs_csrt = excluded.abs_csrt, abs_acos = excluded.abs_acos, updated_at = excluded.updated_at",
         enterprise_id, record_type, ftype, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], now);
}

std::vector<AccountInfo> accounts(Connection &c, std::int64_t enterprise_id) {
  std::vector<AccountInfo> out;
  // Only active accounts are returned, in id order.
  auto s = c.query("SELECT id, timezone, currency_code, profile_id, marketplace_id FROM ads_accounts "
                   "WHERE enterprise_id = ? AND is_active = 1 ORDER BY id",
                   enterprise_id);
  while (s.step())
    out.push_back(account_from(s));
  return out;
}

Json groups(Connection &c, std::int64_t enterprise_id) {
  Json out = Json::array();
  // The LEFT JOIN keeps shops that have no accounts, and their count(a.id) is 0 because count
  // skips NULLs. Shop ids are returned as strings.
  auto s = c.query("SELECT s.id, s.shop_name, s.region, count(a.id) FROM ads_shops s "
                   "LEFT JOIN ads_accounts a ON a.shop_id = s.id WHERE s.enterprise_id = ? "
                   "GROUP BY s.id ORDER BY s.id",
                   enterprise_id);
  while (s.step())
    out.push_back({{"id", std::to_string(s.int64(0))},
                   {"name", s.text(1)},
                   {"region", s.text(2)},
                   {"accountCount", s.int64(3)}});
  return out;
}

std::map<std::string, std::pair<int, int>> campaign_counts(Connection &c, std::int64_t enterprise_id) {
  // All three type codes are present even when there are no campaigns. Each row gives the enabled
  // count, since the comparison sums as 1 or 0, then the total. A row assigns instead of adding,
  // so when two stored types map to one code, the later row's counts stand.
  std::map<std::string, std::pair<int, int>> out{{"SP", {0, 0}}, {"SB", {0, 0}}, {"SD", {0, 0}}};
  auto s = c.query("SELECT campaign_type, sum(status = 'enabled'), count(*) FROM ads_campaigns "
                   "WHERE enterprise_id = ? GROUP BY campaign_type",
                   enterprise_id);
  while (s.step())
    out[type_code(s.text(0))] = {static_cast<int>(s.int64(1)), static_cast<int>(s.int64(2))};
  return out;
}

namespace {
// Takes the statement by value, steps it to the end and collects the first column of each row.
std::vector<std::int64_t> ids_of(Statement s) {
  std::vector<std::int64_t> out;
  while (s.step())
    out.push_back(s.int64(0));
  return out;
}
// Encodes ids as a JSON array so the queries can expand it with json_each into an IN list. For
// example, {3, 7} becomes [3,7]. An empty list gives [] and matches nothing.
std::string id_list(const std::vector<std::int64_t> &ids) {
  Json a = Json::array();
  for (std::int64_t id : ids)
    a.push_back(id);
  return a.dump();
}
} // namespace

// Read from the account indexes alone (covering): a keyword or product ad always has its
// campaign, which the foreign key keeps.
std::vector<std::int64_t> keyword_ids(Connection &c, std::int64_t account_id) {
  // Negative keywords are excluded.
  return ids_of(c.query("SELECT id FROM ads_keywords WHERE account_id = ? AND is_negative = 0 "
                        "ORDER BY id",
                        account_id));
}

std::vector<std::int64_t> product_ids(Connection &c, std::int64_t account_id) {
  return ids_of(c.query("SELECT id FROM ads_product_ads WHERE account_id = ? ORDER BY id", account_id));
}

std::map<std::int64_t, EntityName> keyword_names(Connection &c, std::int64_t enterprise_id,
                                                 const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, EntityName> out;
  // Ids of other enterprises and of negative keywords are dropped, so the map can hold fewer
  // entries than ids. The second name field is empty for keywords, while product ads put the SKU
  // there.
  auto s = c.query("SELECT k.id, k.keyword_text, c.id, c.campaign_name, c.campaign_type, c.profile_id "
                   "FROM ads_keywords k JOIN ads_campaigns c ON c.id = k.campaign_id "
                   "WHERE k.id IN (SELECT value FROM json_each(?)) AND k.enterprise_id = ? "
                   "AND k.is_negative = 0",
                   id_list(ids), enterprise_id);
  while (s.step())
    out[s.int64(0)] = {s.text(1), "", s.text(3), type_code(s.text(4)), s.int64(2), s.text(5)};
  return out;
}

std::map<std::int64_t, EntityName> product_names(Connection &c, std::int64_t enterprise_id,
                                                 const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, EntityName> out;
  // The first name field is the ASIN and the second the SKU. Ids outside the enterprise are
  // dropped.
  auto s = c.query("SELECT p.id, p.asin, p.sku, c.id, c.campaign_name, c.campaign_type, c.profile_id "
                   "FROM ads_product_ads p JOIN ads_campaigns c ON c.id = p.campaign_id "
                   "WHERE p.id IN (SELECT value FROM json_each(?)) AND p.enterprise_id = ?",
                   id_list(ids), enterprise_id);
  while (s.step())
    out[s.int64(0)] = {s.text(1), s.text(2), s.text(4), type_code(s.text(5)), s.int64(3), s.text(6)};
  return out;
}

std::map<std::int64_t, EntityName> campaign_names(Connection &c, std::int64_t account_id) {
  std::map<std::int64_t, EntityName> out;
  auto s = c.query("SELECT id, campaign_name, campaign_type, profile_id FROM ads_campaigns "
                   "WHERE account_id = ?",
                   account_id);
  while (s.step())
    out[s.int64(0)] = {s.text(1), "", s.text(1), type_code(s.text(2)), s.int64(0), s.text(3)};
  return out;
}

std::optional<AccountInfo> account_of_profile(Connection &c, std::int64_t enterprise_id,
                                              const std::string &profile_id) {
  // When a profile maps to several accounts, an active one wins, then the lowest id. The profile
  // column is read from the profile row.
  auto s = c.query("SELECT a.id, a.timezone, a.currency_code, p.id, a.marketplace_id "
                   "FROM ads_profiles p JOIN ads_accounts a ON a.id = p.account_id "
                   "WHERE p.enterprise_id = ? AND p.id = ? ORDER BY a.is_active DESC, a.id LIMIT 1",
                   enterprise_id, profile_id);
  if (!s.step())
    return std::nullopt;
  return account_from(s);
}

std::optional<SkuAds> sku_ads(Connection &c, std::int64_t enterprise_id, const std::string &seller,
                              const std::string &sku, const std::string &marketplace) {
  // Rows come in product ad order. The first row sets the account, so when matches span several
  // accounts, only the first one's account is kept.
  auto s = c.query("SELECT a.id, a.timezone, a.currency_code, a.profile_id, a.marketplace_id, "
                   "p.id, p.campaign_id FROM ads_product_ads p "
                   "JOIN ads_accounts a ON a.id = p.account_id JOIN ads_shops sh ON sh.id = a.shop_id "
                   "WHERE p.enterprise_id = ? AND sh.seller_id = ? AND p.sku = ? "
                   "AND a.marketplace_id = ? ORDER BY p.id",
                   enterprise_id, seller, sku, marketplace);
  std::optional<SkuAds> out;
  while (s.step()) {
    if (!out)
      out = SkuAds{account_from(s), {}, {}};
    out->product_ad_ids.push_back(s.int64(5));
    const std::int64_t campaign = s.int64(6);
    // Campaign ids are deduplicated in order of first appearance: ads in campaigns 5, 5 and 9 give
    // {5, 9}. The result is nullopt when no ad matches.
    if (std::find(out->campaign_ids.begin(), out->campaign_ids.end(), campaign) ==
        out->campaign_ids.end())
      out->campaign_ids.push_back(campaign);
  }
  return out;
}

Json to_json(const Reminder &r) {
  // Ids become strings and created_at becomes ISO 8601 text. The keys are spelled exactly as
  // written here, including campaingsid.
  Json j{{"id", std::to_string(r.id)},      {"profileid", r.profile_id},
         {"campaingsid", r.campaign_id},    {"days", r.days},
         {"quota", r.quota},                {"fcondition", r.fcondition},
         {"subtrahend", r.subtrahend},      {"amount", r.amount},
         {"accountId", std::to_string(r.account_id)},
         {"createTime", iso8601(r.created_at)}};
  // Each optional entity id is always present as a key, and is null when unset.
  auto opt = [&](const char *key, const std::optional<std::string> &v) {
    j[key] = v ? Json(*v) : Json(nullptr);
  };
  opt("adgroupid", r.ad_group_id);
  opt("productadsid", r.product_ad_id);
  opt("keywordsid", r.keyword_id);
  opt("targetid", r.target_id);
  return j;
}

std::int64_t insert_reminder(Connection &c, const Reminder &r) {
  c.exec("INSERT INTO warning_reminders (enterprise_id, account_id, creator_user_id, profile_id, "
         "campaign_id, ad_group_id, product_ad_id, keyword_id, target_id, days, quota, fcondition, "
         "subtrahend, amount, holding, created_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.enterprise_id, r.account_id, r.creator_user_id, r.profile_id, r.campaign_id,
         r.ad_group_id, r.product_ad_id, r.keyword_id, r.target_id, r.days, r.quota, r.fcondition,
         r.subtrahend, r.amount, r.holding, r.created_at);
  return c.last_insert_rowid();
}

std::optional<Reminder> find_reminder(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kReminderColumns +
                       " FROM warning_reminders r WHERE r.enterprise_id = ? AND r.id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return reminder_from(s);
}

bool delete_reminder(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  // Returns true only when a row of this enterprise was deleted. Another enterprise's id deletes
  // nothing and returns false.
  return c.exec("DELETE FROM warning_reminders WHERE enterprise_id = ? AND id = ?", enterprise_id,
                id) > 0;
}

std::pair<std::vector<Reminder>, std::int64_t> list_reminders(Connection &c, std::int64_t enterprise_id,
                                                              const std::string &search, int page,
                                                              int page_size) {
  // LIKE with the pattern characters of the search escaped.
  std::string pattern = "%";
  // Escapes %, _ and the backslash itself with a backslash to match ESCAPE '\\', then wraps the
  // result in % for a contains match. For example, 50%_off becomes %50\%\_off%.
  for (char ch : search) {
    if (ch == '%' || ch == '_' || ch == '\\')
      pattern += '\\';
    pattern += ch;
  }
  pattern += '%';
  // An empty search (?2 = '') matches every reminder. Otherwise a row matches by exact id, or by a
  // substring in any id column, the linked keyword's text, or the linked product ad's SKU or ASIN.
  // Numbered parameters let the same three values serve both the count query and the page query.
  const std::string where =
      " FROM warning_reminders r WHERE r.enterprise_id = ?1 AND (?2 = '' OR "
      "CAST(r.id AS TEXT) = ?2 OR r.profile_id LIKE ?3 ESCAPE '\\' OR r.campaign_id LIKE ?3 ESCAPE '\\' "
      "OR r.ad_group_id LIKE ?3 ESCAPE '\\' OR r.product_ad_id LIKE ?3 ESCAPE '\\' "
      "OR r.keyword_id LIKE ?3 ESCAPE '\\' OR r.target_id LIKE ?3 ESCAPE '\\' "
      "OR EXISTS (SELECT 1 FROM ads_keywords k WHERE CAST(k.id AS TEXT) = r.keyword_id "
      "AND k.keyword_text LIKE ?3 ESCAPE '\\') "
      "OR EXISTS (SELECT 1 FROM ads_product_ads p WHERE CAST(p.id AS TEXT) = r.product_ad_id "
      "AND (p.sku LIKE ?3 ESCAPE '\\' OR p.asin LIKE ?3 ESCAPE '\\')))";
  // The total is counted over the same filter, without paging.
  const std::int64_t total =
      c.scalar_int("SELECT count(*)" + where, enterprise_id, search, pattern).value_or(0);
  std::vector<Reminder> out;
  // page is 1-based, so page 3 with page_size 20 skips 40 rows. The offset is computed in 64 bits
  // so a large page does not overflow int.
  auto s = c.query(std::string("SELECT ") + kReminderColumns + where +
                       " ORDER BY r.id DESC LIMIT ?4 OFFSET ?5",
                   enterprise_id, search, pattern, page_size,
                   static_cast<std::int64_t>(page - 1) * page_size);
  while (s.step())
    out.push_back(reminder_from(s));
  return {std::move(out), total};
}

std::vector<Reminder> all_reminders(Connection &c) {
  std::vector<Reminder> out;
  // Returns reminders of every enterprise, grouped by account, then in id order.
  auto s = c.query(std::string("SELECT ") + kReminderColumns +
                   " FROM warning_reminders r ORDER BY r.account_id, r.id");
  while (s.step())
    out.push_back(reminder_from(s));
  return out;
}

void set_reminder_holding(Connection &c, std::int64_t id, bool holding) {
  // Not scoped by enterprise: the id alone selects the row.
  c.exec("UPDATE warning_reminders SET holding = ? WHERE id = ?", holding, id);
}

bool claim_reminder_hour(Connection &c, std::int64_t id, std::int64_t hour) {
  // Succeeds only when the stored hour is NULL or earlier. Two callers claiming hour 10 for the
  // same reminder get one true and one false, and a later claim of hour 9 is refused.
  return c.exec("UPDATE warning_reminders SET evaluated_hour = ?2 WHERE id = ?1 "
                "AND (evaluated_hour IS NULL OR evaluated_hour < ?2)",
                id, hour) == 1;
}

std::optional<ReminderScope> reminder_scope(Connection &c, const Reminder &r) {
  // The reminder's campaign text matches either the local id or the platform id, within the
  // reminder's account. A campaign that is no longer there yields nullopt. A missing timezone
  // defaults to UTC.
  auto s = c.query("SELECT c.id, c.campaign_name, a.timezone, a.currency_code FROM ads_campaigns c "
                   "JOIN ads_accounts a ON a.id = c.account_id WHERE c.account_id = ?1 "
                   "AND (CAST(c.id AS TEXT) = ?2 OR c.platform_id = ?2) LIMIT 1",
                   r.account_id, r.campaign_id);
  if (!s.step())
    return std::nullopt;
  ReminderScope out;
  out.campaign_id = s.int64(0);
  out.campaign_name = s.text(1);
  out.timezone = s.opt_text(2).value_or("UTC");
  out.currency = s.opt_text(3).value_or("");
  out.entity_id = out.campaign_id;
  // The finest entity named, by its local or Amazon id, within the campaign.
  struct Named {
    const std::optional<std::string> &id;
    const char *kind;
    ReminderScope::Level level;
    const char *sql;
  };
  // The order sets precedence: keyword, then product ad, then target, then ad group. The first id
  // that is set decides the scope.
  const Named named[] = {
      {r.keyword_id, "keyword", ReminderScope::Level::Keyword,
       "SELECT id FROM ads_keywords WHERE campaign_id = ?1 AND is_negative = 0 "
       "AND (CAST(id AS TEXT) = ?2 OR platform_id = ?2) LIMIT 1"},
      {r.product_ad_id, "product_ad", ReminderScope::Level::ProductAd,
       "SELECT id FROM ads_product_ads WHERE campaign_id = ?1 "
       "AND (CAST(id AS TEXT) = ?2 OR platform_id = ?2) LIMIT 1"},
      {r.target_id, "target", ReminderScope::Level::Target,
       "SELECT id FROM ads_product_targets WHERE campaign_id = ?1 "
       "AND (CAST(id AS TEXT) = ?2 OR platform_id = ?2) LIMIT 1"},
      {r.ad_group_id, "ad_group", ReminderScope::Level::AdGroup,
       "SELECT id FROM ads_ad_groups WHERE campaign_id = ?1 "
       "AND (CAST(id AS TEXT) = ?2 OR platform_id = ?2) LIMIT 1"},
  };
  for (const Named &n : named) {
    // An unset or empty id means the scope is not narrowed at that level, and so does "all" for ad
    // groups.
    if (!n.id || n.id->empty() || (n.level == ReminderScope::Level::AdGroup && *n.id == "all"))
      continue;
    auto id = c.scalar_int(n.sql, out.campaign_id, *n.id);
    // A named entity that cannot be found makes the whole scope nullopt, instead of falling back
    // to the campaign.
    if (!id)
      return std::nullopt; // named, but not (or no longer) in the campaign
    out.level = n.level;
    out.entity_kind = n.kind;
    out.entity_id = *id;
    return out;
  }
  // Nothing narrower was named, so the campaign itself is the entity, at the default level.
  return out;
}

std::optional<std::int64_t> campaign_in_profile(Connection &c, std::int64_t enterprise_id,
                                                const std::string &profile_id,
                                                const std::string &campaign_id) {
  // Returns the campaign's account when the campaign, by local or platform id, belongs to this
  // profile of the enterprise.
  return c.scalar_int("SELECT c.account_id FROM ads_campaigns c WHERE c.enterprise_id = ? "
                      "AND (CAST(c.id AS TEXT) = ?2 OR c.platform_id = ?2) AND c.profile_id = ?3",
                      enterprise_id, campaign_id, profile_id);
}

Json subscribers(Connection &c, std::int64_t enterprise_id) {
  Json out = Json::array();
  // Lists active users holding either warning scope, with ids as strings.
  for (const UserRecord &u : users_of_company(c, enterprise_id)) {
    const bool reads = std::any_of(u.scopes.begin(), u.scopes.end(), [](const std::string &s) {
      return s == "ads:warning:read" || s == "ads:warning:manage";
    });
    if (u.status == "active" && reads)
      out.push_back({{"id", std::to_string(u.id)},
                     {"username", u.username},
                     {"displayName", u.display_name}});
  }
  return out;
}

} // namespace talvex::store::warnings

namespace talvex::store::warnings {
std::optional<std::string> earliest_fact_day(Connection &c, std::int64_t account_id) {
  // The result is optional, and an account with no daily facts has no earliest day.
  return c.scalar_text("SELECT min(day) FROM ads_fact_daily WHERE account_id = ?", account_id);
}

std::optional<std::string> last_fact_day(Connection &c, std::int64_t account_id, bool products) {
  // products selects ads_fact_product_daily instead of ads_fact_daily.
  return products ? c.scalar_text("SELECT max(day) FROM ads_fact_product_daily WHERE account_id = ?",
                                  account_id)
                  : c.scalar_text("SELECT max(day) FROM ads_fact_daily WHERE account_id = ?",
                                  account_id);
}
} // namespace talvex::store::warnings

namespace talvex::store::warnings {
int seed_thresholds(Connection &c, std::int64_t enterprise_id, std::int64_t now) {
  // Seeds only an enterprise that has no thresholds at all, so saved settings are never
  // overwritten, and returns 0 otherwise.
  if (c.scalar_int("SELECT 1 FROM warning_thresholds WHERE enterprise_id = ? LIMIT 1",
                   enterprise_id))
    return 0;
  int n = 0;
  // Two record types by three ftypes give six rows, each built from the defaults with four values
  // changed.
  for (const char *type : {"keyword", "product"})
    for (const char *ftype : {"yesterday", "sequent", "co"}) {
      Thresholds t = kDefaultThresholds;
      // yesterday gets lower bars than the other two ftypes: 300 impressions and 3 clicks, against
      // 1000 and 10.
      const bool day = std::string(ftype) == "yesterday";
      t[3] = day ? 0.2 : 0.3;   // relative rise of ACOS
      t[4] = day ? 300 : 1000;  // impressions
      t[5] = day ? 3 : 10;      // clicks
      t[7] = day ? 5 : 10;      // ACOS, percentage points
      save_thresholds(c, enterprise_id, type, ftype, t, now);
      ++n;
    }
  return n;
}

int seed_reminders(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now) {
  // Skips an enterprise that already has any reminder.
  if (c.scalar_int("SELECT 1 FROM warning_reminders WHERE enterprise_id = ? LIMIT 1", enterprise_id))
    return 0;
  struct Target {
    std::int64_t account_id, campaign_id;
    std::string profile_id;
    std::optional<std::int64_t> keyword_id, product_ad_id;
  };
  std::vector<Target> targets;
  // Picks up to 45 enabled campaigns in active accounts. Each comes with its lowest non-negative
  // keyword and its lowest product ad, and either may be NULL.
  auto s = c.query(
      "SELECT c.account_id, c.id, c.profile_id, "
      "(SELECT min(k.id) FROM ads_keywords k WHERE k.campaign_id = c.id AND k.is_negative = 0), "
      "(SELECT min(p.id) FROM ads_product_ads p WHERE p.campaign_id = c.id) "
      "FROM ads_campaigns c JOIN ads_accounts a ON a.id = c.account_id "
      "WHERE c.enterprise_id = ? AND a.is_active = 1 AND c.status = 'enabled' ORDER BY c.id LIMIT 45",
      enterprise_id);
  while (s.step())
    targets.push_back({s.int64(0), s.int64(1), s.text(2), s.opt_int64(3), s.opt_int64(4)});
  if (targets.empty())
    return 0;
  static const char *days[] = {"1", "3", "7", "14", "30"};
  static const char *quotas[] = {"click", "cost", "acos", "cr", "ctr", "impressions"};
  static const char *amounts[] = {"20", "150", "0.35", "0.08", "0.004", "5000"};
  static const char *bases[] = {"last0", "last1", "last7"};
  // Always makes 45 reminders, cycling through the targets. With 10 campaigns, five of them get 5
  // reminders and five get 4.
  for (int i = 0; i < 45; ++i) {
    const Target &t = targets[i % targets.size()];
    Reminder r;
    r.enterprise_id = enterprise_id;
    r.account_id = t.account_id;
    r.profile_id = t.profile_id;
    r.campaign_id = std::to_string(t.campaign_id);
    // i % 3 picks a keyword, a product ad or the all-ad-groups scope. It falls back to "all" when
    // the campaign lacks the chosen kind. For example, i = 4 asks for a product ad.
    if (i % 3 == 0 && t.keyword_id)
      r.keyword_id = std::to_string(*t.keyword_id);
    else if (i % 3 == 1 && t.product_ad_id)
      r.product_ad_id = std::to_string(*t.product_ad_id);
    else
      r.ad_group_id = "all";
    // The arrays cycle on different periods (5, 6, 4 and 3), so combinations vary. quota and
    // amount share the index i % 6, so each quota keeps its own amount: i = 2 pairs acos with
    // 0.35.
    r.days = days[i % 5];
    r.quota = quotas[i % 6];
    r.amount = amounts[i % 6];
    r.fcondition = i % 4 == 3 ? "lt" : "lg";
    r.subtrahend = bases[i % 3];
    // Each reminder is one hour older than the next. i = 0 is 45 hours before sim_now, and i = 44
    // is one hour before.
    r.created_at = sim_now - (45 - i) * 3600 * 1000LL;
    insert_reminder(c, r);
  }
  return 45;
}
} // namespace talvex::store::warnings
