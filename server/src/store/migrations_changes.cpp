// Schema of the change path: the record of every change sent to the advertising platform (so an
// uncertain outcome survives a restart and blocks repeats) and the audit log read by the
// operation log.
#include "store/database.hpp"

namespace talvex::store {
namespace {

const MigrationRegistrar changes_schema(
    "changes",
    {
        {1, "change records and audit entries", R"sql(
CREATE TABLE change_records (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER,
  user_id INTEGER,
  entity_kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  action TEXT NOT NULL,
  source TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('pending', 'succeeded', 'failed', 'unknown')),
  intent_kind TEXT,
  intent_key TEXT,
  request TEXT NOT NULL,
  before_data TEXT,
  message TEXT,
  created_at INTEGER NOT NULL,
  settled_at INTEGER
);
CREATE INDEX change_records_open ON change_records(company_id, entity_kind, entity_id)
  WHERE state IN ('pending', 'unknown');
CREATE TABLE audit_entries (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER,
  target_kind TEXT NOT NULL,
  entity_kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  action TEXT NOT NULL,
  source TEXT NOT NULL,
  result TEXT NOT NULL,
  performed_at INTEGER NOT NULL,
  performed_by TEXT,
  user_id INTEGER,
  change_id INTEGER REFERENCES change_records(id),
  before_data TEXT,
  after_data TEXT
);
CREATE INDEX audit_entries_account ON audit_entries(company_id, account_id, id);
CREATE INDEX audit_entries_entity ON audit_entries(company_id, entity_kind, entity_id, id);
)sql"},
    },
    1);

} // namespace
} // namespace talvex::store
