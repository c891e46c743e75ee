/*
 * Stores change records through one lifecycle. open_change inserts each record as pending, and
 * settle_change moves a pending or unknown record to its final state at most once.
 * mark_pending_changes_unknown turns whatever is still pending into unknown. Reads go through
 * kColumns and record_from, so find_change and open_change_of return the same shape.
 */
#include "store/change_records.hpp"

namespace talvex::store {

namespace {
constexpr const char *kColumns =
    "SELECT id, company_id, account_id, user_id, entity_kind, entity_id, action, source, state, "
    "intent_kind, intent_key, request, before_data, COALESCE(message, ''), created_at "
    "FROM change_records ";

ChangeRecord record_from(Statement &s) {
  ChangeRecord r;
  r.id = s.int64(0);
  r.company_id = s.int64(1);
  r.account_id = s.opt_int64(2);
  r.user_id = s.opt_int64(3);
  r.entity_kind = s.text(4);
  r.entity_id = s.text(5);
  r.action = s.text(6);
  r.source = s.text(7);
  r.state = s.text(8);
  r.intent_kind = s.opt_text(9);
  r.intent_key = s.opt_text(10);
  // Parsing runs with exceptions off, so malformed stored text does not throw here.
  r.request = Json::parse(s.text(11), nullptr, false);
  // A NULL before_data leaves before at its null default.
  if (auto before = s.opt_text(12))
    r.before = Json::parse(*before, nullptr, false);
  r.message = s.text(13);
  r.created_at = s.int64(14);
  return r;
}
} // namespace

int64_t open_change(Connection &c, const ChangeRecord &r) {
  // The state is fixed to 'pending' in the SQL, whatever r.state holds. A null before is stored as
  // SQL NULL.
  c.exec("INSERT INTO change_records (company_id, account_id, user_id, entity_kind, entity_id, "
         "action, source, state, intent_kind, intent_key, request, before_data, created_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?)",
         r.company_id, r.account_id, r.user_id, r.entity_kind, r.entity_id, r.action, r.source,
         r.intent_kind, r.intent_key, r.request.dump(),
         r.before.is_null() ? std::optional<std::string>() : r.before.dump(), r.created_at);
  return c.last_insert_rowid();
}

bool settle_change(Connection &c, int64_t id, const std::string &state, const std::string &message,
                   int64_t now, const std::string &entity_id) {
  // The open-state condition makes settling happen once: a repeated or late call changes no row
  // and returns false. An empty entity_id keeps the stored one.
  return c.exec("UPDATE change_records SET state = ?, message = ?, settled_at = ?, entity_id = "
                "CASE WHEN ? = '' THEN entity_id ELSE ? END WHERE id = ? AND state IN "
                "('pending', 'unknown')",
                state, message, now, entity_id, entity_id, id) == 1;
}

std::optional<ChangeRecord> find_change(Connection &c, int64_t company_id, int64_t id) {
  auto s = c.query(std::string(kColumns) + "WHERE company_id = ? AND id = ?", company_id, id);
  if (!s.step())
    return std::nullopt;
  return record_from(s);
}

std::optional<ChangeRecord> open_change_of(Connection &c, int64_t company_id,
                                           const std::string &entity_kind,
                                           const std::string &entity_id) {
  // ORDER BY id LIMIT 1 picks the oldest open record should several exist.
  auto s = c.query(std::string(kColumns) +
                       "WHERE company_id = ? AND entity_kind = ? AND entity_id = ? AND state IN "
                       "('pending', 'unknown') ORDER BY id LIMIT 1",
                   company_id, entity_kind, entity_id);
  if (!s.step())
    return std::nullopt;
  return record_from(s);
}

int mark_pending_changes_unknown(Connection &c, int64_t now) {
  // Only pending rows change; unknown ones keep their earlier settled_at and message. The count
  // comes from exec's affected rows.
  return c.exec("UPDATE change_records SET state = 'unknown', settled_at = ?, message = "
                "'the server stopped before the outcome was stored' WHERE state = 'pending'",
                now);
}

} // namespace talvex::store
