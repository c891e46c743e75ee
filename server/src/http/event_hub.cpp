/*
 * One mutex guards the subscription list and every queue, and one condition variable serves all
 * waiters, so each publish wakes every waiting stream and each rechecks only its own queue.
 */
#include "http/event_hub.hpp"

#include <algorithm>

namespace talvex::http {

std::shared_ptr<EventHub::Subscription> EventHub::subscribe(int64_t user_id) {
  std::lock_guard lock(mutex_);
  if (stopping_ || subs_.size() >= max_streams_)
    return nullptr;
  // The user's streams are counted by a linear scan; at max_per_user_ the request is turned away
  // as at the overall limit.
  if (std::count_if(subs_.begin(), subs_.end(), [&](const auto &s) {
        return s->user_id == user_id;
      }) >= static_cast<std::ptrdiff_t>(max_per_user_))
    return nullptr;
  auto sub = std::make_shared<Subscription>();
  sub->user_id = user_id;
  subs_.push_back(sub);
  return sub;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription> &sub) {
  std::lock_guard lock(mutex_);
  subs_.erase(std::remove(subs_.begin(), subs_.end(), sub), subs_.end());
}

void EventHub::publish(int64_t user_id, const Json &event) {
  // Serialised once, outside the lock, with invalid UTF-8 replaced rather than thrown on; a queue
  // already holding 1000 events takes no more, so that stream loses the event.
  std::string text = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  {
    std::lock_guard lock(mutex_);
    for (auto &s : subs_)
      if (s->user_id == user_id && s->queue.size() < 1000)
        s->queue.push_back(text);
  }
  cv_.notify_all();
}

bool EventHub::wait(const std::shared_ptr<Subscription> &sub, std::vector<std::string> &out,
                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return sub->closed || !sub->queue.empty(); });
  while (!sub->queue.empty()) {
    out.push_back(std::move(sub->queue.front()));
    sub->queue.pop_front();
  }
  // Queued events are handed out even after closing; only the return value tells the caller to
  // end.
  return !sub->closed;
}

void EventHub::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto &s : subs_)
      s->closed = true;
  }
  cv_.notify_all();
}

size_t EventHub::open_streams() const {
  std::lock_guard lock(mutex_);
  return subs_.size();
}

} // namespace talvex::http
