/*
 * Checks a rule definition given as JSON and turns it into a Definition, refusing the first bad
 * field with a 400 that names it. parse_definition checks and trims ruleName first, while
 * read_definition takes a stored definition under a name it is given. Both go through read, which
 * checks the scope, the filter, the conditions, the action and the protection guards, in that
 * order. Fixed lists of scopes, metrics, operators, actions and lookback periods bound the
 * accepted values. to_json writes a Definition back in the current form that read accepts.
 */
#include "api/automation_definition.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/utf8.hpp"
#include "http/router.hpp"
#include "store/ads_store.hpp"

namespace talvex::automation {
namespace {

constexpr std::array<std::string_view, 3> kScopes = {"campaign", "ad_group", "keyword"};
constexpr std::array<std::string_view, 6> kMetrics = {"acos", "spend",  "clicks",
                                                      "orders", "ctr", "impressions"};
constexpr std::array<std::string_view, 5> kOperators = {"gt", "gte", "lt", "lte", "eq"};
constexpr std::array<std::string_view, 4> kActions = {"pause", "adjust_bid", "increase_bid",
                                                      "decrease_bid"};
constexpr std::array<int, 5> kPeriods = {1, 3, 7, 14, 30};
constexpr std::size_t kMaxConditions = 10;
constexpr std::size_t kMaxNameLength = 128;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", which is two bytes,
// counts as one. The count is only meaningful once utf8::valid has passed.
std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

[[noreturn]] void refuse(const std::string &field, const std::string &message) {
  throw http::ApiError(400, "invalid_definition", message, {{"field", field}});
}

// A missing, non-string or unlisted value gets a message listing every allowed value, e.g.
// "scopeKind must be one of campaign, ad_group, keyword".
template <std::size_t N>
std::string one_of(const Json &obj, const char *key, const std::string &field,
                   const std::array<std::string_view, N> &allowed) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string() ||
      std::find(allowed.begin(), allowed.end(), it->get<std::string>()) == allowed.end()) {
    std::string list;
    for (auto a : allowed)
      list += (list.empty() ? "" : ", ") + std::string(a);
    refuse(field, field + " must be one of " + list);
  }
  return it->get<std::string>();
}

const Json &object_at(const Json &obj, const char *key, const std::string &field) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_object())
    refuse(field, field + " must be an object");
  return *it;
}

double number_at(const Json &obj, const char *key, const std::string &field) {
  const auto it = obj.find(key);
  // NaN and infinity are refused; integers are accepted and read as doubles.
  if (it == obj.end() || !it->is_number() || !std::isfinite(it->get<double>()))
    refuse(field, field + " must be a finite number");
  return it->get<double>();
}

// Accepts a string that parses as a local id, or a positive integer. Zero, negative numbers,
// floats and other types are refused.
std::int64_t id_of(const Json &v, const std::string &field) {
  std::optional<std::int64_t> id;
  if (v.is_string())
    id = store::ads::parse_local_id(v.get<std::string>());
  else if (v.is_number_integer() && v.get<std::int64_t>() > 0)
    id = v.get<std::int64_t>();
  if (!id)
    refuse(field, field + " must be an id");
  return *id;
}

Condition condition_of(const Json &c, const std::string &field) {
  if (!c.is_object())
    refuse(field, field + " must be an object");
  Condition out;
  out.metric = one_of(c, "metric", field + ".metric", kMetrics);
  out.op = one_of(c, "operator", field + ".operator", kOperators);
  out.threshold = number_at(c, "threshold", field + ".threshold");
  // A threshold of 0 is allowed; only negative thresholds are refused.
  if (out.threshold < 0)
    refuse(field + ".threshold", "thresholds must be at least 0");
  return out;
}

void read_conditions(const Json &cond, Definition &d) {
  // If "conditions" is present, the list form is used, and combinator and period_days are then
  // required.
  if (cond.contains("conditions")) {
    const Json &list = cond["conditions"];
    if (!list.is_array() || list.empty() || list.size() > kMaxConditions)
      refuse("condition.conditions", "a rule has 1 to 10 conditions");
    for (std::size_t i = 0; i < list.size(); ++i)
      d.conditions.push_back(condition_of(list[i], "condition.conditions[" + std::to_string(i) + "]"));
    d.combinator = one_of(cond, "combinator", "condition.combinator",
                          std::array<std::string_view, 2>{"all", "any"});
    const auto period = cond.find("period_days");
    if (period == cond.end() || !period->is_number_integer() ||
        std::find(kPeriods.begin(), kPeriods.end(), period->get<std::int64_t>()) == kPeriods.end())
      refuse("condition.period_days", "the lookback is 1, 3, 7, 14 or 30 days");
    d.period_days = static_cast<int>(period->get<std::int64_t>());
  } else {
    // The older form: one condition held directly, always over 7 days.
    d.conditions.push_back(condition_of(cond, "condition"));
    d.period_days = 7;
  }
}

