/*
 * Stores the steps from insight to action for ad campaigns: insights with their proposals,
 * previews of a budget change, executions of those previews, and the demo's budget candidates. The
 * tables are registered as numbered schema steps under "ads.insights". Every reader fills its
 * struct by column position, so each SELECT order must follow the struct's member order.
 * ads_action_executions makes preview_id UNIQUE, so a preview can have at most one execution row.
 * set_campaign_budget writes a budget and a new updated_at version, and mark_demo_candidate calls
 * it before recording the candidate.
 */
#include "store/insights.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::insights {
namespace {

// Step 1 creates the three insight tables and the execution index, and step 2 adds the demo
// candidate table. In executions, reason, change_id and observed_budget are nullable, which is why
// execution_of reads them as optionals.
const MigrationRegistrar migrations("ads.insights", {{1, "insights, previews, executions", R"sql(
CREATE TABLE ads_insights (
  id TEXT PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  scenario TEXT NOT NULL,
  proposals TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE ads_action_previews (
  id TEXT PRIMARY KEY,
  insight_id TEXT NOT NULL,
  proposal_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  campaign_name TEXT NOT NULL,
  before_budget INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  currency TEXT NOT NULL,
  hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE ads_action_executions (
  id TEXT PRIMARY KEY,
  preview_id TEXT NOT NULL UNIQUE,
  enterprise_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  reason TEXT,
  change_id INTEGER,
  observed_budget INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_action_executions_user ON ads_action_executions(enterprise_id, user_id, campaign_id, created_at);
)sql"},
    {2, "demo budget candidates", R"sql(
-- Campaigns the demo prepared for a budget proposal (their daily budget lowered to their smallest
-- recent daily spend), so that a proposal appears over the default period.
CREATE TABLE ads_demo_budget_candidates (
  campaign_id INTEGER PRIMARY KEY,
  budget INTEGER NOT NULL
);
)sql"}}, 200);

// The positions follow kExecutionColumns, with indices 6 to 8 being the nullable columns.
Execution execution_of(Statement &s) {
  return Execution{s.text(0),       s.text(1),       s.int64(2),      s.int64(3),
                   s.int64(4),      s.text(5),       s.opt_text(6),   s.opt_int64(7),
                   s.opt_int64(8),  s.int64(9),      s.int64(10)};
}
// The text ends with a space so callers can append "WHERE ..." directly.
constexpr const char *kExecutionColumns =
    "SELECT id, preview_id, enterprise_id, user_id, campaign_id, status, reason, change_id, "
    "observed_budget, created_at, updated_at FROM ads_action_executions ";

} // namespace

std::optional<CampaignHead> find_campaign(Connection &c, std::int64_t enterprise_id,
                                          std::int64_t campaign_id) {
  // The enterprise_id condition makes a campaign of another enterprise return nullopt. The inner
  // join does the same for a campaign without an account row.
  auto s = c.query("SELECT c.id, c.account_id, c.platform_id, c.campaign_name, c.campaign_type, "
                   "c.budget_type, c.status, c.budget_amount, a.currency_code, c.updated_at "
                   "FROM ads_campaigns c JOIN ads_accounts a ON a.id = c.account_id "
                   "WHERE c.id = ? AND c.enterprise_id = ?",
                   campaign_id, enterprise_id);
  if (!s.step())
    return std::nullopt;
  CampaignHead h;
  h.id = s.int64(0);
  h.account_id = s.int64(1);
  h.platform_id = s.text(2);
  h.name = s.text(3);
  h.campaign_type = s.text(4);
  h.budget_type = s.text(5);
  h.status = s.text(6);
  // The budget is NULL when the campaign has none.
  h.budget = s.opt_int64(7);
  h.currency = s.opt_text(8);
  // An empty currency code is treated like NULL, so callers only need to test for absence.
  if (h.currency && h.currency->empty())
    h.currency.reset();
  h.updated_at = s.int64(9);
  return h;
}

std::optional<std::string> campaign_platform_id(Connection &c, std::int64_t campaign_id) {
  return c.scalar_text("SELECT platform_id FROM ads_campaigns WHERE id = ?", campaign_id);
}

std::int64_t set_campaign_budget(Connection &c, std::int64_t campaign_id, std::int64_t budget,
                                 std::int64_t now) {
  // A missing campaign reads as 0. The UPDATE then matches no row, but a version is still computed
  // and returned.
  const std::int64_t previous =
      c.scalar_int("SELECT updated_at FROM ads_campaigns WHERE id = ?", campaign_id).value_or(0);
  // The new updated_at comes from the old value and now through ads::next_version. It is returned
  // so the caller has the campaign's new version.
  const std::int64_t version = ads::next_version(previous, now);
  c.exec("UPDATE ads_campaigns SET budget_amount = ?, updated_at = ? WHERE id = ?", budget,
         version, campaign_id);
  return version;
}

void save_insight(Connection &c, const Insight &i) {
  c.exec("INSERT INTO ads_insights (id, enterprise_id, user_id, campaign_id, scenario, proposals, "
         "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
         i.id, i.enterprise_id, i.user_id, i.campaign_id, i.scenario, i.proposals.dump(),
         i.expires_at);
}

std::optional<Insight> find_insight(Connection &c, const std::string &id) {
  auto s = c.query("SELECT id, enterprise_id, user_id, campaign_id, scenario, proposals, "
                   "expires_at FROM ads_insights WHERE id = ?",
                   id);
  if (!s.step())
    return std::nullopt;
  // Proposals text that fails to parse comes back as a discarded Json value rather than throwing.
  return Insight{s.text(0), s.int64(1), s.int64(2), s.int64(3), s.text(4),
                 Json::parse(s.text(5), nullptr, false), s.int64(6)};
}

void save_preview(Connection &c, const Preview &p) {
  c.exec("INSERT INTO ads_action_previews (id, insight_id, proposal_id, enterprise_id, user_id, "
         "campaign_id, campaign_name, before_budget, amount, currency, hash, expires_at, "
         "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         p.id, p.insight_id, p.proposal_id, p.enterprise_id, p.user_id, p.campaign_id,
         p.campaign_name, p.before_budget, p.amount, p.currency, p.hash, p.expires_at,
         p.created_at);
}

std::optional<Preview> find_preview(Connection &c, const std::string &id) {
  auto s = c.query("SELECT id, insight_id, proposal_id, enterprise_id, user_id, campaign_id, "
                   "before_budget, amount, currency, campaign_name, hash, expires_at, created_at "
                   "FROM ads_action_previews WHERE id = ?",
                   id);
  if (!s.step())
    return std::nullopt;
  // Preview is filled by position, which is why the SELECT lists currency before campaign_name,
  // unlike the INSERT.
  return Preview{s.text(0),  s.text(1),  s.text(2),  s.int64(3), s.int64(4),
                 s.int64(5), s.int64(6), s.int64(7), s.text(8),  s.text(9),
                 s.text(10), s.int64(11), s.int64(12)};
}

void insert_execution(Connection &c, const Execution &e) {
  c.exec("INSERT INTO ads_action_executions (id, preview_id, enterprise_id, user_id, "
         "campaign_id, status, reason, change_id, observed_budget, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.id, e.preview_id, e.enterprise_id, e.user_id, e.campaign_id, e.status, e.reason,
         e.change_id, e.observed_budget, e.created_at, e.updated_at);
}

std::optional<Execution> find_execution(Connection &c, const std::string &id) {
  auto s = c.query(std::string(kExecutionColumns) + "WHERE id = ?", id);
  if (!s.step())
    return std::nullopt;
  return execution_of(s);
}

void update_execution(Connection &c, const Execution &e) {
  // id, preview_id, the owner columns and created_at are never changed after insert_execution.
  c.exec("UPDATE ads_action_executions SET status = ?, reason = ?, change_id = ?, "
         "observed_budget = ?, updated_at = ? WHERE id = ?",
         e.status, e.reason, e.change_id, e.observed_budget, e.updated_at, e.id);
}

std::vector<Execution> user_executions(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t user_id, std::int64_t campaign_id, int limit) {
  // Rows come newest first, id DESC orders rows with equal created_at, and limit caps how many
  // come back.
  auto s = c.query(std::string(kExecutionColumns) +
                       "WHERE enterprise_id = ? AND user_id = ? AND campaign_id = ? "
                       "ORDER BY created_at DESC, id DESC LIMIT ?",
                   enterprise_id, user_id, campaign_id, limit);
  std::vector<Execution> out;
  while (s.step())
    out.push_back(execution_of(s));
  return out;
}

bool has_demo_candidates(Connection &c) {
  // The count covers the whole table rather than one enterprise, so any marked candidate makes
  // this true.
  return c.scalar_int("SELECT COUNT(*) FROM ads_demo_budget_candidates") > 0;
}

// The enterprise and period are bound twice, once for spenders and once for steady. Steady days
// need spend above 0, more than 5 clicks and sales above 0. The ACOS test cross-multiplies to
// avoid division: a campaign at 20 spend and 100 sales in an account at 300 and 1000 passes, since
// 20*1000 = 20000 <= 300*100 = 30000. Within an account, equal ratios fall to the lower
// campaign_id.
std::vector<DemoCandidate> demo_candidates(Connection &c, std::int64_t enterprise_id,
                                           const std::string &from, const std::string &to) {
  // Per account, among its ten biggest spenders of the period (the dashboard's campaigns to
  // review), the one with the lowest ACOS, at most the account's, that spent and sold on at least
  // five days.
  auto s = c.query(
      "WITH spenders AS ("
      " SELECT f.account_id, f.campaign_id, SUM(f.spend) AS spend, SUM(f.sales_14d) AS sales,"
      "  ROW_NUMBER() OVER (PARTITION BY f.account_id ORDER BY SUM(f.spend) DESC, f.campaign_id)"
      "   AS spend_rank"
      " FROM ads_fact_campaign_daily f JOIN ads_campaigns c ON c.id = f.campaign_id"
      " WHERE c.enterprise_id = ? AND f.day BETWEEN ? AND ?"
      " GROUP BY f.account_id, f.campaign_id),"
      " accounts AS (SELECT account_id, SUM(spend) AS spend, SUM(sales) AS sales FROM spenders"
      "  GROUP BY account_id),"
      " steady AS ("
      " SELECT f.account_id, f.campaign_id, c.platform_id, MIN(f.spend) AS min_spend"
      " FROM ads_fact_campaign_daily f JOIN ads_campaigns c ON c.id = f.campaign_id"
      " WHERE c.enterprise_id = ? AND c.budget_type = 'daily' AND c.status = 'enabled'"
      "  AND f.day BETWEEN ? AND ? AND f.spend > 0 AND f.clicks > 5 AND f.sales_14d > 0"
      " GROUP BY f.account_id, f.campaign_id HAVING COUNT(*) >= 5)"
      " SELECT account_id, campaign_id, platform_id, min_spend FROM ("
      "  SELECT st.account_id, st.campaign_id, st.platform_id, st.min_spend,"
      "   ROW_NUMBER() OVER (PARTITION BY st.account_id ORDER BY"
      "    CAST(sp.spend AS REAL) / sp.sales, st.campaign_id) AS rank"
      "  FROM steady st JOIN spenders sp"
      "   ON sp.account_id = st.account_id AND sp.campaign_id = st.campaign_id"
      "  JOIN accounts a ON a.account_id = st.account_id"
      "  WHERE sp.spend_rank <= 10 AND sp.sales > 0 AND sp.spend * a.sales <= a.spend * sp.sales)"
      " WHERE rank = 1 ORDER BY account_id",
      enterprise_id, from, to, enterprise_id, from, to);
  // Each row carries the account, campaign, platform id and the smallest spend among the
  // campaign's steady days.
  std::vector<DemoCandidate> out;
  while (s.step())
    out.push_back({s.int64(0), s.int64(1), s.text(2), s.int64(3)});
  return out;
}

// The campaign budget is set first, and then the candidate row is written. INSERT OR REPLACE
// overwrites the recorded budget when a campaign is marked again, so both stored values stay
// equal.
void mark_demo_candidate(Connection &c, std::int64_t campaign_id, std::int64_t budget,
                         std::int64_t now) {
  set_campaign_budget(c, campaign_id, budget, now);
  c.exec("INSERT OR REPLACE INTO ads_demo_budget_candidates (campaign_id, budget) VALUES (?, ?)",
         campaign_id, budget);
}

} // namespace talvex::store::insights
