#pragma once
// The insight rule engine: deterministic findings, evidence and budget proposals from one
// campaign's daily figures, the previous period of equal length, the account's ACOS and the
// campaign's daily budget. Texts are Simplified Chinese, as users read them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace talvex::domain::insight {

struct Day {
  std::string day;
  std::int64_t impressions = 0, clicks = 0, spend = 0; // money in hundredths
  std::optional<std::int64_t> sales, orders;
};

struct Input {
  std::string scenario; // explain_performance | budget_candidates
  std::string campaign_id, currency, from, to;
  std::vector<Day> days, previous;
  std::optional<double> account_acos;
  std::optional<std::int64_t> daily_budget; // hundredths
};

struct Result {
  std::string source; // "rules" or "no-data"
  std::string data_quality; // sufficient | limited | insufficient
  Json findings = Json::array(), evidence = Json::array(), proposals = Json::array();
};

Result analyse(const Input &in);

// A day counts as capped by its budget when it spent at least this share of it.
inline constexpr double kCappedShare = 0.95;
// The currency's step in hundredths: whole units where the currency has no minor unit.
std::int64_t currency_step(const std::string &currency);

} // namespace talvex::domain::insight
