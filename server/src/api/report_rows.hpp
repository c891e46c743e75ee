#pragma once
// Report rows of one account: the shared aggregation over the ingested days, split or rolled up
// to the requested dimension, in a stable order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "domain/report_kinds.hpp"
#include "store/ads_metrics.hpp"
#include "store/database.hpp"

namespace talvex::api::reports {

struct RowQuery {
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> campaign_id;
  const domain::reports::Kind *kind = nullptr;
  std::string dimension;
  bool total = false;
  std::string from, to;
  int window = 2;
  std::optional<std::string> asin, sku;
};

struct ReportRow {
  std::string day;
  std::int64_t campaign_id = 0;
  std::int64_t object_id = 0; // id at the dimension (placement: its index)
  std::string dimension;      // the text the row names
  std::optional<std::string> placement;
  store::metrics::Row m;
  bool conversions_only = false;
};

// Every row of the query, ordered by day (daily), campaign, then object.
std::vector<ReportRow> report_rows(store::Connection &c, const RowQuery &q);

// One page of the rows, read as a page in SQL (ordered by day when daily, then object) when the
// rows are the facts' own groups over one run of ingested days; nothing when the query needs
// every row (search terms, placements, roll-ups to a parent, products by ASIN or SKU, gaps in
// the ingested days): page report_rows() then.
std::optional<std::vector<ReportRow>> report_page(store::Connection &c, const RowQuery &q,
                                                  std::int64_t limit, std::int64_t offset);

Json row_json(const ReportRow &r, const std::string &kind);

} // namespace talvex::api::reports
