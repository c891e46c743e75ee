#pragma once
// Keyword figures for the entity lists: the shared aggregation over the daily facts, attached to
// each row as `metrics` and flat (impressions, clicks, ctr, spend, sales, orders, acos, roas).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/router.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_metrics.hpp"

namespace talvex::api::entities {

// The days and window of a keyword list's figures: `from`, `to` (YYYY-MM-DD, default the last
// 30 days) and `attributionWindow` (default 14d) from the query; 400 when malformed.
struct FigurePeriod {
  std::string from, to;
  int window = 2;
};
FigurePeriod figure_period(http::Ctx &c);

// The figures of the keywords in the filter's scope, by keyword id; a keyword without facts is
// absent.
using Figures = std::unordered_map<std::int64_t, store::metrics::Row>;
Figures keyword_figures(store::Connection &c, const store::entities::Filter &f,
                        const FigurePeriod &p);

// The keyword list's answer: each record as store::entities::list() shows it, plus `metrics`
// (store::metrics::to_json, or null without figures) and the figures flat (null when unknown).
std::string keyword_list_json(const std::vector<store::entities::KeywordItem> &rows,
                              const Figures &figures);

} // namespace talvex::api::entities
