#include "store/audit_log.hpp"

namespace talvex::store {

namespace {
std::optional<std::string> json_text(const Json &j) {
  if (j.is_null())
    return std::nullopt;
  return j.dump();
}
Json json_or_null(const std::optional<std::string> &text) {
  if (!text)
    return nullptr;
  Json j = Json::parse(*text, nullptr, false);
  return j.is_discarded() ? Json(nullptr) : j;
}
} // namespace

int64_t insert_audit_entry(Connection &c, const AuditEntry &e) {
  c.exec("INSERT INTO audit_entries (company_id, account_id, target_kind, entity_kind, entity_id, "
         "action, source, result, performed_at, performed_by, user_id, change_id, before_data, "
         "after_data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.company_id, e.account_id, e.target_kind.empty() ? e.entity_kind : e.target_kind,
         e.entity_kind, e.entity_id, e.action, e.source, e.result, e.performed_at,
         e.performed_by, e.user_id, e.change_id, json_text(e.before), json_text(e.after));
  return c.last_insert_rowid();
}

Json list_audit_entries(Connection &c, const AuditQuery &q) {
  Json out = Json::array();
  auto s = c.query("SELECT id, entity_kind, entity_id, action, source, result, performed_at, "
                   "performed_by, before_data, after_data, account_id, target_kind "
                   "FROM audit_entries WHERE company_id = ?1 "
                   "AND (?2 IS NULL OR account_id = ?2) AND (?3 IS NULL OR target_kind = ?3) "
                   "AND (?4 IS NULL OR entity_kind = ?4) AND (?5 IS NULL OR entity_id = ?5) "
                   "AND (?7 IS NULL OR source = ?7) AND (?8 IS NULL OR id < ?8) "
                   "ORDER BY id DESC LIMIT ?6",
                   q.company_id, q.account_id, q.target_kind, q.entity_kind, q.entity_id, q.limit,
                   q.source, q.before_id);
  while (s.step()) {
    Json e = {{"id", std::to_string(s.int64(0))},
              {"entityKind", s.text(1)},
              {"entityId", s.text(2)},
              {"action", s.text(3)},
              {"source", s.text(4)},
              {"result", s.text(5)},
              {"performedAt", iso8601(s.int64(6))},
              {"performedBy", s.opt_text(7) ? Json(*s.opt_text(7)) : Json(nullptr)},
              {"beforeData", json_or_null(s.opt_text(8))},
              {"afterData", json_or_null(s.opt_text(9))},
              {"targetKind", s.text(11)}};
    if (auto account = s.opt_int64(10))
      e["accountId"] = std::to_string(*account);
    out.push_back(std::move(e));
  }
  return out;
}

} // namespace talvex::store
