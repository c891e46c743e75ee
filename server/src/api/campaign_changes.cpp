/*
 * Handles the campaign side of the change path. check_budget validates a budget in hundredths
 * against per-currency limits; platform_request and fields_of convert between stored fields and
 * the Amazon request, so the store step writes exactly what was requested. ops() builds the
 * EntityOps the runner uses: it loads the row with version_text(updated_at) as the version
 * compared at claim time, refuses archived campaigns, calls Amazon or keeps a local draft, updates
 * the row, and checks the result read-only. adopt_platform and audit_added apply Amazon's values
 * to local rows and write audit entries marked reconciled.
 */
#include "api/campaign_changes.hpp"

#include <cmath>

#include "api/bulk_items.hpp"
#include "http/router.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"

namespace talvex::api::campaign_change {

namespace sc = store::campaigns;

namespace {

struct Limits {
  const char *currency;
  // Both bounds are inclusive and, like the budgets they check, in hundredths.
  std::int64_t min, max; // hundredths
};

// Daily budget limits of Sponsored Products per marketplace currency.
constexpr Limits kLimits[] = {
    {"USD", 100, 100000000},  {"CAD", 100, 100000000}, {"MXN", 100, 2100000000},
    {"GBP", 100, 100000000},  {"EUR", 100, 100000000}, {"JPY", 10000, 2100000000},
    {"AUD", 140, 150000000},
};

Limits limits_of(const std::string &currency) {
  for (const Limits &l : kLimits)
    if (currency == l.currency)
      return l;
  // An unlisted currency gets 100 to 100000000 hundredths (1.00 to 1,000,000.00) and an empty
  // currency name.
  return {"", 100, 100000000};
}

Json business(const sc::Row &r) {
  // The business fields are the ones shown as before/after and returned with each stored change.
  return {{"campaignName", r.name},
          {"status", r.status},
          {"budgetAmount", store::ads::money(r.budget)}};
}

change::Current current_of(const sc::Row &r) {
  return {store::ads::version_text(r.updated_at), business(r), r.platform_id, r.account_id};
}

std::optional<sc::Row> load_row(store::Connection &c, std::int64_t enterprise_id,
                                const std::string &id) {
  // An id that does not parse is treated as not found, the same as a missing row.
  const auto local = store::ads::parse_local_id(id);
  if (!local)
    return std::nullopt;
  return sc::find(c, enterprise_id, *local);
}

} // namespace

Budget check_budget(double amount, const std::string &currency) {
  Budget b;
  if (!std::isfinite(amount) || amount <= 0) {
    b.problem = "the budget must be a positive amount";
    return b;
  }
  // The tolerance is relative to the size of the amount. For 12.34, scaled is about
  // 1234.0000000000002, within tolerance of 1234; for 12.345, scaled is 1234.5 and whole is 1235,
  // 0.5 off, so the amount is rejected as having more than two decimals.
  const double scaled = amount * 100.0;
  const double whole = std::round(scaled);
  if (std::fabs(scaled - whole) > 1e-6 * std::max(1.0, scaled)) {
    b.problem = "the budget has more than two decimals";
    return b;
  }
  const auto hundredths = static_cast<std::int64_t>(whole);
  // JPY needs whole yen: 500.5 gives 50050 hundredths, which is not a multiple of 100.
  if (currency == "JPY" && hundredths % 100 != 0) {
    b.problem = "JPY budgets are whole yen";
    return b;
  }
  const Limits l = limits_of(currency);
  if (hundredths < l.min || hundredths > l.max) {
    b.problem = "the budget must be between " + store::ads::money(l.min).dump() + " and " +
                store::ads::money(l.max).dump() + " " + currency;
    return b;
  }
  b.hundredths = hundredths;
  return b;
}

// Only the fields that are set go into the request; status is sent as "state" and the budget as
// integer hundredths.
Json platform_request(const sc::Fields &f) {
  Json j = Json::object();
  if (f.name)
    j["name"] = *f.name;
  if (f.status)
    j["state"] = *f.status;
  if (f.budget)
    j["budgetAmount"] = *f.budget;
  return j;
}

// The inverse of platform_request: the store step reads the requested values back from the
// request, not from Amazon's answer.
sc::Fields fields_of(const Json &request) {
  sc::Fields f;
  if (request.contains("name"))
    f.name = request["name"].get<std::string>();
  if (request.contains("state"))
    f.status = request["state"].get<std::string>();
  if (request.contains("budgetAmount"))
    f.budget = request["budgetAmount"].get<std::int64_t>();
  return f;
}

// Names the changed fields in the record's vocabulary, in the order name, budget, status.
Json pushed_fields(const Json &request) {
  Json out = Json::array();
  if (request.contains("name"))
    out.push_back("campaignName");
  if (request.contains("budgetAmount"))
    out.push_back("budgetAmount");
  if (request.contains("state"))
    out.push_back("status");
  return out;
}

// The status appears under both "status" and "state"; budgetAmount is left out when the campaign
// has no budget, and unconfirmedChange is added only when an open change is passed in.
Json record(const sc::Row &r, const std::optional<Json> &open) {
  Json j = Json::object();
  j["id"] = std::to_string(r.id);
  j["campaignName"] = r.name;
  j["status"] = r.status;
  j["state"] = r.status;
  if (r.budget)
    j["budgetAmount"] = store::ads::money(*r.budget);
  j["budgetType"] = r.budget_type;
  j["currencyCode"] = r.currency;
  j["campaignType"] = r.campaign_type;
  j["adAccountId"] = std::to_string(r.account_id);
  j["profileId"] = r.profile_id;
  if (r.portfolio_id)
    j["portfolioId"] = std::to_string(*r.portfolio_id);
  j["platformCampaignId"] = r.platform_id;
  j["targetingType"] = r.targeting_type;
  if (r.bidding_strategy)
    j["biddingStrategy"] = *r.bidding_strategy;
  if (r.start_date)
    j["startDate"] = *r.start_date;
  if (r.end_date)
    j["endDate"] = *r.end_date;
  j["createdAt"] = store::iso8601(r.created_at);
  j["updatedAt"] = store::ads::version_text(r.updated_at);
  if (open)
    j["unconfirmedChange"] = *open;
  return j;
}

change::EntityOps ops(std::int64_t enterprise_id, const std::string &action, bool draft) {
  change::EntityOps o;
  o.entity_kind = "campaign";
  // Draft runs get their own action name, so they can be told apart from changes sent to Amazon.
  o.action = draft ? action + "_draft" : action;
  o.load = [enterprise_id](store::Connection &c,
                           const change::Item &i) -> std::optional<change::Current> {
    auto row = load_row(c, enterprise_id, i.entity_id);
    if (!row)
      return std::nullopt;
    return current_of(*row);
  };
  // Archived is final on Amazon; refusing here keeps the request from reaching it at all.
  o.check = [](const change::Current &cur, const change::Item &) {
    if (cur.business.value("status", "") == "archived")
      throw http::ApiError(409, "campaign_archived", "archived campaigns cannot be changed");
  };
  // An account that needs authorization keeps the change as a local draft: Amazon is not asked.
  o.call = draft ? bulk::draft_call() : bulk::update_call("campaign");
  o.store = [enterprise_id](store::Connection &c, const change::Current &, const change::Item &i,
                            const sim::PlatformResult &) {
    // The row is reloaded inside the store step and updated with the requested fields and a
    // real-time version; if the row is gone, the step throws instead of storing.
    auto row = load_row(c, enterprise_id, i.entity_id);
    if (!row)
      throw std::runtime_error("the campaign disappeared during its change");
    const sc::Row now = sc::update(c, *row, fields_of(i.request), store::now_ms());
    return change::Stored{"", store::ads::version_text(now.updated_at), business(now), record(now)};
  };
  o.observe = bulk::observe_call("campaign");
  return o;
}

namespace {
// Domain times are on the simulated clock the actor carries; versions stay on real time.
std::int64_t performed_at(const change::Actor &actor) {
  // Without a clock on the actor, the real time is used.
  return actor.clock ? actor.clock->now_ms() : store::now_ms();
}

void audit(store::Connection &c, const change::Actor &actor, const sc::Row &after, Json before,
           const std::string &action) {
  store::AuditEntry e;
  e.company_id = actor.company_id;
  e.account_id = after.account_id;
  e.target_kind = "campaign";
  e.entity_kind = "campaign";
  e.entity_id = std::to_string(after.id);
  e.action = action;
  e.source = std::string(change::source_name(actor.source));
  // Every entry written here is marked reconciled, additions included.
  e.result = "reconciled";
  e.performed_at = performed_at(actor);
  e.performed_by = actor.name;
  e.user_id = actor.user_id;
  e.before = std::move(before);
  e.after = business(after);
  store::insert_audit_entry(c, e);
}
} // namespace

std::optional<sc::Row> adopt_platform(store::Connection &c, const sc::Row &r,
                                      const Json &platform_data, const change::Actor &actor,
                                      const std::string &action) {
  // Only the fields where Amazon differs from the row are written; with no difference nothing is
  // updated or audited, and nullopt is returned.
  const sc::Fields diff = sc::differences(r, sc::fields_from_platform(platform_data));
  if (sc::empty(diff))
    return std::nullopt;
  sc::Row after = sc::update(c, r, diff, store::now_ms());
  audit(c, actor, after, business(r), action);
  return after;
}

void audit_added(store::Connection &c, const sc::Row &r, const change::Actor &actor) {
  // A synced addition has no before side, so null is logged.
  audit(c, actor, r, nullptr, "sync_add");
}

} // namespace talvex::api::campaign_change
