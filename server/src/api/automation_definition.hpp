#pragma once
// An automation rule's definition: what the editor sends, checked once here (400 {message, code,
// field} naming the first bad member), and read back from storage in the same shape.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace talvex::automation {

struct Condition {
  std::string metric; // acos spend clicks orders ctr impressions
  std::string op;     // gt gte lt lte eq
  double threshold = 0;
};

struct Guards {
  double min_clicks = 1, min_spend = 0, cooldown_hours = 24;
  int max_changes = 20;
  double min_bid = 0.02, max_bid = 10, max_adjustment_pct = 20;
};

struct Definition {
  std::string name;
  std::string scope_kind;                 // campaign | ad_group | keyword
  std::optional<std::int64_t> account_id; // scopeFilter.accountId
  std::vector<std::int64_t> campaign_ids; // campaignId or campaignIds; empty: all
  std::string combinator = "all";         // all | any
  std::vector<Condition> conditions;
  int period_days = 7;
  std::string action; // pause | adjust_bid | increase_bid | decrease_bid
  double value = 10;
  Guards guards;

  bool bid_action() const { return action != "pause"; }
  // The stored form: scopeKind, scopeFilter, condition, action {kind, params {value, protection}}.
  Json to_json() const;
};

// Checks a definition from a request (the name is `ruleName` inside it). Throws http::ApiError
// 400 on the first bad member.
Definition parse_definition(const Json &body);
// A stored definition (also the older single-condition form, which looks back 7 days).
Definition read_definition(const std::string &name, const Json &stored);

} // namespace talvex::automation
