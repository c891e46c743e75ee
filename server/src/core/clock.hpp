#pragma once
// Simulated time for background work. It starts at the real time and runs `speed` times as fast,
// so a test started with a clock speed of 3600 sees an "hourly" evaluation every real second.
// Tokens, tickets and request logs use real time, never this clock.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace talvex {

class Clock {
public:
  explicit Clock(double speed = 1.0)
      : speed_(speed > 0 ? speed : 1.0), start_real_(real_now_ms()) {}

  // Simulated milliseconds since the Unix epoch.
  int64_t now_ms() const {
    int64_t elapsed = real_now_ms() - start_real_;
    return start_real_ + static_cast<int64_t>(static_cast<double>(elapsed) * speed_);
  }
  double speed() const { return speed_; }
  // How long to wait in real time for `sim_ms` of simulated time to pass.
  std::chrono::milliseconds real_delay(int64_t sim_ms) const {
    return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(sim_ms) / speed_));
  }

  static int64_t real_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

private:
  double speed_;
  int64_t start_real_;
};

} // namespace talvex
