#pragma once
// The change runner (change/runner.hpp) for HTTP handlers:
//
//   const change::EntityOps kBudget{.entity_kind = "campaign", .action = "update_budget",
//                              .load = ..., .call = ..., .store = ..., .observe = ...};
//   r.patch("/ads/campaigns/{id}/budget", {.scopes_any = {"ads:campaign:manage"}},
//           [](http::Ctx &c) {
//             const Json &b = c.body();
//             return change::run_one(c, kBudget, {.entity_id = c.param("id"),
//                                                 .request = {{"budgetAmount", ...}},
//                                                 .expected_version = ...});
//           });
//
// Answers: succeeded 200 (201 for creations) with the stored record; rejected by Amazon 422
// {code: "platform_rejected", message, changeId}; unknown 202 {status: "unknown", changeId,
// message}; a repeated intent key replays the first answer (header "Idempotent-Replayed").
// Bulk: 200 {results: [{id, status: succeeded|failed|unknown, code?, message?, changeId?,
// record?}], succeeded, failed, unknown}.
#include <vector>

#include "change/runner.hpp"
#include "http/router.hpp"

namespace talvex::change {

// The caller as the actor of a change (performedBy: the user's display name).
Actor actor_of(http::Ctx &ctx, Source source = Source::Manual);

http::Reply run_one(http::Ctx &ctx, const EntityOps &ops, const Item &item,
                    Source source = Source::Manual);
Json run_each(http::Ctx &ctx, const EntityOps &ops, const std::vector<Item> &items,
              Source source = Source::Manual);
// {id, status, code?, message?, changeId?, record?}
Json outcome_json(const Outcome &o);
// Settles an unknown change from Amazon's state: 200 with the outcome's JSON.
http::Reply reconcile_one(http::Ctx &ctx, const EntityOps &ops, std::int64_t change_id);

} // namespace talvex::change
