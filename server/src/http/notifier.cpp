#include "http/notifier.hpp"

#include "http/event_hub.hpp"
#include "store/database.hpp"
#include "store/notifications.hpp"

namespace talvex::http {

namespace {
store::NewNotification make(int64_t org_id, int64_t user_id, const NotificationInput &n) {
  store::NewNotification r;
  r.user_id = user_id;
  r.company_id = org_id;
  r.title = n.title;
  r.body = n.body;
  r.category = n.category;
  r.type = n.type.empty() ? "ads.message" : n.type;
  r.severity = n.severity;
  r.data = n.data;
  return r;
}
} // namespace

Json Notifier::notify_user(int64_t org_id, int64_t user_id, const NotificationInput &n) {
  Json record;
  int64_t unread = 0;
  db_.write([&](store::Connection &c) {
    record = store::insert_notification(c, make(org_id, user_id, n));
    unread = store::unread_count(c, user_id);
  });
  events_.publish(user_id, {{"kind", "notification"}, {"payload", record}});
  events_.publish(user_id, {{"kind", "unread"}, {"payload", {{"count", unread}}}});
  return record;
}

int Notifier::notify_org(int64_t org_id, const NotificationInput &n, const std::string &scope) {
  std::vector<int64_t> users;
  db_.read([&](store::Connection &c) {
    auto s =
        c.query("SELECT id, scopes FROM users WHERE company_id = ? AND status = 'active'", org_id);
    while (s.step()) {
      if (!scope.empty()) {
        Json scopes = Json::parse(s.text(1), nullptr, false);
        bool has = false;
        if (scopes.is_array())
          for (const auto &x : scopes)
            has = has || (x.is_string() && x.get<std::string>() == scope);
        if (!has)
          continue;
      }
      users.push_back(s.int64(0));
    }
  });
  for (int64_t u : users)
    notify_user(org_id, u, n);
  return static_cast<int>(users.size());
}

void Notifier::push_unread(int64_t user_id) {
  int64_t unread = db_.read([&](store::Connection &c) { return store::unread_count(c, user_id); });
  events_.publish(user_id, {{"kind", "unread"}, {"payload", {{"count", unread}}}});
}

} // namespace talvex::http
