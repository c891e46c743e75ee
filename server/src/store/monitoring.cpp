/*
 * Stores the data behind today monitoring: report tasks per account, kind and site day, budget
 * snapshots, collection state, and simulated platform states. It also reads accounts and campaigns
 * for the monitor. Tasks move from requested to received once their ready_at passes, through
 * receive_due_tasks, and only a failed task can be requested again. Snapshots and collections are
 * replaced whole on each save. Simulated states use campaign_id 0 for states that apply to the
 * whole account.
 */
#include "store/monitoring.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::monitoring {
namespace {

// The composite primary keys make each task, snapshot and simulated state unique. The
// ads_today_tasks_due index serves the (state, ready_at) lookup in receive_due_tasks.
const MigrationRegistrar migrations("ads.monitoring", {{1, "today tasks and budget evidence", R"sql(
CREATE TABLE ads_today_tasks (
  account_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  site_day TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('requested', 'received', 'failed')),
  requested_at INTEGER NOT NULL,
  ready_at INTEGER NOT NULL,
  received_at INTEGER,
  PRIMARY KEY (account_id, kind, site_day)
) WITHOUT ROWID;
CREATE INDEX ads_today_tasks_due ON ads_today_tasks(state, ready_at);

CREATE TABLE ads_budget_snapshots (
  account_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL,
  budget INTEGER,
  usage_percent REAL,
  evaluated_at INTEGER,
  serving_status TEXT,
  delivery_issue TEXT,
  observed_at INTEGER,
  PRIMARY KEY (account_id, campaign_id)
) WITHOUT ROWID;

CREATE TABLE ads_budget_collections (
  account_id INTEGER PRIMARY KEY,
  received_at INTEGER,
  retry_reason TEXT,
  next_attempt_at INTEGER
);

-- What the simulated Amazon reports about an account or campaign beyond its entity copy.
CREATE TABLE ads_platform_sim_states (
  account_id INTEGER NOT NULL,
  campaign_id INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL,
  PRIMARY KEY (account_id, campaign_id, state)
) WITHOUT ROWID;
)sql"}},
                                    200);

std::optional<std::string> known(std::optional<std::string> v) {
  // An empty string becomes nullopt, just like a missing value, so callers test only for presence.
  return v && v->empty() ? std::nullopt : v;
}

} // namespace

bool request_today_task(Connection &c, std::int64_t account_id, const std::string &kind,
                        const std::string &site_day, std::int64_t now, std::int64_t ready_at) {
  // On conflict, the row is reset only when its state is failed. A requested or received task is
  // left alone, changes nothing, and the call returns false.
  return c.exec("INSERT INTO ads_today_tasks (account_id, kind, site_day, state, requested_at, "
                "ready_at) VALUES (?, ?, ?, 'requested', ?, ?) "
                "ON CONFLICT (account_id, kind, site_day) DO UPDATE SET state = 'requested', "
                "requested_at = excluded.requested_at, ready_at = excluded.ready_at "
                "WHERE ads_today_tasks.state = 'failed'",
                account_id, kind, site_day, now, ready_at) > 0;
}

int receive_due_tasks(Connection &c, std::int64_t now) {
  // received_at is set to the time the report became ready, not to `now`. With ready_at 1000 and
  // now 5000, received_at is 1000.
  return static_cast<int>(c.exec("UPDATE ads_today_tasks SET state = 'received', received_at = "
                                 "ready_at WHERE state = 'requested' AND ready_at <= ?",
                                 now));
}

std::vector<TodayTask> today_tasks(Connection &c, std::int64_t account_id,
                                   const std::string &site_day) {
  auto s = c.query("SELECT kind, state, requested_at, ready_at, received_at FROM ads_today_tasks "
                   "WHERE account_id = ? AND site_day = ? ORDER BY kind",
                   account_id, site_day);
  std::vector<TodayTask> out;
  while (s.step())
    out.push_back(
        {account_id, s.text(0), site_day, s.text(1), s.int64(2), s.int64(3), s.opt_int64(4)});
  return out;
}

std::vector<MonitoredAccount> connected_accounts(Connection &c, std::int64_t enterprise_id) {
  // Inactive accounts are always left out. An enterprise_id of 0 matches every enterprise. usable
  // then also takes auth_status into account.
  auto s = c.query("SELECT id, enterprise_id, account_name, currency_code, timezone, is_active, "
                   "auth_status FROM ads_accounts WHERE is_active = 1 AND (?1 = 0 OR "
                   "enterprise_id = ?1) ORDER BY id",
                   enterprise_id);
  std::vector<MonitoredAccount> out;
  while (s.step())
    out.push_back({s.int64(0), s.int64(1), s.text(2), known(s.opt_text(3)), known(s.opt_text(4)),
                   ads::account_usable(s.int64(5) != 0, s.opt_text(6))});
  return out;
}

std::vector<std::string> campaign_types(Connection &c, std::int64_t account_id) {
  auto s = c.query("SELECT DISTINCT campaign_type FROM ads_campaigns WHERE account_id = ? "
                   "ORDER BY campaign_type",
                   account_id);
  std::vector<std::string> out;
  while (s.step())
    out.push_back(s.text(0));
  return out;
}

