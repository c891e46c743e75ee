#pragma once
// Slows password guessing without letting anyone lock others out.
//
// Three counters of failed sign-ins, each forgotten `kWindow` after its last failure:
// - per (account, client address): 10 failures in the window refuse that client on that account
//   for the rest of the window;
// - per client address, over all accounts: past 30 failures each further attempt waits a delay
//   that doubles per failure (1 s, 2 s, ... up to the window), which stops a flood of guesses on
//   many names;
// - per account, over all clients: past 20 failures each attempt waits a delay that doubles up
//   to one minute, so guesses from many addresses stay slow while the right password from a new
//   client still gets in after at most a minute.
// Refusals are decided before any password is hashed. The table is bounded by age: expired
// entries are dropped first, then the oldest.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace talvex::http {

class LoginThrottle {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::minutes(15);
  static constexpr int kPairLimit = 10;
  static constexpr int kClientAllowance = 30;
  static constexpr int kAccountAllowance = 20;
  static constexpr auto kAccountMaxDelay = std::chrono::seconds(60);

  explicit LoginThrottle(size_t max_entries = 100000) : max_entries_(max_entries) {}

  // How long this client must wait before trying this account; zero when it may try now.
  std::chrono::seconds wait_before(const std::string &client, const std::string &account,
                                   Clock::time_point now = Clock::now());
  void failed(const std::string &client, const std::string &account,
              Clock::time_point now = Clock::now());
  // The right password: this client's failures on the account and the account's own count end.
  void succeeded(const std::string &client, const std::string &account);
  size_t entries() const;

private:
  struct Entry {
    int failures = 0;
    Clock::time_point first_at;
    Clock::time_point last_at;
  };
  Entry *live(const std::string &key, Clock::time_point now);
  void count(const std::string &key, Clock::time_point now);
  void bound(Clock::time_point now);

  size_t max_entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

} // namespace talvex::http
