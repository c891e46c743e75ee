#pragma once
// Per-user event streams. Each open stream is a subscription with its own queue; publishing to a
// user appends to the queues of all that user's streams. The stream handler waits on its queue.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"

namespace talvex::http {

class EventHub {
public:
  EventHub(size_t max_streams, size_t max_per_user)
      : max_streams_(max_streams), max_per_user_(max_per_user) {}

  struct Subscription {
    int64_t user_id = 0;
    std::deque<std::string> queue; // serialised event payloads (JSON text)
    bool closed = false;
  };

  // Nothing when the stream limit (overall or the user's) is reached or the hub is shutting
  // down.
  std::shared_ptr<Subscription> subscribe(int64_t user_id);
  void unsubscribe(const std::shared_ptr<Subscription> &sub);
  // Queues the event for every open stream of the user.
  void publish(int64_t user_id, const Json &event);
  // Waits until the subscription has events, is closed, or `timeout` passes; moves the events
  // out. Returns false once the subscription is closed (hub shutting down).
  bool wait(const std::shared_ptr<Subscription> &sub, std::vector<std::string> &out,
            std::chrono::milliseconds timeout);
  // Closes every stream and refuses new ones.
  void shutdown();
  size_t open_streams() const;

private:
  size_t max_streams_;
  size_t max_per_user_; // one user's program windows must not take every stream
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Subscription>> subs_;
};

} // namespace talvex::http
