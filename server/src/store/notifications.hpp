#pragma once
// SQL of the per-user notification inbox.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct NewNotification {
  int64_t user_id = 0;
  int64_t company_id = 0;
  std::string title;
  std::string body;
  std::string category;
  std::string type;
  std::string severity;
  Json data = nullptr;
};

// Inserts and returns the record as the API shows it.
Json insert_notification(Connection &c, const NewNotification &n);

struct NotificationQuery {
  std::optional<std::string> category;
  bool unread_only = false;
  int limit = 20;
};
// {data: [...newest first], total, unread}; total counts what the filters select, unread the
// unread ones among them.
Json list_notifications(Connection &c, int64_t user_id, const NotificationQuery &q);
int64_t unread_count(Connection &c, int64_t user_id);
// False when the user has no such notification.
bool mark_notification_read(Connection &c, int64_t user_id, int64_t id);
void mark_all_notifications_read(Connection &c, int64_t user_id);
bool delete_notification(Connection &c, int64_t user_id, int64_t id);
void clear_notifications(Connection &c, int64_t user_id, bool only_read);

} // namespace talvex::store
