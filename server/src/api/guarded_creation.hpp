#pragma once
// Guarded creation for other families that create campaign children on a user's behalf.
#include "core/json.hpp"
#include "http/router.hpp"

namespace talvex::api {

// POST /ads/keywords with `body` (its `requestKey` included): the same checks, ledger and
// answers (201 created, 422 {status: "rejected"}, 409 {status: "unknown"}; a repeat of the key
// answers the first outcome).
http::Reply guarded_keyword_creation(http::Ctx &c, const Json &body);

} // namespace talvex::api
