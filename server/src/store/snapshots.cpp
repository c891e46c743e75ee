/*
 * Defines the snapshot and restore tables and maps their rows to Snapshot and Restore. Every JSON
 * field is stored as dumped text and parsed back on read. Inserts return the new rowid, and reads
 * filter by enterprise, so an id of another enterprise yields nothing. A restore is inserted once,
 * then rewritten by update_restore with a new status, new items and new field lists. Its
 * enterprise, account, snapshot, campaign, user and timestamps are left as inserted.
 */
#include "store/snapshots.hpp"

namespace talvex::store::snapshots {
namespace {

// campaign_id in snapshots and snapshot_id in restores may be NULL. Both tables are indexed by
// enterprise, account and id to serve the newest-first listings.
const MigrationRegistrar kMigrations("ads.snapshots", {{1, "snapshots", R"sql(
CREATE TABLE ads_snapshots (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  campaign_id INTEGER,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  data TEXT NOT NULL,
  created_by TEXT,
  notes TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX ads_snapshots_account ON ads_snapshots(enterprise_id, account_id, id);
CREATE TABLE ads_snapshot_restores (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  snapshot_id INTEGER,
  campaign_id INTEGER NOT NULL,
  status TEXT,
  items TEXT NOT NULL,
  pushed_fields TEXT NOT NULL,
  local_only_fields TEXT NOT NULL,
  user_id INTEGER,
  performed_by TEXT NOT NULL,
  performed_at INTEGER NOT NULL
);
CREATE INDEX ads_snapshot_restores_account ON ads_snapshot_restores(enterprise_id, account_id, id);
)sql"}});

// The column order here fixes the indexes that snapshot_of reads, so the two must change together.
// The trailing space lets a WHERE clause be appended directly.
constexpr const char *kSnapshotColumns =
    "SELECT id, enterprise_id, account_id, campaign_id, kind, name, data, created_by, notes, "
    "created_at FROM ads_snapshots ";

Snapshot snapshot_of(const Statement &s) {
  Snapshot x;
  x.id = s.int64(0);
  x.enterprise_id = s.int64(1);
  x.account_id = s.int64(2);
  x.campaign_id = s.opt_int64(3);
  x.kind = s.text(4);
  x.name = s.text(5);
  // Malformed stored JSON becomes a discarded value instead of throwing.
  x.data = Json::parse(s.text(6), nullptr, false);
  x.created_by = s.opt_text(7);
  x.notes = s.opt_text(8);
  x.created_at = s.int64(9);
  return x;
}

// The column order here fixes the indexes that restore_of reads, and the trailing space lets a
// WHERE clause follow directly.
constexpr const char *kRestoreColumns =
    "SELECT id, enterprise_id, account_id, snapshot_id, campaign_id, status, items, pushed_fields, "
    "local_only_fields, user_id, performed_by, performed_at FROM ads_snapshot_restores ";

Restore restore_of(const Statement &s) {
  Restore r;
  r.id = s.int64(0);
  r.enterprise_id = s.int64(1);
  r.account_id = s.int64(2);
  r.snapshot_id = s.opt_int64(3);
  r.campaign_id = s.int64(4);
  r.status = s.opt_text(5);
  // The three JSON columns are parsed with exceptions off, like the snapshot data.
  r.items = Json::parse(s.text(6), nullptr, false);
  r.pushed_fields = Json::parse(s.text(7), nullptr, false);
  r.local_only_fields = Json::parse(s.text(8), nullptr, false);
  r.user_id = s.opt_int64(9);
  r.performed_by = s.text(10);
  r.performed_at = s.int64(11);
  return r;
}

} // namespace

std::int64_t insert(Connection &c, const Snapshot &s) {
  c.exec("INSERT INTO ads_snapshots (enterprise_id, account_id, campaign_id, kind, name, data, "
         "created_by, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         s.enterprise_id, s.account_id, s.campaign_id, s.kind, s.name, s.data.dump(),
         s.created_by, s.notes, s.created_at);
  // Read on the same connection straight after the insert, to get this row's id.
  return c.last_insert_rowid();
}

std::vector<Snapshot> list(Connection &c, std::int64_t enterprise_id, std::int64_t account_id) {
  // ORDER BY id DESC gives newest first, relying on ids rising with each insert.
  auto s = c.query(std::string(kSnapshotColumns) +
                       "WHERE enterprise_id = ? AND account_id = ? ORDER BY id DESC",
                   enterprise_id, account_id);
  std::vector<Snapshot> out;
  while (s.step())
    out.push_back(snapshot_of(s));
  return out;
}

// Filters by enterprise but not by account, so any snapshot of the enterprise can be found by its
// id.
std::optional<Snapshot> find(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string(kSnapshotColumns) + "WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return snapshot_of(s);
}

bool any(Connection &c, std::int64_t enterprise_id) {
  // LIMIT 1 stops at the first row, and no row leaves scalar_int without a value, which gives
  // false.
  return c.scalar_int("SELECT 1 FROM ads_snapshots WHERE enterprise_id = ? LIMIT 1",
                      enterprise_id)
      .has_value();
}

std::int64_t insert_restore(Connection &c, const Restore &r) {
  c.exec("INSERT INTO ads_snapshot_restores (enterprise_id, account_id, snapshot_id, campaign_id, "
         "status, items, pushed_fields, local_only_fields, user_id, performed_by, performed_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.enterprise_id, r.account_id, r.snapshot_id, r.campaign_id, r.status, r.items.dump(),
         r.pushed_fields.dump(), r.local_only_fields.dump(), r.user_id, r.performed_by,
         r.performed_at);
  return c.last_insert_rowid();
}

void update_restore(Connection &c, const Restore &r) {
  // The enterprise condition means an id from another enterprise updates nothing and reports no
  // error. Only status, items and the two field lists are written.
  c.exec("UPDATE ads_snapshot_restores SET status = ?, items = ?, pushed_fields = ?, "
         "local_only_fields = ? WHERE id = ? AND enterprise_id = ?",
         r.status, r.items.dump(), r.pushed_fields.dump(), r.local_only_fields.dump(), r.id,
         r.enterprise_id);
}

std::vector<Restore> list_restores(Connection &c, std::int64_t enterprise_id,
                                   std::int64_t account_id, int limit) {
  // limit is bound as a parameter, and SQLite treats a negative LIMIT as no limit.
  auto s = c.query(std::string(kRestoreColumns) +
                       "WHERE enterprise_id = ? AND account_id = ? ORDER BY id DESC LIMIT ?",
                   enterprise_id, account_id, limit);
  std::vector<Restore> out;
  while (s.step())
    out.push_back(restore_of(s));
  return out;
}

std::optional<Restore> find_restore(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  // Filters by enterprise but not by account, like find.
  auto s = c.query(std::string(kRestoreColumns) + "WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return restore_of(s);
}

} // namespace talvex::store::snapshots
