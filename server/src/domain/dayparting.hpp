#pragma once
// The weekly slot model of dayparting plans, shared by the endpoints, the store and the executor.
// A slot covers the hours start <= h < end of one weekday (0 = Sunday) in the plan's time zone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace talvex::domain::dayparting {

struct Slot {
  int day = 0;   // 0 = Sunday … 6 = Saturday
  int start = 0; // first hour
  int end = 0;   // hour after the slot
  std::string action;                  // "budget", "pause", "resume"
  std::optional<std::int64_t> amount;  // daily budget in hundredths, for "budget"
};

// Reads and checks a request's slots: integers in range, end > start, known actions, a budget
// above 0 (whole units for currencies without minor units), no day-and-hour cell covered twice.
// Throws std::invalid_argument with a message for the user.
std::vector<Slot> parse_slots(const Json &slots, bool whole_units);
// Stored slots (already checked), in the order given.
std::vector<Slot> slots_from_json(const Json &slots);
Json to_json(const std::vector<Slot> &slots);

// Identifies a slot with everything that makes it act: an edited slot is a new one.
std::string slot_key(const Slot &s);
// The slot covering (weekday, hour), if any.
const Slot *slot_at(const std::vector<Slot> &slots, int weekday, int hour);

} // namespace talvex::domain::dayparting
