#pragma once
// SQL of the audit log: one entry per change that happened, written in the transaction of the
// change itself, so the log never misses a change nor describes one that did not happen.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct AuditEntry {
  int64_t company_id = 0;
  std::optional<int64_t> account_id;
  std::string target_kind; // the object group filtered by `targetKind` (defaults to entity_kind)
  std::string entity_kind;
  std::string entity_id;
  std::string action;
  std::string source; // manual | automation | ai
  std::string result; // succeeded | reconciled ...
  int64_t performed_at = 0;
  std::string performed_by;
  std::optional<int64_t> user_id;
  std::optional<int64_t> change_id;
  Json before = nullptr; // business fields before (null for a creation)
  Json after = nullptr;  // business fields after
};
int64_t insert_audit_entry(Connection &c, const AuditEntry &e);

struct AuditQuery {
  int64_t company_id = 0;
  std::optional<int64_t> account_id;
  std::optional<std::string> target_kind;
  std::optional<std::string> entity_kind;
  std::optional<std::string> entity_id;
  std::optional<std::string> source;
  std::optional<int64_t> before_id; // entries older than this one
  int limit = 200;
};
// Entries as the API answers them, newest first.
Json list_audit_entries(Connection &c, const AuditQuery &q);

} // namespace talvex::store
