/*
 * Converts weekly dayparting slots between JSON and Slot values. parse_slots checks a user's
 * request strictly and throws std::invalid_argument with a user-facing message on the first
 * problem. slots_from_json reads stored slots without checks, and to_json writes them back.
 * Amounts are decimals in JSON and integer hundredths in Slot. slot_key and slot_at serve callers
 * that act on a plan.
 */
#include "domain/dayparting.hpp"

#include <cmath>
#include <stdexcept>

namespace talvex::domain::dayparting {
namespace {

// A number with a whole value such as 3.0 passes as 3, while 3.5, a string or a missing key
// throws. The bounds lo and hi are inclusive, and the zero-based index is reported one-based.
int whole(const Json &slot, const char *key, int lo, int hi, std::size_t index) {
  const std::string where = "slot " + std::to_string(index + 1) + ": ";
  if (!slot.contains(key) || !slot[key].is_number())
    throw std::invalid_argument(where + key + " must be a whole number");
  const double v = slot[key].get<double>();
  if (std::floor(v) != v || v < lo || v > hi)
    throw std::invalid_argument(where + key + " must be a whole number from " +
                                std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

} // namespace

std::vector<Slot> parse_slots(const Json &slots, bool whole_units) {
  if (!slots.is_array())
    throw std::invalid_argument("slots must be a list");
  // A week has 168 cells (7 × 24). Each slot covers at least one hour and overlaps are refused, so
  // more slots than that could never all fit.
  if (slots.size() > 168)
    throw std::invalid_argument("a plan holds at most 168 slots");
  std::vector<Slot> out;
  // One flag per weekday and hour, filled as slots are read, so an overlap is reported on the
  // later of the two slots.
  bool covered[7][24] = {};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Json &j = slots[i];
    if (!j.is_object())
      throw std::invalid_argument("slot " + std::to_string(i + 1) + " must be an object");
    Slot s;
    s.day = whole(j, "day", 0, 6, i);
    s.start = whole(j, "start", 0, 23, i);
    s.end = whole(j, "end", 1, 24, i);
    const std::string where = "slot " + std::to_string(i + 1) + ": ";
    if (s.end <= s.start)
      throw std::invalid_argument(where + "end must be after start");
    s.action = j.contains("action") && j["action"].is_string() ? j["action"].get<std::string>()
                                                                : std::string();
    if (s.action != "budget" && s.action != "pause" && s.action != "resume")
      throw std::invalid_argument(where + "action must be budget, pause or resume");
    if (s.action == "budget") {
      const Json amount = j.contains("amount") ? j["amount"] : Json(nullptr);
      // A missing or non-numeric amount becomes NaN, which the isfinite check below refuses.
      const double v = amount.is_number() ? amount.get<double>() : NAN;
      if (!std::isfinite(v) || v <= 0 || v > 1e9)
        throw std::invalid_argument(where + "a budget slot needs an amount greater than zero");
      // Example: 12.5 gives 1250 and passes, but 12.345 gives 1234.5, which is 0.5 from its
      // rounding and is refused. The 1e-6 tolerance absorbs floating error in values such as 19.99
      // × 100.
      const double hundredths = v * 100;
      if (std::fabs(hundredths - std::round(hundredths)) > 1e-6)
        throw std::invalid_argument(where + "the amount has more than two decimals");
      s.amount = static_cast<std::int64_t>(std::llround(hundredths));
      // With whole_units, 1250 (12.50) is refused and 1200 (12.00) passes.
      if (whole_units && *s.amount % 100 != 0)
        throw std::invalid_argument(where + "the amount must be whole units in this currency");
    }
    for (int h = s.start; h < s.end; ++h) {
      if (covered[s.day][h])
        throw std::invalid_argument(where + "overlaps another slot");
      covered[s.day][h] = true;
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Slot> slots_from_json(const Json &slots) {
  std::vector<Slot> out;
  if (!slots.is_array())
    return out;
  for (const Json &j : slots) {
    Slot s;
    // Missing fields default to zero or empty, and nothing is range-checked here.
    s.day = j.value("day", 0);
    s.start = j.value("start", 0);
    s.end = j.value("end", 0);
    s.action = j.value("action", "");
    if (j.contains("amount") && j["amount"].is_number())
      s.amount = static_cast<std::int64_t>(std::llround(j["amount"].get<double>() * 100));
    out.push_back(std::move(s));
  }
  return out;
}

Json to_json(const std::vector<Slot> &slots) {
  Json out = Json::array();
  for (const Slot &s : slots) {
    Json j{{"day", s.day}, {"start", s.start}, {"end", s.end}, {"action", s.action}};
    // Whole amounts are written as integers (1200 → 12) and others as doubles (1250 → 12.5). Read
    // back through slots_from_json, both give the same hundredths.
    if (s.amount) {
      if (*s.amount % 100 == 0)
        j["amount"] = *s.amount / 100;
      else
        j["amount"] = static_cast<double>(*s.amount) / 100.0;
    }
    out.push_back(std::move(j));
  }
  return out;
}

std::string slot_key(const Slot &s) {
  // Example: a Monday 9–17 budget slot of 50.00 gives "1:9-17:budget:5000".
  std::string k = std::to_string(s.day) + ":" + std::to_string(s.start) + "-" +
                  std::to_string(s.end) + ":" + s.action;
  if (s.amount)
    k += ":" + std::to_string(*s.amount);
  return k;
}

const Slot *slot_at(const std::vector<Slot> &slots, int weekday, int hour) {
  // Returns the first match in vector order, and checked slots can't overlap. The pointer points
  // into `slots` and is valid only while that vector is unchanged.
  for (const Slot &s : slots)
    if (s.day == weekday && s.start <= hour && hour < s.end)
      return &s;
  return nullptr;
}

} // namespace talvex::domain::dayparting
