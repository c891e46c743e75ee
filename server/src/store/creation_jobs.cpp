/*
 * Stores creation jobs in SQL tables and maps each row to a Job whose input and steps are JSON
 * text columns parsed on read. All lookups share one column list and one row mapper, so every read
 * fills the same fields. Writes to the job body go through save's compare-and-set on the version.
 * The worker claim lives in separate columns that only claim, release and the restart sweep touch.
 * The same file also answers the product and account lookups that job creation checks against.
 */
#include "store/creation_jobs.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::creation {
namespace {

// The status CHECK allows only the eight job states. The UNIQUE pair of enterprise and request key
// means find_by_key matches at most one job. The account index matches list's filter and its id
// ordering.
const MigrationRegistrar migrations("ads.creation_jobs", {{1, "creation jobs", R"sql(
-- A campaign to build on Amazon: the saved input, the planned steps and how far they got.
CREATE TABLE ads_creation_jobs (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  created_by INTEGER NOT NULL,
  request_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'ready', 'queued', 'running', 'succeeded',
                                         'failed', 'unknown', 'cancelled')),
  version INTEGER NOT NULL,
  input TEXT NOT NULL,
  input_hash TEXT NOT NULL DEFAULT '',
  preview_expires_at INTEGER,
  steps TEXT NOT NULL DEFAULT '[]',
  error TEXT NOT NULL DEFAULT '',
  settle_at INTEGER,
  worker_owner TEXT,
  worker_until INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, request_key)
);
CREATE INDEX ads_creation_jobs_account ON ads_creation_jobs(account_id, id);
)sql"}});

// Ends in a space so a WHERE clause can be appended. worker_owner and worker_until are left out,
// so a Job never carries its claim.
constexpr const char *kColumns =
    "SELECT id, enterprise_id, account_id, created_by, request_key, request_hash, status, "
    "version, input, input_hash, preview_expires_at, steps, error, settle_at, created_at, "
    "updated_at FROM ads_creation_jobs ";

// Parses without throwing. Text that is not valid JSON yields the fallback, so a damaged input
// reads as an empty object and damaged steps as an empty array.
Json parse_or(const std::string &text, Json fallback) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

// Column positions follow kColumns exactly; adding a column means changing both together.
Job row(Statement &s) {
  Job j;
  j.id = s.int64(0);
  j.enterprise_id = s.int64(1);
  j.account_id = s.int64(2);
  j.created_by = s.int64(3);
  j.request_key = s.text(4);
  j.request_hash = s.text(5);
  j.status = s.text(6);
  j.version = s.int64(7);
  j.input = parse_or(s.text(8), Json::object());
  j.input_hash = s.text(9);
  j.preview_expires = s.opt_int64(10);
  j.steps = parse_or(s.text(11), Json::array());
  j.error = s.text(12);
  j.settle_at = s.opt_int64(13);
  j.created_at = s.int64(14);
  j.updated_at = s.int64(15);
  return j;
}

std::optional<Job> one(Statement s) {
  if (!s.step())
    return std::nullopt;
  return row(s);
}

} // namespace

// Only the listed columns are written. input_hash and error take their '' defaults, and
// preview_expires_at and settle_at stay NULL until save writes them.
std::int64_t insert(Connection &c, const Job &j) {
  c.exec("INSERT INTO ads_creation_jobs (enterprise_id, account_id, created_by, request_key, "
         "request_hash, status, version, input, steps, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         j.enterprise_id, j.account_id, j.created_by, j.request_key, j.request_hash, j.status,
         j.version, j.input.dump(), j.steps.dump(), j.created_at, j.updated_at);
  return c.last_insert_rowid();
}

std::optional<Job> find(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  return one(c.query(std::string(kColumns) + "WHERE enterprise_id = ? AND id = ?", enterprise_id,
                     id));
}

std::optional<Job> find_any(Connection &c, std::int64_t id) {
  return one(c.query(std::string(kColumns) + "WHERE id = ?", id));
}

std::optional<Job> find_by_key(Connection &c, std::int64_t enterprise_id,
                               const std::string &request_key) {
  return one(c.query(std::string(kColumns) +
                         "WHERE enterprise_id = ? AND request_key = ?",
                     enterprise_id, request_key));
}

