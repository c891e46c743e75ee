#pragma once
// What a creation job will build: the wizard's input normalised, checked as a preview checks it,
// and planned as one step per Amazon entity. The Amazon request of each step is made when the step
// runs, from the step's own data and the Amazon ids its parents got.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::api::creation {

// The input as it is saved: known members only, lists kept only where the targeting uses them.
// Throws 400 invalid_input for a body that is not an input object.
Json normalise(const Json &input);

// Every check a preview makes, in field order; throws 422 {code: invalid_input, field} naming the
// first failing member. `today` is the account's local day ("YYYY-MM-DD").
void check(store::Connection &c, std::int64_t enterprise_id, const Json &input,
           const std::string &today);

// One pending step per entity: campaign, adGroup, each product ad, keyword, target, category,
// audience, then the SB creative or the SD video.
Json plan(const Json &input);

// sha256 over the normalised input and the plan.
std::string input_hash(const Json &input, const Json &steps);

// Money text ("10.00") in hundredths; nothing unless 1–7 digits with at most two decimals.
std::optional<std::int64_t> cents(const Json &text);

// The Amazon kind a step creates ("campaign", "adGroup", "productAd", "keyword", "productTarget",
// "sbCreative", "sdVideoCreative").
std::string platform_kind(const Json &step);

// The Amazon request of a step; `campaign_id`/`ad_group_id` are the parents' Amazon ids.
Json amazon_request(const Json &input, const Json &step, const std::string &campaign_id,
                    const std::string &ad_group_id);
// The members that identify the entity on Amazon (what a settling read or a reconciliation
// compares): the request without state and bids, which may change after creation.
Json identity(const Json &request);

} // namespace talvex::api::creation
