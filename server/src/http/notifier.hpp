#pragma once
// Creating notifications from anywhere in the server: stored in the user's inbox and pushed at
// once to the user's open event streams ({kind:"notification"} then {kind:"unread"}).
// Call it after the change that caused it has committed, so a stream never announces a change
// that was rolled back.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "sim/notification_sink.hpp"

namespace talvex::store {
class Database;
}

namespace talvex::http {

class EventHub;

using NotificationInput = sim::NotificationInput;

class Notifier final : public sim::NotificationSink {
public:
  Notifier(store::Database &db, EventHub &events) : db_(db), events_(events) {}
  Json notify_user(int64_t org_id, int64_t user_id, const NotificationInput &n) override;
  int notify_org(int64_t org_id, const NotificationInput &n,
                 const std::string &scope = "") override;
  // Pushes the user's current unread count to their streams.
  void push_unread(int64_t user_id);

private:
  store::Database &db_;
  EventHub &events_;
};

} // namespace talvex::http