// Returns at most 500 jobs, highest id first, so older jobs beyond that cap are not returned.
std::vector<Job> list(Connection &c, std::int64_t enterprise_id, std::int64_t account_id) {
  std::vector<Job> out;
  auto s = c.query(std::string(kColumns) + "WHERE enterprise_id = ? AND account_id = ? "
                                           "ORDER BY id DESC LIMIT 500",
                   enterprise_id, account_id);
  while (s.step())
    out.push_back(row(s));
  return out;
}

// The WHERE matches only while the stored version still equals j.version. Example: j.version 3
// against a stored 3 writes version 4, and j becomes 4. If another save already made it 4, n is 0,
// j is left untouched and the caller has to reread the job.
bool save(Connection &c, Job &j, std::int64_t now) {
  const int n = c.exec(
      "UPDATE ads_creation_jobs SET status = ?, input = ?, input_hash = ?, preview_expires_at = ?, "
      "steps = ?, error = ?, settle_at = ?, version = version + 1, updated_at = ? "
      "WHERE id = ? AND version = ?",
      j.status, j.input.dump(), j.input_hash, j.preview_expires, j.steps.dump(), j.error,
      j.settle_at, now, j.id, j.version);
  if (n != 1)
    return false;
  ++j.version;
  j.updated_at = now;
  return true;
}

// Succeeds when the job is unclaimed, already held by this owner (a renewal), or the old claim has
// run out. Example: "a" holds until 1000; "b" fails at now_real 1000 because the test is strictly
// less-than, and wins at 1001.
bool claim(Connection &c, std::int64_t id, const std::string &owner, std::int64_t now_real,
           std::int64_t until_real) {
  return c.exec("UPDATE ads_creation_jobs SET worker_owner = ?, worker_until = ? WHERE id = ? AND "
                "(worker_owner IS NULL OR worker_owner = ? OR worker_until < ?)",
                owner, until_real, id, owner, now_real) == 1;
}

// Clears only this owner's claim, so a worker whose claim was taken over cannot free the new
// holder's.
void release(Connection &c, std::int64_t id, const std::string &owner) {
  c.exec("UPDATE ads_creation_jobs SET worker_owner = NULL, worker_until = NULL "
         "WHERE id = ? AND worker_owner = ?",
         id, owner);
}

std::vector<std::int64_t> release_all_after_restart(Connection &c, const std::string &job_kind,
                                                    std::int64_t now_sim) {
  // Clears every claim on every job, not just this kind's. Running scheduler rows of job_kind go
  // back to pending, due at now_sim, so they run again at once.
  c.exec("UPDATE ads_creation_jobs SET worker_owner = NULL, worker_until = NULL "
         "WHERE worker_owner IS NOT NULL");
  c.exec("UPDATE ads_jobs SET state = 'pending', lease_owner = NULL, lease_until = NULL, "
         "due_at = ? WHERE kind = ? AND state = 'running'",
         now_sim, job_kind);
  std::vector<std::int64_t> out;
  // Jobs in 'unknown' are returned only when a settle time is set.
  auto s = c.query("SELECT id FROM ads_creation_jobs WHERE status IN ('queued', 'running') "
                   "OR (status = 'unknown' AND settle_at IS NOT NULL)");
  while (s.step())
    out.push_back(s.int64(0));
  return out;
}

std::optional<Product> product(Connection &c, std::int64_t account_id, const std::string &sku) {
  auto s = c.query("SELECT asin, selectable FROM ads_products WHERE account_id = ? AND sku = ?",
                   account_id, sku);
  if (!s.step())
    return std::nullopt;
  // selectable is stored as an integer; any nonzero value reads as true.
  return Product{s.text(0), s.int64(1) != 0};
}

std::optional<std::string> first_selectable_sku(Connection &c, std::int64_t account_id) {
  return c.scalar_text(
      "SELECT sku FROM ads_products WHERE account_id = ? AND selectable = 1 ORDER BY id LIMIT 1",
      account_id);
}

// The enterprise condition makes another enterprise's account read as absent. A NULL profile id
// comes back as an empty string, and usable is whatever ads::account_usable makes of the active
// flag and the auth status.
std::optional<Account> account(Connection &c, std::int64_t enterprise_id,
                               std::int64_t account_id) {
  auto s = c.query("SELECT id, account_name, currency_code, timezone, COALESCE(profile_id, ''), "
                   "is_active, auth_status FROM ads_accounts WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, account_id);
  if (!s.step())
    return std::nullopt;
  return Account{s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4),
                 ads::account_usable(s.int64(5) != 0, s.opt_text(6))};
}

} // namespace talvex::store::creation
