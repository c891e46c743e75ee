/*
 * Registers the schema of the report queue and the ingested-days table, then reads and writes
 * them. insert_task creates a task with all its fields. save_task later writes only its progress
 * fields, so the account, kind and day range stay as inserted. mark_ingested and ingested_days
 * record and query which days of a report kind are loaded per account. The remaining functions
 * look up names, placement adjustments, keyword and target details and product ads by local id for
 * report rows.
 */
#include "store/reports.hpp"

#include "core/json.hpp"

namespace talvex::store::reports {
namespace {

// Migration 1 of "ads.reports". The partial index ads_report_tasks_open has the same columns and
// status set that find_open_task filters on.
const MigrationRegistrar migrations("ads.reports", {{1, "report tasks and ingested days", R"sql(
-- The server's report queue: one row per requested report, moved along by the scheduler.
CREATE TABLE ads_report_tasks (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL,
  report_kind TEXT NOT NULL,
  from_day TEXT NOT NULL,
  to_day TEXT NOT NULL,
  dimension TEXT NOT NULL,
  granularity TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('waiting', 'delayed', 'active', 'completed', 'failed')),
  stage TEXT CHECK (stage IN ('requesting', 'downloading', 'ingesting', 'ready')),
  error TEXT,
  failures INTEGER NOT NULL DEFAULT 0,
  request_unknown INTEGER NOT NULL DEFAULT 0,
  platform_report_id TEXT,
  requested_by INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_report_tasks_account ON ads_report_tasks(account_id, updated_at);
CREATE INDEX ads_report_tasks_open ON ads_report_tasks(account_id, report_kind, from_day, to_day)
  WHERE status IN ('waiting', 'delayed', 'active');

-- Days whose report of a kind has been downloaded and ingested: only these are answered.
CREATE TABLE ads_report_days (
  account_id INTEGER NOT NULL,
  report_kind TEXT NOT NULL,
  day TEXT NOT NULL,
  PRIMARY KEY (account_id, report_kind, day)
) WITHOUT ROWID;
)sql"}});

// The order must match read_task's indices 0 to 16.
constexpr const char *kTaskColumns =
    "id, enterprise_id, account_id, report_kind, from_day, to_day, dimension, granularity, "
    "status, stage, error, failures, request_unknown, platform_report_id, requested_by, "
    "created_at, updated_at";

// Nullable columns go through opt_text and opt_int64, so a NULL stays an empty optional.
Task read_task(Statement &s) {
  Task t;
  t.id = s.int64(0);
  t.enterprise_id = s.int64(1);
  t.account_id = s.int64(2);
  t.kind = s.text(3);
  t.from = s.text(4);
  t.to = s.text(5);
  t.dimension = s.text(6);
  t.granularity = s.text(7);
  t.status = s.text(8);
  t.stage = s.opt_text(9);
  t.error = s.opt_text(10);
  t.failures = static_cast<int>(s.int64(11));
  t.request_unknown = s.int64(12) != 0;
  t.platform_report_id = s.opt_text(13);
  t.requested_by = s.opt_int64(14);
  t.created_at = s.int64(15);
  t.updated_at = s.int64(16);
  return t;
}

// Encodes the ids as a JSON array of numbers for json_each; an empty list gives "[]" and therefore
// no rows.
std::string ids_json(const std::vector<std::int64_t> &ids) {
  Json a = Json::array();
  for (auto id : ids)
    a.push_back(id);
  return a.dump();
}

} // namespace

std::int64_t insert_task(Connection &c, const Task &t) {
  c.exec("INSERT INTO ads_report_tasks (enterprise_id, account_id, report_kind, from_day, to_day, "
         "dimension, granularity, status, stage, error, failures, request_unknown, "
         "platform_report_id, requested_by, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         t.enterprise_id, t.account_id, t.kind, t.from, t.to, t.dimension, t.granularity,
         t.status, t.stage, t.error, t.failures, t.request_unknown, t.platform_report_id,
         t.requested_by, t.created_at, t.updated_at);
  // Reads the new task's id from the same connection right after the insert.
  return *c.scalar_int("SELECT last_insert_rowid()");
}

void save_task(Connection &c, const Task &t) {
  // Only progress fields are written. The kind, range and other identity fields of t are ignored,
  // and t.id selects the row.
  c.exec("UPDATE ads_report_tasks SET status = ?, stage = ?, error = ?, failures = ?, "
         "request_unknown = ?, platform_report_id = ?, updated_at = ? WHERE id = ?",
         t.status, t.stage, t.error, t.failures, t.request_unknown, t.platform_report_id,
         t.updated_at, t.id);
}

std::optional<Task> find_task(Connection &c, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kTaskColumns + " FROM ads_report_tasks WHERE id = ?",
                   id);
  if (!s.step())
    return std::nullopt;
  return read_task(s);
}

std::optional<Task> find_open_task(Connection &c, std::int64_t account_id, const std::string &kind,
                                   const std::string &from, const std::string &to) {
  // ORDER BY id LIMIT 1 returns the oldest open task when several exist for the same account, kind
  // and range.
  auto s = c.query(std::string("SELECT ") + kTaskColumns +
                       " FROM ads_report_tasks WHERE account_id = ? AND report_kind = ? AND "
                       "from_day = ? AND to_day = ? AND status IN ('waiting', 'delayed', "
                       "'active') ORDER BY id LIMIT 1",
                   account_id, kind, from, to);
  if (!s.step())
    return std::nullopt;
  return read_task(s);
}

std::vector<Task> list_tasks(Connection &c, std::int64_t account_id, int limit) {
  auto s = c.query(std::string("SELECT ") + kTaskColumns +
                       " FROM ads_report_tasks WHERE account_id = ? "
                       "ORDER BY updated_at DESC, id DESC LIMIT ?",
                   account_id, limit);
  std::vector<Task> out;
  while (s.step())
    out.push_back(read_task(s));
  return out;
}

void mark_ingested(Connection &c, std::int64_t account_id, const std::string &kind,
                   const std::string &from, const std::string &to) {
  // The recursive CTE lists every day from ?3 to ?4 inclusive: a from and a to three days apart
  // give four rows. INSERT OR IGNORE adds nothing for days already on record.
  c.exec("WITH RECURSIVE d(day) AS (SELECT date(?3) UNION ALL "
         "SELECT date(day, '+1 day') FROM d WHERE day < date(?4)) "
         "INSERT OR IGNORE INTO ads_report_days (account_id, report_kind, day) "
         "SELECT ?1, ?2, day FROM d",
         account_id, kind, from, to);
}

std::vector<std::string> ingested_days(Connection &c, std::int64_t account_id,
                                       const std::string &kind, const std::string &from,
                                       const std::string &to) {
  // BETWEEN is inclusive and compares text, which orders correctly for the YYYY-MM-DD days that
  // date() writes in mark_ingested.
  auto s = c.query("SELECT day FROM ads_report_days WHERE account_id = ? AND report_kind = ? AND "
                   "day BETWEEN ? AND ? ORDER BY day",
                   account_id, kind, from, to);
  std::vector<std::string> out;
  while (s.step())
    out.push_back(s.text(0));
  return out;
}

std::optional<AccountInfo> account_info(Connection &c, std::int64_t enterprise_id,
                                        std::int64_t account_id) {
  // Also matching enterprise_id means that an account of another enterprise returns nullopt.
  auto s = c.query("SELECT currency_code, timezone FROM ads_accounts WHERE id = ? AND "
                   "enterprise_id = ?",
                   account_id, enterprise_id);
  if (!s.step())
    return std::nullopt;
  return AccountInfo{s.text(0), s.text(1)};
}

std::unordered_map<std::int64_t, Label> labels(Connection &c, Object kind,
                                               const std::vector<std::int64_t> &ids) {
  const char *sql = nullptr;
  // Every query yields (id, text, campaign id, ad group id). A campaign is its own campaign, with
  // ad group 0. An ad group's text is its id, and its ad group is itself.
  switch (kind) {
  case Object::Campaign:
    sql = "SELECT id, campaign_name, id, 0 FROM ads_campaigns WHERE id IN (SELECT value FROM "
          "json_each(?))";
    break;
  case Object::AdGroup:
    sql = "SELECT id, CAST(id AS TEXT), campaign_id, id FROM ads_ad_groups WHERE id IN (SELECT value "
          "FROM json_each(?))";
    break;
  case Object::Keyword:
    sql = "SELECT id, keyword_text, campaign_id, ad_group_id FROM ads_keywords WHERE id IN (SELECT value FROM "
          "json_each(?))";
    break;
  case Object::Target:
    // A target's text is its kind followed by its quoted value: kind K and value V give K="V".
    sql = "SELECT id, target_kind || '=\"' || target_value || '\"', campaign_id, ad_group_id FROM "
          "ads_product_targets WHERE id IN (SELECT value FROM json_each(?))";
    break;
  case Object::ProductAd:
    sql = "SELECT id, asin, campaign_id, ad_group_id FROM ads_product_ads WHERE id IN (SELECT value FROM "
          "json_each(?))";
    break;
  }
  std::unordered_map<std::int64_t, Label> out;
  auto s = c.query(sql, ids_json(ids));
  while (s.step())
    out[s.int64(0)] = Label{s.text(1), s.int64(2), s.opt_int64(3).value_or(0)};
  return out;
}

std::unordered_map<std::int64_t, Placements> placements(Connection &c,
                                                        const std::vector<std::int64_t> &ids) {
  std::unordered_map<std::int64_t, Placements> out;
  auto s = c.query("SELECT id, placement_top, placement_rest, placement_product FROM "
                   "ads_campaigns WHERE id IN (SELECT value FROM json_each(?))",
                   ids_json(ids));
  // Adjustments are the stored percents; campaigns that are not found are absent.
  while (s.step())
    out[s.int64(0)] = Placements{static_cast<int>(s.int64(1)), static_cast<int>(s.int64(2)),
                                 static_cast<int>(s.int64(3))};
  return out;
}

std::unordered_map<std::int64_t, TermEntity> account_term_entities(Connection &c, Object kind,
                                                                   std::int64_t account_id) {
  // Object::Keyword reads keywords, and any other kind reads product targets. The LEFT JOIN keeps
  // an account whose profile is missing or belongs to another account, with country ''.
  const char *sql =
      kind == Object::Keyword
          ? "SELECT k.id, k.campaign_id, k.ad_group_id, k.keyword_text, k.match_type, "
            "COALESCE(p.country_code, '') FROM ads_keywords k JOIN ads_accounts a ON a.id = "
            "k.account_id LEFT JOIN ads_profiles p ON p.id = a.profile_id AND p.account_id = a.id "
            "WHERE k.account_id = ?"
          : "SELECT t.id, t.campaign_id, t.ad_group_id, t.target_value, t.target_kind, "
            "COALESCE(p.country_code, '') FROM ads_product_targets t JOIN ads_accounts a ON a.id = "
            "t.account_id LEFT JOIN ads_profiles p ON p.id = a.profile_id AND p.account_id = a.id "
            "WHERE t.account_id = ?";
  std::unordered_map<std::int64_t, TermEntity> out;
  auto s = c.query(sql, account_id);
  while (s.step())
    out[s.int64(0)] = TermEntity{s.int64(1), s.opt_int64(2).value_or(0), s.text(3), s.text(4),
                                 s.text(5)};
  return out;
}

std::vector<std::int64_t> product_ads_matching(Connection &c, std::int64_t account_id,
                                               const std::optional<std::string> &asin,
                                               const std::optional<std::string> &sku) {
  // A null asin or sku drops that condition. With both null, every product ad of the account is
  // returned, in id order.
  auto s = c.query("SELECT id FROM ads_product_ads WHERE account_id = ? AND (?2 IS NULL OR asin "
                   "= ?2) AND (?3 IS NULL OR sku = ?3) ORDER BY id",
                   account_id, asin, sku);
  std::vector<std::int64_t> out;
  while (s.step())
    out.push_back(s.int64(0));
  return out;
}

} // namespace talvex::store::reports
