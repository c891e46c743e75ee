/*
 * Counts each failed login under three keys, the client and account pair, the client and the
 * account, in one map under one mutex; wait_before returns the longest wait any of them demands.
 * Entries expire kWindow after their last failure, checked lazily on lookup, and bound() caps the
 * map's size. The private helpers expect the mutex to be held already.
 */
#include "http/login_throttle.hpp"

#include <algorithm>
#include <vector>

namespace talvex::http {

namespace {
using std::chrono::seconds;

// The prefix and newline keep the three kinds of key, and the client from the account, apart in
// one map.
std::string pair_key(const std::string &client, const std::string &account) {
  return "p\n" + client + "\n" + account;
}
std::string client_key(const std::string &client) { return "c\n" + client; }
std::string account_key(const std::string &account) { return "a\n" + account; }

// 1 s after the first failure beyond the allowance, doubling with each further one.
seconds doubling(int beyond, seconds cap) {
  if (beyond <= 0)
    return seconds(0);
  if (beyond > 30)
    return cap;
  // Beyond 1, 2 and 3 give 1 s, 2 s and 4 s; past 30 the cap is returned before the shift could
  // grow out of range.
  return std::min(seconds(int64_t{1} << (beyond - 1)), cap);
}

seconds remaining(LoginThrottle::Clock::time_point until, LoginThrottle::Clock::time_point now) {
  if (until <= now)
    return seconds(0);
  // Rounded up: a client told "0" would come back too early.
  return std::chrono::ceil<seconds>(until - now);
}
} // namespace

LoginThrottle::Entry *LoginThrottle::live(const std::string &key, Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end())
    return nullptr;
  // Looking up a stale entry also removes it, so reads prune the map.
  if (now - it->second.last_at > kWindow) {
    entries_.erase(it);
    return nullptr;
  }
  return &it->second;
}

std::chrono::seconds LoginThrottle::wait_before(const std::string &client,
                                                const std::string &account, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  seconds wait(0);
  // A pair at its limit waits until the window from its first failure ends.
  if (const Entry *p = live(pair_key(client, account), now); p && p->failures >= kPairLimit)
    wait = std::max(wait, remaining(p->first_at + kWindow, now));
  // Client and account waits run from the last failure; the client's doubling is capped at the
  // window, the account's at kAccountMaxDelay.
  if (const Entry *c = live(client_key(client), now))
    wait = std::max(wait,
                    remaining(c->last_at + doubling(c->failures - kClientAllowance,
                                                    std::chrono::duration_cast<seconds>(kWindow)),
                              now));
  if (const Entry *a = live(account_key(account), now))
    wait = std::max(
        wait,
        remaining(a->last_at + doubling(a->failures - kAccountAllowance, kAccountMaxDelay), now));
  return wait;
}

void LoginThrottle::count(const std::string &key, Clock::time_point now) {
  Entry *e = live(key, now);
  if (!e) {
    e = &entries_[key];
    e->first_at = now;
  }
  ++e->failures;
  e->last_at = now;
}

void LoginThrottle::failed(const std::string &client, const std::string &account,
                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // The pair's window runs from its first failure, as the refusal message promises.
  if (Entry *p = live(pair_key(client, account), now); p && now - p->first_at > kWindow)
    entries_.erase(pair_key(client, account));
  count(pair_key(client, account), now);
  count(client_key(client), now);
  count(account_key(account), now);
  bound(now);
}

void LoginThrottle::succeeded(const std::string &client, const std::string &account) {
  std::lock_guard lock(mutex_);
  entries_.erase(pair_key(client, account));
  // The client's own counter is kept, so a success on one account leaves that client's delay in
  // place for the others.
  entries_.erase(account_key(account));
}

size_t LoginThrottle::entries() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void LoginThrottle::bound(Clock::time_point now) {
  if (entries_.size() <= max_entries_)
    return;
  std::erase_if(entries_, [&](const auto &kv) { return now - kv.second.last_at > kWindow; });
  if (entries_.size() <= max_entries_ * 3 / 4)
    return;
  // Still full of live entries: the oldest quarter goes, never the whole table.
  std::vector<Clock::time_point> ages;
  ages.reserve(entries_.size());
  for (const auto &kv : entries_)
    ages.push_back(kv.second.last_at);
  // With 1200 live entries the cut is index 300: nth_element puts the 301st oldest last_at there
  // and every older entry is erased, about 300; entries tied with it stay.
  auto cut = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 4);
  std::nth_element(ages.begin(), cut, ages.end());
  const Clock::time_point oldest_kept = *cut;
  std::erase_if(entries_, [&](const auto &kv) { return kv.second.last_at < oldest_kept; });
}

} // namespace talvex::http
