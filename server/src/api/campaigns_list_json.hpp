#pragma once
// The campaign list's answer written straight into one string. A list of 10,000 campaigns as a
// tree of JSON values costs hundreds of thousands of small allocations; the bytes written here are
// the same as campaign_change::record (plus `metrics`) dumped by the JSON library, keys in its
// sorted order, so list and detail stay identical.
#include <string>

#include "core/json.hpp"
#include "store/ads_metrics.hpp"
#include "store/campaigns.hpp"

namespace talvex::api::campaign_list_json {

// Appends one record; `open` is the campaign's open change (or null), `metrics` its figures (or
// null for a list without a period).
void append_record(std::string &out, const store::campaigns::Row &r, const Json *open,
                   const store::metrics::Row *metrics);

} // namespace talvex::api::campaign_list_json
