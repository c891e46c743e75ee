/*
 * Turns a notification input into a stored inbox row plus live stream events. notify_user inserts
 * the row and reads the unread count inside one db_.write call, then publishes both to the user's
 * streams. notify_org reads the organisation's users, keeps the active ones holding the scope, and
 * runs notify_user for each. push_unread only republishes the current count.
 */
#include "http/notifier.hpp"

#include <algorithm>

#include "http/event_hub.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"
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
  // An empty type falls back to "ads.message"; every other field is copied as given.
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
  // Publishing waits until db_.write has returned, so the unread count sent next already includes
  // the new row.
  events_.publish(user_id, {{"kind", "notification"}, {"payload", record}});
  events_.publish(user_id, {{"kind", "unread"}, {"payload", {{"count", unread}}}});
  return record;
}

int Notifier::notify_org(int64_t org_id, const NotificationInput &n, const std::string &scope) {
  std::vector<int64_t> users;
  for (const store::UserRecord &u :
       db_.read([&](store::Connection &c) { return store::users_of_company(c, org_id); })) {
    // An empty scope matches every user; otherwise the scope must appear exactly in the user's
    // list.
    const bool holds = scope.empty() || std::find(u.scopes.begin(), u.scopes.end(), scope) !=
                                            u.scopes.end();
    if (u.status == "active" && holds)
      users.push_back(u.id);
  }
  for (int64_t u : users)
    notify_user(org_id, u, n);
  // The result counts users notified: with 5 users, of whom 3 are active and hold the scope, it
  // returns 3.
  return static_cast<int>(users.size());
}

void Notifier::push_unread(int64_t user_id) {
  int64_t unread = db_.read([&](store::Connection &c) { return store::unread_count(c, user_id); });
  events_.publish(user_id, {{"kind", "unread"}, {"payload", {{"count", unread}}}});
}

} // namespace talvex::http
