#pragma once
// Search-term figures: each keyword's and product target's daily facts (from the shared
// aggregation) split among its search terms (sim/search_terms.hpp), summed per day or period,
// campaign, ad group and term. Per entity and day the terms add up exactly to its facts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/ads_metrics.hpp"
#include "store/database.hpp"

namespace talvex::api::reports {

struct TermQuery {
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::vector<std::int64_t> campaign_ids;
  std::optional<std::string> campaign_type;
  std::string from, to;
  int window = 2;
  bool by_day = false;
};

struct TermRow {
  std::string day; // when by_day
  std::int64_t campaign_id = 0, ad_group_id = 0;
  std::string term;
  store::metrics::Row m;
};

// Ordered by day, campaign, ad group, term.
std::vector<TermRow> search_term_rows(store::Connection &c, const TermQuery &q);

// Splits one fact row along weights, keeping every field's sum; sales and orders stay absent
// when the row lacks them.
std::vector<store::metrics::Row> split_row(const store::metrics::Row &r,
                                           const std::vector<double> &weights);

void add_into(store::metrics::Row &into, const store::metrics::Row &r);

// Adds the parts of `r` split along `weights` into `acc` (one row per weight; empty: the first
// parts are taken as they are). Same parts as split_row, without a row per part.
void add_split(std::vector<store::metrics::Row> &acc, const store::metrics::Row &r,
               const std::vector<double> &weights);

} // namespace talvex::api::reports
