/*
 * Each operation holds the mutex only while it touches the vector; a lock() failure, thrown as
 * std::system_error, becomes a dropped item, an empty take or a size of zero.
 */
#include "pending_lists.hpp"

#include <system_error>
#include <utility>

namespace talvex {

bool PendingList::push(std::string item) {
  if (item.empty())
    return false;
  try {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

std::vector<std::string> PendingList::take() {
  try {
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector under the lock, so an item pushed concurrently lands either in this
    // batch or in the next.
    return std::exchange(items_, {});
  } catch (const std::system_error &) {
    return {};
  }
}

std::size_t PendingList::size() {
  try {
    std::lock_guard lock(mutex_);
    return items_.size();
  } catch (const std::system_error &) {
    return 0;
  }
}

} // namespace talvex