std::vector<std::pair<std::int64_t, std::string>> campaign_type_of(Connection &c,
                                                                   std::int64_t account_id) {
  auto s = c.query("SELECT id, campaign_type FROM ads_campaigns WHERE account_id = ? ORDER BY id",
                   account_id);
  std::vector<std::pair<std::int64_t, std::string>> out;
  while (s.step())
    out.emplace_back(s.int64(0), s.text(1));
  return out;
}

std::vector<MonitoredCampaign> campaigns_of(Connection &c, std::int64_t account_id) {
  auto s =
      c.query("SELECT c.id, c.platform_id, c.campaign_name, c.campaign_type, "
              "(SELECT COUNT(*) FROM ads_ad_groups g WHERE g.campaign_id = c.id), "
              "(SELECT COUNT(*) FROM ads_product_ads p WHERE p.campaign_id = c.id), "
              "c.status, c.start_date, c.end_date, c.portfolio_id IS NOT NULL, c.budget_amount "
              "FROM ads_campaigns c WHERE c.account_id = ? ORDER BY c.id",
              account_id);
  std::vector<MonitoredCampaign> out;
  while (s.step())
    out.push_back({s.int64(0), s.text(1), s.text(2), s.text(3), s.int64(4), s.int64(5), s.text(6),
                   s.opt_text(7), s.opt_text(8), s.int64(9) != 0, s.opt_int64(10)});
  return out;
}

bool has_sim_state(Connection &c, std::int64_t account_id, std::optional<std::int64_t> campaign_id,
                   const std::string &state) {
  // A missing campaign_id is stored and matched as 0, which is the account-wide row.
  return c.scalar_int("SELECT COUNT(*) FROM ads_platform_sim_states WHERE account_id = ? AND "
                      "campaign_id = ? AND state = ?",
                      account_id, campaign_id.value_or(0), state) > 0;
}

void add_sim_state(Connection &c, std::int64_t account_id, std::optional<std::int64_t> campaign_id,
                   const std::string &state) {
  // Adding a state that already exists does nothing.
  c.exec("INSERT OR IGNORE INTO ads_platform_sim_states (account_id, campaign_id, state) VALUES "
         "(?, ?, ?)",
         account_id, campaign_id.value_or(0), state);
}

bool any_sim_state(Connection &c) {
  return c.scalar_int("SELECT COUNT(*) FROM ads_platform_sim_states") > 0;
}

void save_snapshot(Connection &c, const BudgetSnapshot &s) {
  // REPLACE rewrites the whole row, so a field left unset in `s` overwrites the stored value with
  // NULL.
  c.exec("INSERT OR REPLACE INTO ads_budget_snapshots (account_id, campaign_id, budget, "
         "usage_percent, evaluated_at, serving_status, delivery_issue, observed_at) VALUES "
         "(?, ?, ?, ?, ?, ?, ?, ?)",
         s.account_id, s.campaign_id, s.budget, s.usage_percent, s.evaluated_at, s.serving_status,
         s.delivery_issue, s.observed_at);
}

std::vector<BudgetSnapshot> snapshots_of(Connection &c, std::int64_t account_id) {
  auto s = c.query("SELECT campaign_id, budget, usage_percent, evaluated_at, serving_status, "
                   "delivery_issue, observed_at FROM ads_budget_snapshots WHERE account_id = ? "
                   "ORDER BY campaign_id",
                   account_id);
  std::vector<BudgetSnapshot> out;
  while (s.step()) {
    BudgetSnapshot b;
    b.account_id = account_id;
    b.campaign_id = s.int64(0);
    b.budget = s.opt_int64(1);
    // Checked for null first, so a missing percentage stays nullopt instead of being read as a
    // number.
    if (!s.is_null(2))
      b.usage_percent = s.real(2);
    b.evaluated_at = s.opt_int64(3);
    b.serving_status = s.opt_text(4);
    b.delivery_issue = s.opt_text(5);
    b.observed_at = s.opt_int64(6);
    out.push_back(std::move(b));
  }
  return out;
}

void save_collection(Connection &c, const Collection &s) {
  // Like save_snapshot, this replaces the whole row, so any unset field is cleared.
  c.exec("INSERT OR REPLACE INTO ads_budget_collections (account_id, received_at, retry_reason, "
         "next_attempt_at) VALUES (?, ?, ?, ?)",
         s.account_id, s.received_at, s.retry_reason, s.next_attempt_at);
}

std::optional<Collection> collection_of(Connection &c, std::int64_t account_id) {
  auto s = c.query("SELECT received_at, retry_reason, next_attempt_at FROM ads_budget_collections "
                   "WHERE account_id = ?",
                   account_id);
  // No row means no collection state has been saved for this account yet.
  if (!s.step())
    return std::nullopt;
  return Collection{account_id, s.opt_int64(0), s.opt_text(1), s.opt_int64(2)};
}

} // namespace talvex::store::monitoring
