#pragma once
// Simulated time for background work. It starts at the real time (or a chosen instant) and runs
// `speed` times as fast, so a test started with a clock speed of 3600 sees an "hourly" evaluation
// every real second. Tests may move it forward and change its speed (the clock test hook); it
// never runs backwards. Tokens, tickets and request logs use real time, never this clock.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace talvex {

class Clock {
public:
  explicit Clock(double speed = 1.0) : Clock(speed, real_now_ms()) {}
  Clock(double speed, int64_t start_ms)
      : speed_(speed > 0 ? speed : 1.0), start_sim_(start_ms), start_real_(real_now_ms()) {}

  // Simulated milliseconds since the Unix epoch.
  int64_t now_ms() const {
    std::lock_guard lock(mutex_);
    return now_locked();
  }
  double speed() const {
    std::lock_guard lock(mutex_);
    return speed_;
  }
  // How long to wait in real time for `sim_ms` of simulated time to pass.
  std::chrono::milliseconds real_delay(int64_t sim_ms) const {
    return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(sim_ms) / speed()));
  }

  // Moves the clock to `sim_ms` (never backwards: an earlier instant keeps the current one) and,
  // when given a value above 0, changes its speed. Returns the simulated time now.
  int64_t set(int64_t sim_ms, double speed = 0) {
    std::lock_guard lock(mutex_);
    const int64_t current = now_locked();
    start_sim_ = sim_ms > current ? sim_ms : current;
    start_real_ = real_now_ms();
    if (speed > 0)
      speed_ = speed;
    return start_sim_;
  }

  static int64_t real_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

private:
  int64_t now_locked() const {
    const int64_t elapsed = real_now_ms() - start_real_;
    return start_sim_ + static_cast<int64_t>(static_cast<double>(elapsed) * speed_);
  }

  mutable std::mutex mutex_;
  double speed_;
  int64_t start_sim_;
  int64_t start_real_;
};

} // namespace talvex
