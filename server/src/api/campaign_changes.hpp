#pragma once
// How a campaign change travels the change path (change/runner.hpp): the EntityOps of each action,
// the money rules a budget must meet before anything is sent, and the record as the API shows it.
// Shared by the single-campaign routes, the bulk and reconcile routes, and sync.
#include <cstdint>
#include <optional>
#include <string>

#include "change/runner.hpp"
#include "core/json.hpp"
#include "store/campaigns.hpp"

namespace talvex::api::campaign_change {

// A daily budget in the account currency: its hundredths, or why it is refused (the marketplace's
// limits, or more precision than the currency has: whole yen for JPY).
struct Budget {
  std::optional<std::int64_t> hundredths;
  std::string problem;
};
Budget check_budget(double amount, const std::string &currency);

// The change path's description of a campaign change. `action` names the change in the change
// records and the operation log ("update", "pause", "resume", "archive", "update_budget"); a draft
// (account that needs authorization) is stored locally only and never reaches Amazon.
change::EntityOps ops(std::int64_t enterprise_id, const std::string &action, bool draft = false);

// Fields as sent to Amazon (name, state, budgetAmount in hundredths) and back.
Json platform_request(const store::campaigns::Fields &f);
store::campaigns::Fields fields_of(const Json &platform_request);
// The names of the API fields a request sets, for `pushedFields`.
Json pushed_fields(const Json &platform_request);

// The campaign as the API answers it; `open` is its open change (unconfirmedChange).
Json record(const store::campaigns::Row &r, const std::optional<Json> &open = std::nullopt);

// Makes the local record follow Amazon's copy; returns the row when something changed. Writes an
// audit entry for what it adopted.
std::optional<store::campaigns::Row> adopt_platform(store::Connection &c,
                                                    const store::campaigns::Row &r,
                                                    const Json &platform_data,
                                                    const change::Actor &actor,
                                                    const std::string &action);

// The operation log's entry for a campaign sync found only on Amazon and added.
void audit_added(store::Connection &c, const store::campaigns::Row &r, const change::Actor &actor);

} // namespace talvex::api::campaign_change