void read_guards(const Json &protection, Definition &d) {
  // Each protection field is required and must be a finite number of at least 0.
  auto guard = [&](const char *key) {
    const double v = number_at(protection, key, std::string("action.params.protection.") + key);
    if (v < 0)
      refuse(std::string("action.params.protection.") + key, std::string(key) + " must be at least 0");
    return v;
  };
  Guards &g = d.guards;
  g.min_clicks = guard("minClicks");
  g.min_spend = guard("minSpend");
  g.cooldown_hours = guard("cooldownHours");
  const double max_changes = guard("maxChanges");
  // maxChanges must be a whole number from 1 to 100000, so 0 or 2.5 fail. The upper bound keeps
  // the cast to int in range.
  if (max_changes < 1 || max_changes != std::floor(max_changes) || max_changes > 100000)
    refuse("action.params.protection.maxChanges", "maxChanges must be a whole number of at least 1");
  g.max_changes = static_cast<int>(max_changes);
  g.min_bid = guard("minBid");
  g.max_bid = guard("maxBid");
  g.max_adjustment_pct = guard("maxAdjustmentPct");
  if (g.max_adjustment_pct <= 0)
    refuse("action.params.protection.maxAdjustmentPct", "maxAdjustmentPct must be above 0");
  if (g.min_bid <= 0)
    refuse("action.params.protection.minBid", "minBid must be above 0");
  // Equal minBid and maxBid pass; only a maxBid below minBid is refused.
  if (g.min_bid > g.max_bid)
    refuse("action.params.protection.maxBid", "maxBid must not be below minBid");
}

Definition read(const std::string &name, const Json &body) {
  Definition d;
  d.name = name;
  d.scope_kind = one_of(body, "scopeKind", "scopeKind", kScopes);
  // A missing or null filter leaves the account unset and the campaign list empty.
  if (const auto f = body.find("scopeFilter"); f != body.end() && !f->is_null()) {
    if (!f->is_object())
      refuse("scopeFilter", "scopeFilter must be an object");
    if (f->contains("accountId") && !(*f)["accountId"].is_null())
      d.account_id = id_of((*f)["accountId"], "scopeFilter.accountId");
    // campaignId and campaignIds both add to the same list, and an empty-string campaignId is
    // ignored. Ids are not de-duplicated.
    if (f->contains("campaignId") && !(*f)["campaignId"].is_null() &&
        (*f)["campaignId"] != "")
      d.campaign_ids.push_back(id_of((*f)["campaignId"], "scopeFilter.campaignId"));
    if (f->contains("campaignIds") && !(*f)["campaignIds"].is_null()) {
      const Json &ids = (*f)["campaignIds"];
      if (!ids.is_array() || ids.size() > 1000)
        refuse("scopeFilter.campaignIds", "campaignIds must be a list of campaign ids");
      for (const Json &id : ids)
        d.campaign_ids.push_back(id_of(id, "scopeFilter.campaignIds"));
    }
  }
  read_conditions(object_at(body, "condition", "condition"), d);
  const Json &action = object_at(body, "action", "action");
  // Checked before one_of so that negate gets its own message instead of the list of allowed
  // kinds.
  if (action.value("kind", "") == "negate")
    refuse("action.kind", "the negate action is not offered");
  d.action = one_of(action, "kind", "action.kind", kActions);
  // Campaign and ad group scopes allow only pause; the keyword scope allows all four actions.
  if (d.scope_kind != "keyword" && d.action != "pause")
    refuse("action.kind", "campaigns and ad groups support only the pause action");
  const Json &params = object_at(action, "params", "action.params");
  d.value = number_at(params, "value", "action.params.value");
  // Bid actions need a value above 0, and decrease_bid also needs one below 100. For pause the
  // value only has to be a finite number.
  if (d.bid_action() && d.value <= 0)
    refuse("action.params.value", "the bid value must be above 0");
  if (d.action == "decrease_bid" && d.value >= 100)
    refuse("action.params.value", "a decrease must be below 100 per cent");
  read_guards(object_at(params, "protection", "action.params.protection"), d);
  return d;
}

} // namespace

// One campaign is written as campaignId and several as campaignIds. The condition is always
// written in the list form, so read accepts what this writes.
Json Definition::to_json() const {
  Json conds = Json::array();
  for (const Condition &c : conditions)
    conds.push_back({{"metric", c.metric}, {"operator", c.op}, {"threshold", c.threshold}});
  Json filter = Json::object();
  if (account_id)
    filter["accountId"] = std::to_string(*account_id);
  if (campaign_ids.size() == 1)
    filter["campaignId"] = std::to_string(campaign_ids.front());
  else if (!campaign_ids.empty()) {
    Json ids = Json::array();
    for (auto id : campaign_ids)
      ids.push_back(std::to_string(id));
    filter["campaignIds"] = ids;
  }
  return {{"scopeKind", scope_kind},
          {"scopeFilter", filter},
          {"condition", {{"combinator", combinator}, {"conditions", conds}, {"period_days", period_days}}},
          {"action",
           {{"kind", action},
            {"params",
             {{"value", value},
              {"protection",
               {{"minClicks", guards.min_clicks},
                {"minSpend", guards.min_spend},
                {"cooldownHours", guards.cooldown_hours},
                {"maxChanges", guards.max_changes},
                {"minBid", guards.min_bid},
                {"maxBid", guards.max_bid},
                {"maxAdjustmentPct", guards.max_adjustment_pct}}}}}}}};
}

Definition parse_definition(const Json &body) {
  const auto name = body.find("ruleName");
  if (name == body.end() || !name->is_string())
    refuse("ruleName", "ruleName is required");
  std::string trimmed = name->get<std::string>();
  // Trims spaces, tabs, CR and LF. A name made only of these becomes empty, because erase(0, npos)
  // clears it, and is then refused.
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
  if (trimmed.empty())
    refuse("ruleName", "enter a rule name");
  // The limit is 128 code points, not bytes.
  if (!utf8::valid(trimmed) || code_points(trimmed) > kMaxNameLength)
    refuse("ruleName", "the rule name has 1 to 128 characters");
  return read(trimmed, body);
}

// Stored definitions skip the ruleName checks; the name is passed in separately.
Definition read_definition(const std::string &name, const Json &stored) {
  return read(name, stored);
}

} // namespace talvex::automation
