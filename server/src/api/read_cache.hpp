#pragma once
// Answers of costly reads kept per pooled connection and reused while that connection's read
// stamp is unchanged, i.e. while nothing was committed, and until the clock reaches the moment
// the answer would read differently. A dashboard opened by many people, or polled, then costs
// one computation per change of the data instead of one per request.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "http/router.hpp"
#include "store/read_stamp.hpp"

namespace talvex::api {

class ReadCache {
public:
  struct Answer {
    std::string text;
    // The first instant (the server's clock, ms) at which the same data gives another answer.
    std::int64_t valid_until = std::numeric_limits<std::int64_t>::max();
  };

  explicit ReadCache(std::size_t capacity) : capacity_(capacity) {}

  // The text `compute` gives for `key` at `now`, computed afresh unless an entry of this
  // connection was made at the stamp the connection shows now and is still valid at `now`. `key`
  // must name everything else the answer depends on (caller, parameters).
  template <class F>
  std::shared_ptr<const std::string> get(store::Connection &c, const std::string &key,
                                         std::int64_t now, F &&compute) {
    // Inside a transaction the read may see changes that are later rolled back.
    if (c.in_transaction())
      return std::make_shared<const std::string>(compute().text);
    // Taken before computing: a commit during the computation moves the stamp, so the entry is
    // never reused for data it did not see.
    const store::ReadStamp stamp = store::read_stamp(c);
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->stamp == stamp && it->key == key && now >= it->computed_at &&
            now < it->valid_until) {
          entries_.splice(entries_.begin(), entries_, it);
          return it->text;
        }
    }
    Answer a = compute();
    auto text = std::make_shared<const std::string>(std::move(a.text));
    std::lock_guard lock(mutex_);
    // This connection's older entries of the key are stale for good.
    entries_.remove_if(
        [&](const Entry &e) { return e.key == key && e.stamp.connection == stamp.connection; });
    entries_.push_front({key, stamp, now, a.valid_until, text});
    while (entries_.size() > capacity_)
      entries_.pop_back();
    return text;
  }

private:
  struct Entry {
    std::string key;
    store::ReadStamp stamp;
    std::int64_t computed_at, valid_until;
    std::shared_ptr<const std::string> text;
  };
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<Entry> entries_; // most recently used first
};

// Answers with JSON text already written out, as the router writes a Json answer; the text is
// sent from the shared copy, not copied per request.
http::Reply json_text_reply(http::Ctx &c, std::shared_ptr<const std::string> text);

} // namespace talvex::api
