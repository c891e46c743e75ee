/*
 * Keeps one row per (company, kind, key) in idempotency_keys. claim_intent inserts a pending row
 * or returns the row already there, and the caller then settles it with complete_intent,
 * mark_intent_uncertain or release_intent. interrupt_pending_intents moves every pending row to
 * interrupted in a single statement.
 */
#include "store/idempotency.hpp"

namespace talvex::store {

std::optional<IntentRecord> claim_intent(Connection &c, const IntentKey &k,
                                         std::string_view payload_hash, int64_t user_id,
                                         int64_t now) {
  // The affected-row count decides the claim: 1 means this call created the pending row, and 0
  // means ON CONFLICT skipped the insert because the triple already exists.
  const int claimed =
      c.exec("INSERT INTO idempotency_keys (company_id, kind, request_key, payload_hash, state, "
             "user_id, created_at) VALUES (?, ?, ?, ?, 'pending', ?, ?) "
             "ON CONFLICT (company_id, kind, request_key) DO NOTHING",
             k.company_id, k.kind, k.key, payload_hash, user_id, now);
  // An empty result means the claim succeeded and this caller now owns the pending key. It does
  // not mean that nothing was found.
  if (claimed == 1)
    return std::nullopt;
  // status stays NULL until complete_intent writes it, so COALESCE reads it as 0 for pending and
  // interrupted rows.
  auto s = c.query("SELECT state, payload_hash, COALESCE(status, 0), response FROM "
                   "idempotency_keys WHERE company_id = ? AND kind = ? AND request_key = ?",
                   k.company_id, k.kind, k.key);
  s.step();
  return IntentRecord{s.text(0), s.text(1), s.int64(2), s.opt_text(3)};
}

void release_intent(Connection &c, const IntentKey &k) {
  // The state filter keeps done rows, so a release never erases a stored answer that repeats are
  // served from.
  c.exec("DELETE FROM idempotency_keys WHERE company_id = ? AND kind = ? AND request_key = ? "
         "AND state IN ('pending', 'interrupted')",
         k.company_id, k.kind, k.key);
}

void complete_intent(Connection &c, const IntentKey &k, int64_t status,
                     const std::optional<std::string> &response, int64_t now) {
  c.exec("UPDATE idempotency_keys SET state = 'done', status = ?, response = ?, completed_at = ? "
         "WHERE company_id = ? AND kind = ? AND request_key = ?",
         status, response, now, k.company_id, k.kind, k.key);
}

void mark_intent_uncertain(Connection &c, const IntentKey &k) {
  c.exec("UPDATE idempotency_keys SET state = 'interrupted' WHERE company_id = ? AND kind = ? AND "
         "request_key = ?",
         k.company_id, k.kind, k.key);
}

void interrupt_pending_intents(Connection &c) {
  c.exec("UPDATE idempotency_keys SET state = 'interrupted' WHERE state = 'pending'");
}

} // namespace talvex::store
