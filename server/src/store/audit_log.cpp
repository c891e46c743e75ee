#include "store/audit_log.hpp"

#include <variant>
#include <vector>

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
  // Only the filters given go into the SQL, and only an index already in id order may serve them
  // (entity, else account; else the table read backwards): the newest `limit` entries are then
  // read and nothing is sorted, however long the company's log is. A leading "+" keeps SQLite
  // from picking an index for a column that would make it sort the whole log.
  const bool by_entity = q.entity_kind && q.entity_id;
  const bool by_account = !by_entity && q.account_id.has_value();
  std::string sql = "SELECT id, entity_kind, entity_id, action, source, result, performed_at, "
                    "performed_by, before_data, after_data, account_id, target_kind "
                    "FROM audit_entries WHERE ";
  sql += by_entity || by_account ? "company_id = ?" : "+company_id = ?";
  std::vector<std::variant<int64_t, std::string>> args{q.company_id};
  auto filter = [&](const char *column, bool indexed, auto value) {
    if (!value)
      return;
    sql += indexed ? " AND " : " AND +";
    sql += column;
    sql += " = ?";
    args.emplace_back(*value);
  };
  filter("account_id", by_account, q.account_id);
  filter("entity_kind", by_entity, q.entity_kind);
  filter("entity_id", by_entity, q.entity_id);
  filter("target_kind", false, q.target_kind);
  filter("source", false, q.source);
  if (q.before_id) {
    sql += " AND id < ?";
    args.emplace_back(*q.before_id);
  }
  sql += " ORDER BY id DESC LIMIT ?";
  args.emplace_back(static_cast<int64_t>(q.limit));
  auto s = c.query(sql);
  for (std::size_t i = 0; i < args.size(); ++i)
    std::visit([&](const auto &v) { s.bind(static_cast<int>(i + 1), v); }, args[i]);
  Json out = Json::array();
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
