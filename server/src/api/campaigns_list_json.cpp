#include "api/campaigns_list_json.hpp"

#include <charconv>
#include <cmath>

#include "store/ads_store.hpp"
#include "store/database.hpp"

namespace talvex::api::campaign_list_json {
namespace {

void append_int(std::string &out, std::int64_t v) {
  char buf[24];
  const char *end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

// As the JSON library prints a double: shortest round-trip form, "null" when not finite.
void append_double(std::string &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const char *end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

// Plain printable ASCII is copied; anything else (quotes, controls, non-ASCII, broken UTF-8) goes
// through the library, so escaping and replacement stay exactly its own.
void append_string(std::string &out, const std::string &s) {
  for (unsigned char ch : s)
    if (ch < 0x20 || ch >= 0x80 || ch == '"' || ch == '\\') {
      out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  out += '"';
  out += s;
  out += '"';
}

// A money amount as store::ads::money gives it: whole units as an integer.
void append_money(std::string &out, std::int64_t hundredths) {
  if (hundredths % 100 == 0)
    append_int(out, hundredths / 100);
  else
    append_double(out, static_cast<double>(hundredths) / 100.0);
}

double units(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

// Key and separator; `first` tracks whether a comma is due.
void key(std::string &out, bool &first, const char *name) {
  if (!first)
    out += ',';
  first = false;
  out += '"';
  out += name;
  out += "\":";
}

// store::metrics::to_json, keys sorted.
void append_metrics(std::string &out, const store::metrics::Row &r) {
  bool first = true;
  out += '{';
  if (r.sales && *r.sales > 0) {
    key(out, first, "acos");
    append_double(out, static_cast<double>(r.spend) / static_cast<double>(*r.sales));
  }
  key(out, first, "clicks");
  append_int(out, r.clicks);
  if (r.clicks > 0) {
    key(out, first, "cpc");
    append_double(out, units(r.spend) / static_cast<double>(r.clicks));
  }
  if (r.impressions > 0) {
    key(out, first, "ctr");
    append_double(out, static_cast<double>(r.clicks) / static_cast<double>(r.impressions));
  }
  key(out, first, "impressions");
  append_int(out, r.impressions);
  if (r.orders) {
    key(out, first, "orders");
    append_int(out, *r.orders);
  }
  if (r.sales && r.spend > 0) {
    key(out, first, "roas");
    append_double(out, static_cast<double>(*r.sales) / static_cast<double>(r.spend));
  }
  if (r.sales) {
    key(out, first, "sales");
    append_double(out, units(*r.sales));
  }
  key(out, first, "spend");
  append_double(out, units(r.spend));
  out += '}';
}

} // namespace

void append_record(std::string &out, const store::campaigns::Row &r, const Json *open,
                   const store::metrics::Row *metrics) {
  bool first = true;
  out += '{';
  key(out, first, "adAccountId");
  out += '"';
  append_int(out, r.account_id);
  out += '"';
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
  key(out, first, "status");
  append_string(out, r.status);
  key(out, first, "targetingType");
  append_string(out, r.targeting_type);
  if (open) {
    key(out, first, "unconfirmedChange");
    out += open->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  key(out, first, "updatedAt");
  append_string(out, store::ads::version_text(r.updated_at));
  out += '}';
}

} // namespace talvex::api::campaign_list_json
