#pragma once
// Keyword figures for the entity lists: the shared aggregation over the daily facts, attached to
// each row as `metrics` and flat (impressions, clicks, ctr, spend, sales, orders, acos, roas).
#include "core/json.hpp"
#include "http/router.hpp"
#include "store/ads_entities.hpp"

namespace talvex::api::entities {

// Reads `from`, `to` (YYYY-MM-DD, default the last 30 days) and `attributionWindow` (default
// 14d) from the query.
void attach_keyword_metrics(http::Ctx &c, const store::entities::Filter &f, Json &rows);

} // namespace talvex::api::entities
