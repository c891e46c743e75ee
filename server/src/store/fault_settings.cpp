/*
 * Holds the settings that make simulated platform calls fail, stall or end uncertain, and draws a
 * decision for each call from them. fault_settings_from_json validates a JSON object strictly into
 * FaultSettings, and to_json reports it back. FaultControl keeps one copy under a mutex. decide
 * first consumes matching forced outcomes in list order, then falls back to random rates drawn
 * from a generator that set reseeds.
 */
#include "store/fault_settings.hpp"

#include <stdexcept>

namespace talvex::store {

// The final return covers values outside the three named cases.
std::string_view outcome_name(PlatformOutcome o) {
  switch (o) {
  case PlatformOutcome::Confirmed:
    return "confirmed";
  case PlatformOutcome::Rejected:
    return "rejected";
  case PlatformOutcome::Unknown:
    return "unknown";
  }
  return "unknown";
}

namespace {

PlatformOutcome outcome_from(const std::string &s) {
  if (s == "confirmed")
    return PlatformOutcome::Confirmed;
  if (s == "rejected")
    return PlatformOutcome::Rejected;
  if (s == "unknown")
    return PlatformOutcome::Unknown;
  throw std::invalid_argument("forced[].outcome must be confirmed, rejected or unknown");
}

// An absent key gives the fallback; a present one must be a number from 0 to 1 inclusive.
double rate(const Json &j, const char *key, double fallback) {
  if (!j.contains(key))
    return fallback;
  const Json &v = j.at(key);
  if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1)
    throw std::invalid_argument(std::string(key) + " must be a number from 0 to 1");
  return v.get<double>();
}

// Only JSON integers pass, so 5.0 is rejected even though its value is whole.
int64_t whole(const Json &j, const char *key, int64_t lo, int64_t hi, int64_t fallback) {
  if (!j.contains(key))
    return fallback;
  const Json &v = j.at(key);
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi)
    throw std::invalid_argument(std::string(key) + " must be a whole number from " +
                                std::to_string(lo) + " to " + std::to_string(hi));
  return v.get<int64_t>();
}

// "*" matches everything. A trailing * matches by prefix, so "campaign.*" matches
// "campaign.update". Any other pattern must equal op exactly.
bool matches(const std::string &pattern, std::string_view op) {
  if (pattern == "*")
    return true;
  if (!pattern.empty() && pattern.back() == '*')
    return op.substr(0, pattern.size() - 1) ==
           std::string_view(pattern).substr(0, pattern.size() - 1);
  return pattern == op;
}

} // namespace

Json to_json(const FaultSettings &s) {
  Json forced = Json::array();
  for (const auto &f : s.forced)
    forced.push_back({{"operation", f.operation},
                      {"outcome", outcome_name(f.outcome)},
                      {"applied", f.applied},
                      {"count", f.count},
                      {"message", f.message}});
  // count reports what remains, since decide decrements it.
  return {{"rejectRate", s.reject_rate},
          {"unknownRate", s.unknown_rate},
          {"unknownAppliedRate", s.unknown_applied_rate},
          {"latencyMs", s.latency_ms},
          {"latencyJitterMs", s.latency_jitter_ms},
          {"seed", s.seed},
          {"forced", forced},
          {"flags", s.flags}};
}

