#pragma once
// Fault settings of the simulated advertising platform. Tests set them through
// PUT /api/v1/test-hooks/faults (only with --test-hooks); the platform simulation asks
// FaultControl::decide() once per call that "reaches Amazon" and acts on the answer.
//
// JSON form (every member optional; PUT replaces the whole set, {} restores the defaults):
//   {
//     "rejectRate": 0.0,           // share of calls Amazon refuses
//     "unknownRate": 0.0,          // share of calls whose outcome is unknown (timed out)
//     "unknownAppliedRate": 0.5,   // of the unknown ones, the share that did take effect
//     "latencyMs": 0,              // added real latency per call
//     "latencyJitterMs": 0,        // plus a uniform 0..jitter
//     "seed": 0,                   // non-zero: a repeatable sequence of random outcomes
//     "forced": [                  // decided first, in order; each entry used `count` times
//       {"operation": "campaign.update", "outcome": "unknown", "applied": true, "count": 1,
//        "message": "..."}
//     ],                           // operation: exact name, a prefix ending in "*", or "*"
//     "flags": {}                  // free-form switches a family's simulation reads by name
//   }
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace talvex::store {

enum class PlatformOutcome { Confirmed, Rejected, Unknown };
std::string_view outcome_name(PlatformOutcome o); // "confirmed", "rejected", "unknown"

struct ForcedOutcome {
  std::string operation = "*";
  PlatformOutcome outcome = PlatformOutcome::Confirmed;
  bool applied = false; // Unknown only: whether the change really happened
  int count = 1;
  std::string message;
};

struct FaultSettings {
  double reject_rate = 0;
  double unknown_rate = 0;
  double unknown_applied_rate = 0.5;
  int latency_ms = 0;
  int latency_jitter_ms = 0;
  uint64_t seed = 0;
  std::vector<ForcedOutcome> forced;
  Json flags = Json::object();
};

Json to_json(const FaultSettings &s);
// Throws std::invalid_argument with a message naming the bad member.
FaultSettings fault_settings_from_json(const Json &j);

struct FaultDecision {
  PlatformOutcome outcome = PlatformOutcome::Confirmed;
  bool applied = true; // Confirmed: true; Rejected: false; Unknown: as decided
  int latency_ms = 0;
  std::string message; // for Rejected (and Unknown), a text for the caller's error
};

class FaultControl {
public:
  FaultControl();
  FaultSettings get() const;
  void set(FaultSettings s);
  // One decision per simulated platform call; thread-safe.
  FaultDecision decide(std::string_view operation);
  // A named switch from `flags` (false when absent or not a boolean).
  bool flag(std::string_view name) const;
  Json flag_value(std::string_view name) const;

private:
  mutable std::mutex mutex_;
  FaultSettings settings_;
  std::mt19937_64 rng_;
};

} // namespace talvex::store
