#pragma once
// The two queues of outside input waiting for the UI: SSO results and launcher handoff tickets.
// Each has its own mutex, held only for an append or a take. The UI drains them when it starts
// listening, so nothing that arrives before it is lost.
#include <mutex>
#include <string>
#include <vector>

namespace talvex {

class PendingList {
public:
  // Appends a non-empty item. false when the item was dropped: empty, or the lock could not be
  // taken (std::mutex cannot be poisoned like a Rust mutex, but lock() may throw; a failed lock
  // is treated the same way: the item is dropped).
  bool push(std::string item);
  // Takes every item, oldest first, and leaves the list empty. A failed lock yields an empty
  // list and leaves the queued items in place.
  std::vector<std::string> take();
  std::size_t size();

protected:
  PendingList() = default;

private:
  std::mutex mutex_;
  std::vector<std::string> items_;
};

// Raw query strings of SSO result links.
class PendingSsoResults : public PendingList {};
// 40-character hexadecimal launcher tickets.
class PendingHandoffTickets : public PendingList {};

} // namespace talvex
