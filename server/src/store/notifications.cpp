/*
 * Stores and reads the per-user notification rows; every function filters on the user id, so a
 * call never reaches another user's rows. read_row turns a row selected with kColumns into the
 * API's JSON, and both insert_notification and list_notifications go through it. Empty category
 * and severity are stored as NULL and left out on read.
 */
#include "store/notifications.hpp"

namespace talvex::store {

namespace {

constexpr const char *kColumns =
    "id, title, body, category, type, severity, data, is_read, created_at";

Json read_row(const Statement &s) {
  // The id goes out as a string; category, severity and data are added below only when present.
  Json j = {{"id", std::to_string(s.int64(0))},
            {"title", s.text(1)},
            {"body", s.text(2)},
            {"type", s.text(4)},
            {"isRead", s.int64(7) != 0},
            {"createdAt", iso8601(s.int64(8))}};
  if (auto c = s.opt_text(3); c && !c->empty())
    j["category"] = *c;
  if (auto v = s.opt_text(5); v && !v->empty())
    j["severity"] = *v;
  // Stored data that does not parse to a JSON object is left out of the record.
  if (auto d = s.opt_text(6)) {
    Json data = Json::parse(*d, nullptr, false);
    if (data.is_object())
      j["data"] = data;
  }
  return j;
}

} // namespace

Json insert_notification(Connection &c, const NewNotification &n) {
  // Turns an empty string into NULL, so read_row later leaves that key out.
  auto opt = [](const std::string &s) { return s.empty() ? std::optional<std::string>() : s; };
  c.exec("INSERT INTO notifications (user_id, company_id, title, body, category, type, severity, "
         "data, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         n.user_id, n.company_id, n.title, n.body, opt(n.category), n.type, opt(n.severity),
         n.data.is_object() ? std::optional<std::string>(n.data.dump()) : std::nullopt, now_ms());
  static const std::string sql =
      std::string("SELECT ") + kColumns + " FROM notifications WHERE id = ?";
  auto s = c.query(sql, c.last_insert_rowid());
  s.step();
  return read_row(s);
}

Json list_notifications(Connection &c, int64_t user_id, const NotificationQuery &q) {
  // ?2 matches the category, or, on rows without one, a type equal to it or starting with it and a
  // dot: "billing" matches types "billing" and "billing.invoice" but not "billingx". A nonzero ?3
  // keeps unread rows only.
  static const std::string sql =
      std::string("SELECT ") + kColumns +
      " FROM notifications WHERE user_id = ?1 AND (?2 IS NULL OR category = ?2 OR "
      "(category IS NULL AND (type = ?2 OR type LIKE ?2 || '.%'))) AND (?3 = 0 OR is_read = 0) "
      "ORDER BY id DESC LIMIT ?4";
  Json data = Json::array();
  auto s = c.query(sql, user_id, q.category, q.unread_only, q.limit);
  while (s.step())
    data.push_back(read_row(s));
  // Same filter without LIMIT: 35 matches with limit 20 give 20 entries and total 35. COALESCE
  // turns the NULL that SUM gives over no rows into 0.
  auto counts = c.query("SELECT COUNT(*), COALESCE(SUM(is_read = 0), 0) FROM notifications "
                        "WHERE user_id = ?1 AND (?2 IS NULL OR category = ?2 OR "
                        "(category IS NULL AND (type = ?2 OR type LIKE ?2 || '.%'))) "
                        "AND (?3 = 0 OR is_read = 0)",
                        user_id, q.category, q.unread_only);
  counts.step();
  return {{"data", data}, {"total", counts.int64(0)}, {"unread", counts.int64(1)}};
}

int64_t unread_count(Connection &c, int64_t user_id) {
  return c
      .scalar_int("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND is_read = 0", user_id)
      .value_or(0);
}

bool mark_notification_read(Connection &c, int64_t user_id, int64_t id) {
  // Returns true for any of the user's notifications, whether it was read before or not.
  if (!c.scalar_int("SELECT 1 FROM notifications WHERE id = ? AND user_id = ?", id, user_id))
    return false;
  c.exec("UPDATE notifications SET is_read = 1 WHERE id = ? AND user_id = ?", id, user_id);
  return true;
}

void mark_all_notifications_read(Connection &c, int64_t user_id) {
  c.exec("UPDATE notifications SET is_read = 1 WHERE user_id = ? AND is_read = 0", user_id);
}

bool delete_notification(Connection &c, int64_t user_id, int64_t id) {
  return c.exec("DELETE FROM notifications WHERE id = ? AND user_id = ?", id, user_id) == 1;
}

void clear_notifications(Connection &c, int64_t user_id, bool only_read) {
  // With only_read false, all of the user's rows are deleted; with true, only the read ones.
  c.exec("DELETE FROM notifications WHERE user_id = ? AND (? = 0 OR is_read = 1)", user_id,
         only_read);
}

} // namespace talvex::store
