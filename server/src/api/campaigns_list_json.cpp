/*
 * Writes one campaign row as a single JSON object straight into `out`, putting each key through
 * the json_append helpers and closing the brace at the end. Optional row members, the metrics and
 * the open change appear only when present. The account, campaign and portfolio ids are written as
 * quoted strings, not as numbers.
 */
#include "api/campaigns_list_json.hpp"

#include "api/json_append.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"

namespace talvex::api::campaign_list_json {

using namespace json_append;

void append_record(std::string &out, const store::campaigns::Row &r, const Json *open,
                   const store::metrics::Row *metrics) {
  // `first` is shared by every key() call of this record and starts true for the opening key.
  bool first = true;
  out += '{';
  key(out, first, "adAccountId");
  // The int is wrapped in quote characters, so the id reaches the client as a JSON string, as in
  // the detail answer.
  out += '"';
  append_int(out, r.account_id);
  out += '"';
  // A row without a bidding strategy leaves the key out rather than writing null; the same holds
  // for the other optional members below.
  if (r.bidding_strategy) {
    key(out, first, "biddingStrategy");
    append_string(out, *r.bidding_strategy);
  }
  if (r.budget) {
    key(out, first, "budgetAmount");
    append_money(out, *r.budget);
  }
  key(out, first, "budgetType");
  append_string(out, r.budget_type);
  key(out, first, "campaignName");
  append_string(out, r.name);
  key(out, first, "campaignType");
  append_string(out, r.campaign_type);
  key(out, first, "createdAt");
  append_string(out, store::iso8601(r.created_at));
  key(out, first, "currencyCode");
  append_string(out, r.currency);
  if (r.end_date) {
    key(out, first, "endDate");
    append_string(out, *r.end_date);
  }
  key(out, first, "id");
  out += '"';
  append_int(out, r.id);
  out += '"';
  if (metrics) {
    key(out, first, "metrics");
    append_metrics(out, *metrics);
  }
  key(out, first, "platformCampaignId");
  append_string(out, r.platform_id);
  if (r.portfolio_id) {
    key(out, first, "portfolioId");
    out += '"';
    append_int(out, *r.portfolio_id);
    out += '"';
  }
  key(out, first, "profileId");
  append_string(out, r.profile_id);
  if (r.start_date) {
    key(out, first, "startDate");
    append_string(out, *r.start_date);
  }
  key(out, first, "state");
  append_string(out, r.status);
  // Both `state` and `status` carry the same `r.status` value.
  key(out, first, "status");
  append_string(out, r.status);
  key(out, first, "targetingType");
  append_string(out, r.targeting_type);
  if (open) {
    key(out, first, "unconfirmedChange");
    // The open change is dumped compact, without ASCII escaping, and with invalid UTF-8 replaced
    // instead of throwing.
    out += open->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  key(out, first, "updatedAt");
  append_string(out, store::ads::version_text(r.updated_at));
  out += '}';
}

} // namespace talvex::api::campaign_list_json