FaultSettings fault_settings_from_json(const Json &j) {
  if (!j.is_object())
    throw std::invalid_argument("fault settings must be a JSON object");
  // Any member outside this list is rejected, which catches misspelled keys.
  static const char *known[] = {
      "rejectRate", "unknownRate", "unknownAppliedRate", "latencyMs", "latencyJitterMs", "seed",
      "forced",     "flags"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char *k : known)
      ok = ok || it.key() == k;
    if (!ok)
      throw std::invalid_argument("unknown member " + it.key());
  }
  FaultSettings s;
  s.reject_rate = rate(j, "rejectRate", 0);
  s.unknown_rate = rate(j, "unknownRate", 0);
  // decide splits one uniform draw between these two rates, so their sum must fit within 1.
  if (s.reject_rate + s.unknown_rate > 1)
    throw std::invalid_argument("rejectRate + unknownRate must not exceed 1");
  s.unknown_applied_rate = rate(j, "unknownAppliedRate", 0.5);
  s.latency_ms = static_cast<int>(whole(j, "latencyMs", 0, 60000, 0));
  s.latency_jitter_ms = static_cast<int>(whole(j, "latencyJitterMs", 0, 60000, 0));
  // The default of 0 makes set pick a random seed.
  s.seed = static_cast<uint64_t>(whole(j, "seed", 0, INT64_MAX, 0));
  if (j.contains("forced")) {
    const Json &list = j.at("forced");
    if (!list.is_array() || list.size() > 1000)
      throw std::invalid_argument("forced must be an array of at most 1000 entries");
    for (const Json &e : list) {
      if (!e.is_object())
        throw std::invalid_argument("forced[] entries must be objects");
      ForcedOutcome f;
      if (e.contains("operation")) {
        if (!e["operation"].is_string() || e["operation"].get<std::string>().empty())
          throw std::invalid_argument("forced[].operation must be a non-empty string");
        f.operation = e["operation"].get<std::string>();
      }
      if (!e.contains("outcome") || !e["outcome"].is_string())
        throw std::invalid_argument("forced[].outcome is required");
      f.outcome = outcome_from(e["outcome"].get<std::string>());
      if (e.contains("applied")) {
        if (!e["applied"].is_boolean())
          throw std::invalid_argument("forced[].applied must be a boolean");
        f.applied = e["applied"].get<bool>();
      }
      // Defaults to 1, so an entry without count fires once.
      f.count = static_cast<int>(whole(e, "count", 1, 1000000, 1));
      if (e.contains("message")) {
        if (!e["message"].is_string())
          throw std::invalid_argument("forced[].message must be a string");
        f.message = e["message"].get<std::string>();
      }
      s.forced.push_back(std::move(f));
    }
  }
  if (j.contains("flags")) {
    if (!j.at("flags").is_object())
      throw std::invalid_argument("flags must be an object");
    // Stored as given; the values are not checked here.
    s.flags = j.at("flags");
  }
  return s;
}

// Randomly seeded until set supplies a seed.
FaultControl::FaultControl() : rng_(std::random_device{}()) {}

FaultSettings FaultControl::get() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void FaultControl::set(FaultSettings s) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(s);
  // A nonzero seed restarts the same sequence on every set, making later decisions reproducible,
  // while seed 0 draws a fresh random seed.
  rng_.seed(settings_.seed ? settings_.seed : std::random_device{}());
}

bool FaultControl::flag(std::string_view name) const {
  Json v = flag_value(name);
  // Only a JSON true counts; 1 or "true" read as false.
  return v.is_boolean() && v.get<bool>();
}

Json FaultControl::flag_value(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = settings_.flags.find(std::string(name));
  // Returns a copy, or a null Json when the flag is absent.
  return it == settings_.flags.end() ? Json() : *it;
}

FaultDecision FaultControl::decide(std::string_view operation) {
  std::lock_guard lock(mutex_);
  FaultDecision d;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  d.latency_ms = settings_.latency_ms;
  // Jitter adds 0 to latency_jitter_ms inclusive on top of the base latency.
  if (settings_.latency_jitter_ms > 0)
    d.latency_ms += std::uniform_int_distribution<int>(0, settings_.latency_jitter_ms)(rng_);
  // The first matching forced entry wins and bypasses the random rates.
  for (auto it = settings_.forced.begin(); it != settings_.forced.end(); ++it) {
    if (!matches(it->operation, operation))
      continue;
    d.outcome = it->outcome;
    // applied is true for confirmed, and for unknown only when the entry says so.
    d.applied = it->outcome == PlatformOutcome::Confirmed ||
                (it->outcome == PlatformOutcome::Unknown && it->applied);
    d.message = it->message;
    // An entry is removed once its count is used up, and the loop returns below without touching
    // the iterator again.
    if (--it->count <= 0)
      settings_.forced.erase(it);
    if (d.message.empty() && d.outcome == PlatformOutcome::Rejected)
      d.message = "Amazon rejected the change";
    if (d.message.empty() && d.outcome == PlatformOutcome::Unknown)
      d.message = "Amazon did not answer in time; the outcome is unknown";
    return d;
  }
  // Example with rejectRate 0.2 and unknownRate 0.1: r below 0.2 rejects, r from 0.2 up to 0.3 is
  // unknown, and anything higher keeps d's default outcome.
  double r = unit(rng_);
  if (r < settings_.reject_rate) {
    d.outcome = PlatformOutcome::Rejected;
    d.applied = false;
    d.message = "Amazon rejected the change";
  } else if (r < settings_.reject_rate + settings_.unknown_rate) {
    d.outcome = PlatformOutcome::Unknown;
    // A second draw decides whether the unknown change still took effect.
    d.applied = unit(rng_) < settings_.unknown_applied_rate;
    d.message = "Amazon did not answer in time; the outcome is unknown";
  }
  return d;
}

} // namespace talvex::store
