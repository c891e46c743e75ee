/*
 * Stores automation rules and the executions they record in SQLite, and answers the queries made
 * over an account's keywords, ad groups and campaigns. Rules are soft-deleted through deleted_at
 * and carry their definition as JSON text. Executions carry a patch, the observed result and the
 * prior values, also as JSON text, and move through statuses such as pending, unknown, confirmed
 * and reconciled. Candidate objects are joined with figures summed from metrics::aggregate over a
 * day range. Other queries return objects with unresolved executions, the last rule change per
 * object, non-automation audit changes, and the object rows themselves. Object rows are rewritten
 * with a new version stamp.
 */
#include "store/automation_rules.hpp"

#include <unordered_map>

#include "store/ads_metrics.hpp"
#include "store/ads_store.hpp"

namespace talvex::store::automation {
namespace {

// Migration 1 of "ads.automation". The two partial indexes match the filters of enabled_rules
// (is_enabled with deleted_at NULL) and of unresolved_objects (status pending or unknown), so
// those queries only scan the rows they return.
const MigrationRegistrar schema("ads.automation", {{1, "automation rules and executions", R"sql(
CREATE TABLE automation_rules (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  definition TEXT NOT NULL,
  is_enabled INTEGER NOT NULL DEFAULT 0,
  dry_run INTEGER NOT NULL DEFAULT 1,
  rule_version INTEGER NOT NULL DEFAULT 2,
  updated_at TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_run_at INTEGER,
  last_run_status TEXT,
  deleted_at INTEGER
);
CREATE INDEX automation_rules_account ON automation_rules(company_id, account_id);
CREATE INDEX automation_rules_enabled ON automation_rules(is_enabled) WHERE deleted_at IS NULL;

-- One row per live action a rule attempted (or skipped on a bid guard). Kept after the rule is
-- deleted, with the rule's name as it was.
CREATE TABLE automation_executions (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL,
  rule_id INTEGER NOT NULL,
  rule_name TEXT NOT NULL,
  performed_at INTEGER NOT NULL,
  object_kind TEXT NOT NULL,
  object_id TEXT NOT NULL,
  object_name TEXT NOT NULL,
  patch TEXT NOT NULL,
  before_data TEXT,
  observed TEXT,
  status TEXT NOT NULL,
  reason TEXT,
  change_id INTEGER,
  reconciled_at INTEGER
);
CREATE INDEX automation_executions_account ON automation_executions(company_id, account_id, id);
CREATE INDEX automation_executions_object
  ON automation_executions(account_id, object_kind, object_id, performed_at);
CREATE INDEX automation_executions_open ON automation_executions(account_id, object_kind)
  WHERE status IN ('pending', 'unknown');
)sql"}});

// Parses without throwing: absent text or text that is not valid JSON both yield `fallback`, so
// one malformed stored value does not abort reading a whole list.
Json parse_or(const std::optional<std::string> &text, Json fallback) {
  if (!text)
    return fallback;
  Json j = Json::parse(*text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

// The order here must match the column indexes read_rule uses; deleted_at is not selected, since
// every query already filters it out.
constexpr const char *kRuleColumns =
    "id, company_id, account_id, name, definition, is_enabled, dry_run, rule_version, updated_at, "
    "created_at, last_run_at, last_run_status";

Rule read_rule(Statement &s) {
  Rule r;
  r.id = s.int64(0);
  r.company_id = s.int64(1);
  r.account_id = s.int64(2);
  r.name = s.text(3);
  r.definition = parse_or(s.text(4), Json::object());
  r.enabled = s.int64(5) != 0;
  r.dry_run = s.int64(6) != 0;
  r.version = static_cast<int>(s.int64(7));
  r.updated_at = s.text(8);
  r.created_at = s.int64(9);
  r.last_run_at = s.opt_int64(10);
  r.last_run_status = s.opt_text(11);
  return r;
}

// before_data comes last (index 15) although the table defines it earlier; read_execution depends
// on this order.
constexpr const char *kExecutionColumns =
    "id, company_id, account_id, rule_id, rule_name, performed_at, object_kind, object_id, "
    "object_name, patch, observed, status, reason, change_id, reconciled_at, before_data";

Execution read_execution(Statement &s) {
  Execution e;
  e.id = s.int64(0);
  e.company_id = s.int64(1);
  e.account_id = s.int64(2);
  e.rule_id = s.int64(3);
  e.rule_name = s.text(4);
  e.performed_at = s.int64(5);
  e.object_kind = s.text(6);
  e.object_id = s.text(7);
  e.object_name = s.text(8);
  e.patch = parse_or(s.text(9), Json::object());
  // A NULL observed column reads as JSON null, not as an empty object like patch does.
  e.observed = parse_or(s.opt_text(10), nullptr);
  e.status = s.text(11);
  e.reason = s.opt_text(12);
  e.change_id = s.opt_int64(13);
  e.reconciled_at = s.opt_int64(14);
  e.before = parse_or(s.opt_text(15), nullptr);
  return e;
}

// JSON null is stored as SQL NULL rather than the text "null", so the optional columns stay NULL
// when there is no value.
std::optional<std::string> json_text(const Json &j) {
  if (j.is_null())
    return std::nullopt;
  return j.dump();
}

} // namespace

// deleted_at stays NULL; the version is widened to 64 bits to match the other bound integers.
std::int64_t insert_rule(Connection &c, const Rule &r) {
  c.exec("INSERT INTO automation_rules (company_id, account_id, name, definition, is_enabled, "
         "dry_run, rule_version, updated_at, created_at, last_run_at, last_run_status) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.company_id, r.account_id, r.name, r.definition.dump(), r.enabled, r.dry_run,
         static_cast<std::int64_t>(r.version), r.updated_at, r.created_at, r.last_run_at,
         r.last_run_status);
  return c.last_insert_rowid();
}

// Filtering on company_id makes an id belonging to another company return nullopt, just like a
// soft-deleted rule does.
std::optional<Rule> find_rule(Connection &c, std::int64_t company_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kRuleColumns +
                       " FROM automation_rules WHERE id = ? AND company_id = ? AND deleted_at IS NULL",
                   id, company_id);
  if (!s.step())
    return std::nullopt;
  return read_rule(s);
}

std::vector<Rule> list_rules(Connection &c, std::int64_t company_id, std::int64_t account_id) {
  std::vector<Rule> out;
  auto s = c.query(std::string("SELECT ") + kRuleColumns +
                       " FROM automation_rules WHERE company_id = ? AND account_id = ? AND "
                       "deleted_at IS NULL ORDER BY id",
                   company_id, account_id);
  while (s.step())
    out.push_back(read_rule(s));
  return out;
}

// Covers every company, in id order, and skips soft-deleted rules.
std::vector<Rule> enabled_rules(Connection &c) {
  std::vector<Rule> out;
  auto s = c.query(std::string("SELECT ") + kRuleColumns +
                   " FROM automation_rules WHERE is_enabled = 1 AND deleted_at IS NULL ORDER BY id");
  while (s.step())
    out.push_back(read_rule(s));
  return out;
}

// Only name, definition, the two flags and updated_at change; account, version, creation time and
// last-run fields stay as inserted.
void update_rule(Connection &c, const Rule &r) {
  c.exec("UPDATE automation_rules SET name = ?, definition = ?, is_enabled = ?, dry_run = ?, "
         "updated_at = ? WHERE id = ?",
         r.name, r.definition.dump(), r.enabled, r.dry_run, r.updated_at, r.id);
}

void set_run_result(Connection &c, std::int64_t id, std::int64_t at, const std::string &status) {
  c.exec("UPDATE automation_rules SET last_run_at = ?, last_run_status = ? WHERE id = ?", at,
         status, id);
}

// A soft delete that also clears is_enabled, so enabled_rules stops returning the rule. Its
// execution rows are left untouched and keep the rule's name.
void delete_rule(Connection &c, std::int64_t id, std::int64_t at) {
  c.exec("UPDATE automation_rules SET deleted_at = ?, is_enabled = 0 WHERE id = ?", at, id);
}

// dry_run and version live in columns, but the API shows them inside action.params, overwriting
// any keys of the same name in the stored definition. Missing definition parts become an empty
// object, or "" for scopeKind.
Json rule_json(const Rule &r) {
  Json action = r.definition.value("action", Json::object());
  Json params = action.value("params", Json::object());
  params["dryRun"] = r.dry_run;
  params["version"] = r.version;
  action["params"] = params;
  Json out = {{"id", std::to_string(r.id)},
              {"accountId", std::to_string(r.account_id)},
              {"ruleName", r.name},
              {"scopeKind", r.definition.value("scopeKind", "")},
              {"scopeFilter", r.definition.value("scopeFilter", Json::object())},
              {"condition", r.definition.value("condition", Json::object())},
              {"action", action},
              {"isEnabled", r.enabled},
              {"lastRunAt", r.last_run_at ? Json(iso8601(*r.last_run_at)) : Json(nullptr)},
              {"updatedAt", r.updated_at},
              {"createdAt", iso8601(r.created_at)}};
  // A rule that never ran has lastRunAt as explicit null but no lastRunStatus key at all.
  if (r.last_run_status)
    out["lastRunStatus"] = *r.last_run_status;
  return out;
}

std::int64_t insert_execution(Connection &c, const Execution &e) {
  c.exec("INSERT INTO automation_executions (company_id, account_id, rule_id, rule_name, "
         "performed_at, object_kind, object_id, object_name, patch, observed, status, reason, "
         "change_id, reconciled_at, before_data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.company_id, e.account_id, e.rule_id, e.rule_name, e.performed_at, e.object_kind,
         e.object_id, e.object_name, e.patch.dump(), json_text(e.observed), e.status, e.reason,
         e.change_id, e.reconciled_at, json_text(e.before));
  return c.last_insert_rowid();
}

// Only the outcome fields change; patch, before_data, object fields and performed_at keep their
// inserted values.
void update_execution(Connection &c, const Execution &e) {
  c.exec("UPDATE automation_executions SET status = ?, observed = ?, reason = ?, change_id = ?, "
         "reconciled_at = ? WHERE id = ?",
         e.status, json_text(e.observed), e.reason, e.change_id, e.reconciled_at, e.id);
}

// Matching rule_id and company_id as well means an execution id taken from another rule or company
// is not found.
std::optional<Execution> find_execution(Connection &c, std::int64_t company_id,
                                        std::int64_t rule_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kExecutionColumns +
                       " FROM automation_executions WHERE id = ? AND rule_id = ? AND company_id = ?",
                   id, rule_id, company_id);
  if (!s.step())
    return std::nullopt;
  return read_execution(s);
}

std::vector<Execution> list_executions(Connection &c, std::int64_t company_id,
                                       std::int64_t account_id, int limit) {
  std::vector<Execution> out;
  auto s = c.query(std::string("SELECT ") + kExecutionColumns +
                       " FROM automation_executions WHERE company_id = ? AND account_id = ? "
                       "ORDER BY id DESC LIMIT ?",
                   company_id, account_id, static_cast<std::int64_t>(limit));
  while (s.step())
    out.push_back(read_execution(s));
  return out;
}

// Shaped like an audit entry: entityId holds the rule id and the object details go under
// afterData. reason and changeId appear only when set.
Json execution_json(const Execution &e) {
  Json after = {{"objectName", e.object_name}, {"objectId", e.object_id},
                {"objectKind", e.object_kind}, {"patch", e.patch},
                {"observed", e.observed},      {"status", e.status}};
  if (e.reason)
    after["reason"] = *e.reason;
  if (e.change_id)
    after["changeId"] = std::to_string(*e.change_id);
  return {{"id", std::to_string(e.id)},
          {"entityId", std::to_string(e.rule_id)},
          {"ruleName", e.rule_name},
          {"accountId", std::to_string(e.account_id)},
          {"performedAt", iso8601(e.performed_at)},
          {"afterData", after}};
}

// Objects of this kind with an execution still pending or unknown; read through the partial index
// automation_executions_open.
std::set<std::string> unresolved_objects(Connection &c, std::int64_t account_id,
                                         const std::string &kind) {
  std::set<std::string> out;
  auto s = c.query("SELECT object_id FROM automation_executions WHERE account_id = ? AND "
                   "object_kind = ? AND status IN ('pending', 'unknown')",
                   account_id, kind);
  while (s.step())
    out.insert(s.text(0));
  return out;
}

// The latest performed_at per object since `since`, counting only settled statuses. An object with
// a skipped execution at 100 and a confirmed one at 250 maps to 250. Pending or unknown rows, and
// any other status, are not counted.
std::map<std::string, std::int64_t> last_rule_changes(Connection &c, std::int64_t account_id,
                                                      const std::string &kind,
                                                      std::int64_t since) {
  std::map<std::string, std::int64_t> out;
  auto s = c.query("SELECT object_id, MAX(performed_at) FROM automation_executions "
                   "WHERE account_id = ? AND object_kind = ? AND performed_at >= ? AND status IN "
                   "('confirmed', 'skipped', 'reconciled_match', 'reconciled_different') "
                   "GROUP BY object_id",
                   account_id, kind, since);
  while (s.step())
    out[s.text(0)] = s.int64(1);
  return out;
}

// The account must belong to the company through its enterprise_id, otherwise nullopt.
std::optional<AccountInfo> account_of(Connection &c, std::int64_t company_id,
                                      std::int64_t account_id) {
  auto s = c.query("SELECT id, account_name, currency_code, timezone FROM ads_accounts "
                   "WHERE id = ? AND enterprise_id = ?",
                   account_id, company_id);
  if (!s.step())
    return std::nullopt;
  return AccountInfo{s.int64(0), s.text(1), s.text(2), s.text(3)};
}

// True only when every distinct id is a campaign of the account. Duplicates collapse on both
// sides: [3, 3] needs one match. An empty list gives 0 == 0 and so returns true, and a missing
// count reads as 0.
bool campaigns_of_account(Connection &c, std::int64_t account_id,
                          const std::vector<std::int64_t> &campaign_ids) {
  Json ids = campaign_ids;
  const auto found = c.scalar_int("SELECT COUNT(DISTINCT id) FROM ads_campaigns WHERE account_id "
                                  "= ? AND id IN (SELECT value FROM json_each(?))",
                                  account_id, ids.dump());
  const std::set<std::int64_t> unique(campaign_ids.begin(), campaign_ids.end());
  return found.value_or(0) == static_cast<std::int64_t>(unique.size());
}

std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t account_id) {
  std::map<std::int64_t, std::string> out;
  auto s = c.query("SELECT id, campaign_name FROM ads_campaigns WHERE account_id = ?", account_id);
  while (s.step())
    out[s.int64(0)] = s.text(1);
  return out;
}

Figures &Figures::operator+=(const Figures &o) {
  impressions += o.impressions;
  clicks += o.clicks;
  spend += o.spend;
  sales7 += o.sales7;
  sales14 += o.sales14;
  orders7 += o.orders7;
  orders14 += o.orders14;
  return *this;
}

Figures &Figures::operator-=(const Figures &o) {
  impressions -= o.impressions;
  clicks -= o.clicks;
  spend -= o.spend;
  sales7 -= o.sales7;
  sales14 -= o.sales14;
  orders7 -= o.orders7;
  orders14 -= o.orders14;
  return *this;
}

// Sponsored Products take the 7-day sales and orders, other campaign types the 14-day ones.
// Impressions, clicks and spend are copied as they are.
void Candidate::set_figures(const Figures &f) {
  impressions = f.impressions;
  clicks = f.clicks;
  spend = f.spend;
  sales = sponsored_products ? f.sales7 : f.sales14;
  orders = sponsored_products ? f.orders7 : f.orders14;
}

// Runs metrics::aggregate once per campaign type, each with its own attribution window, and sums
// the rows per object id. Window 1 feeds sales7 and orders7, window 2 feeds sales14 and orders14,
// and a missing sales or orders value counts as 0. Any kind other than "keyword" or "ad_group" is
// aggregated at campaign level.
std::unordered_map<std::int64_t, Figures> figures(Connection &c, std::int64_t company_id,
                                                  std::int64_t account_id, const std::string &kind,
                                                  const std::string &from_day,
                                                  const std::string &to_day) {
  std::unordered_map<std::int64_t, Figures> out;
  metrics::Query q;
  q.enterprise_id = company_id;
  q.account_ids = {account_id};
  q.from = from_day;
  q.to = to_day;
  q.level = kind == "keyword"    ? metrics::Level::Keyword
            : kind == "ad_group" ? metrics::Level::AdGroup
                                 : metrics::Level::Campaign;
  // Sponsored Products attribute over 7 days, Brands and Display over 14 (their only window).
  const struct {
    const char *type;
    int window;
  } windows[] = {{"sponsoredProducts", 1}, {"sponsoredBrands", 2}, {"sponsoredDisplay", 2}};
  for (const auto &w : windows) {
    q.campaign_type = w.type;
    q.window = w.window;
    for (const metrics::Row &r : metrics::aggregate(c, q)) {
      Figures &x = out[r.id];
      x.impressions += r.impressions;
      x.clicks += r.clicks;
      x.spend += r.spend;
      (w.window == 1 ? x.sales7 : x.sales14) += r.sales.value_or(0);
      (w.window == 1 ? x.orders7 : x.orders14) += r.orders.value_or(0);
    }
  }
  return out;
}

// The SQL uses numbered parameters: ?1 is the account, ?2 is the campaign ids as a JSON array
// (NULL when the list is empty, which means every campaign rather than none), and ?3 lets every
// state through. The campaign query selects id twice, so campaign_id is the object's own id, and
// it returns NULL as bid. Keywords fall back to the ad group's default_bid, and negative keywords
// are excluded.
std::vector<Candidate> objects(Connection &c, std::int64_t account_id, const std::string &kind,
                               const std::vector<std::int64_t> &campaign_ids, bool every_state) {
  const std::optional<std::string> filter =
      campaign_ids.empty() ? std::nullopt : std::optional(Json(campaign_ids).dump());
  const char *sql =
      kind == "keyword"
          ? "SELECT k.id, k.keyword_text, k.campaign_id, k.platform_id, COALESCE(k.bid, "
            "g.default_bid), c.campaign_type, k.state FROM ads_keywords k JOIN ads_campaigns c ON "
            "c.id = k.campaign_id LEFT JOIN ads_ad_groups g ON g.id = k.ad_group_id WHERE "
            "k.account_id = ?1 AND k.is_negative = 0 AND (?3 OR k.state = 'enabled') AND (?2 IS "
            "NULL OR k.campaign_id IN (SELECT value FROM json_each(?2))) ORDER BY k.id"
      : kind == "ad_group"
          ? "SELECT g.id, g.name, g.campaign_id, g.platform_id, g.default_bid, c.campaign_type, "
            "g.state FROM ads_ad_groups g JOIN ads_campaigns c ON c.id = g.campaign_id WHERE "
            "g.account_id = ?1 AND (?3 OR g.state = 'enabled') AND (?2 IS NULL OR g.campaign_id "
            "IN (SELECT value FROM json_each(?2))) ORDER BY g.id"
          : "SELECT id, campaign_name, id, platform_id, NULL, campaign_type, status FROM "
            "ads_campaigns WHERE account_id = ?1 AND (?3 OR status = 'enabled') AND (?2 IS NULL "
            "OR id IN (SELECT value FROM json_each(?2))) ORDER BY id";
  std::vector<Candidate> out;
  // The SQL leaves ?3 unused until the third argument is bound, so the bind order must follow ?1,
  // ?2, ?3.
  auto s = c.query(sql, account_id, filter, every_state);
  while (s.step()) {
    Candidate x;
    x.id = s.int64(0);
    x.name = s.text(1);
    x.campaign_id = s.int64(2);
    x.platform_id = s.text(3);
    x.bid = s.opt_int64(4);
    x.sponsored_products = s.text(5) == "sponsoredProducts";
    x.state = s.text(6);
    out.push_back(std::move(x));
  }
  return out;
}

std::vector<Candidate> candidates(Connection &c, std::int64_t company_id, std::int64_t account_id,
                                  const std::string &kind,
                                  const std::vector<std::int64_t> &campaign_ids,
                                  const std::string &from_day, const std::string &to_day) {
  // Only enabled objects. An object with no metric rows in the range keeps Candidate's default
  // figures.
  std::vector<Candidate> out = objects(c, account_id, kind, campaign_ids, false);
  const auto sums = figures(c, company_id, account_id, kind, from_day, to_day);
  for (Candidate &x : out)
    if (auto it = sums.find(x.id); it != sums.end())
      x.set_figures(it->second);
  return out;
}

// Every status, strictly before `until`, oldest first, with id breaking ties between equal
// timestamps.
std::vector<Execution> executions_before(Connection &c, std::int64_t account_id,
                                         const std::string &kind, std::int64_t until) {
  std::vector<Execution> out;
  auto s = c.query(std::string("SELECT ") + kExecutionColumns +
                       " FROM automation_executions WHERE account_id = ? AND object_kind = ? AND "
                       "performed_at < ? ORDER BY performed_at, id",
                   account_id, kind, until);
  while (s.step())
    out.push_back(read_execution(s));
  return out;
}

// Changes from audit entries of any source except automation, in time order. Entity ids that
// ads::parse_local_id rejects are skipped.
std::vector<LoggedChange> other_changes_since(Connection &c, std::int64_t company_id,
                                              std::int64_t account_id, const std::string &kind,
                                              std::int64_t since) {
  std::vector<LoggedChange> out;
  auto s = c.query("SELECT performed_at, entity_id, before_data, after_data FROM audit_entries "
                   "WHERE company_id = ? AND account_id = ? AND entity_kind = ? AND source <> "
                   "'automation' AND performed_at >= ? ORDER BY performed_at, id",
                   company_id, account_id, kind, since);
  while (s.step()) {
    const auto id = ads::parse_local_id(s.text(1));
    if (!id)
      continue;
    out.push_back({s.int64(0), *id, parse_or(s.opt_text(2), nullptr), parse_or(s.opt_text(3), nullptr)});
  }
  return out;
}

std::optional<ObjectRecord> find_object(Connection &c, const std::string &kind, std::int64_t id) {
  // The column order is the same for all three kinds and is read by index below; the campaign
  // query yields a NULL bid.
  const char *sql =
      kind == "keyword"
          ? "SELECT k.updated_at, k.platform_id, k.keyword_text, k.state, COALESCE(k.bid, "
            "g.default_bid), k.account_id, k.enterprise_id FROM ads_keywords k LEFT JOIN "
            "ads_ad_groups g ON g.id = k.ad_group_id WHERE k.id = ?"
      : kind == "ad_group"
          ? "SELECT updated_at, platform_id, name, state, default_bid, account_id, enterprise_id "
            "FROM ads_ad_groups WHERE id = ?"
          : "SELECT updated_at, platform_id, campaign_name, status, NULL, account_id, "
            "enterprise_id FROM ads_campaigns WHERE id = ?";
  auto s = c.query(sql, id);
  if (!s.step())
    return std::nullopt;
  ObjectRecord r;
  r.version = ads::version_text(s.int64(0));
  r.platform_id = s.text(1);
  r.name = s.text(2);
  r.state = s.text(3);
  r.bid = s.opt_int64(4);
  r.account_id = s.int64(5);
  r.company_id = s.int64(6);
  return r;
}

// Reads the current updated_at first, so ads::next_version can derive the new stamp from it and
// `now` (0 when the row has no value). COALESCE keeps a column unchanged when its optional is
// empty. Only keywords take a bid; for ad groups and campaigns `bid` is ignored.
ObjectRecord write_object(Connection &c, const std::string &kind, std::int64_t id,
                          const std::optional<std::string> &state,
                          const std::optional<std::int64_t> &bid, std::int64_t now) {
  const auto previous = c.scalar_int(kind == "keyword"    ? "SELECT updated_at FROM ads_keywords WHERE id = ?"
                                     : kind == "ad_group" ? "SELECT updated_at FROM ads_ad_groups WHERE id = ?"
                                                          : "SELECT updated_at FROM ads_campaigns WHERE id = ?",
                                     id);
  const std::int64_t stamp = ads::next_version(previous.value_or(0), now);
  if (kind == "keyword")
    c.exec("UPDATE ads_keywords SET state = COALESCE(?, state), bid = COALESCE(?, bid), "
           "updated_at = ? WHERE id = ?",
           state, bid, stamp, id);
  else if (kind == "ad_group")
    c.exec("UPDATE ads_ad_groups SET state = COALESCE(?, state), updated_at = ? WHERE id = ?",
           state, stamp, id);
  else
    c.exec("UPDATE ads_campaigns SET status = COALESCE(?, status), updated_at = ? WHERE id = ?",
           state, stamp, id);
  // Returns the row as it is after the update; the object is expected to exist.
  return *find_object(c, kind, id);
}

} // namespace talvex::store::automation
