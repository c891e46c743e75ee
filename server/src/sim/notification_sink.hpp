#pragma once
// What background work may tell users, without knowing how notifications are stored or pushed
// (the server's Notifier implements it).
#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace talvex::sim {

struct NotificationInput {
  std::string title;
  std::string body;
  std::string category = "ads";
  std::string type = "ads.message"; // e.g. "ads.alert", "ads.report"
  std::string severity;             // "critical", "warning" or empty
  Json data = nullptr;              // object: link/url, action, further facts
};

class NotificationSink {
public:
  virtual ~NotificationSink() = default;
  // The stored record, as the list endpoint shows it.
  virtual Json notify_user(std::int64_t org_id, std::int64_t user_id,
                           const NotificationInput &n) = 0;
  // Every active user of the organisation, or only those holding `scope` when given. Returns the
  // number of notifications created.
  virtual int notify_org(std::int64_t org_id, const NotificationInput &n,
                         const std::string &scope = "") = 0;
};

} // namespace talvex::sim
