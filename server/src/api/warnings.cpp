// Metric diagnostics under /ads/warnings/: summary counts, reminder rules, keyword and product
// warnings against a comparison period, top performers of a profile, a SKU's CPC and orders, and
// the thresholds that make the warnings fire. Scoped to the caller's enterprise; every figure
// comes from the shared aggregation.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "api/warning_indicators.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"
#include "store/ads_store.hpp"
#include "store/identity.hpp"
#include "store/warnings.hpp"

namespace talvex::api {
namespace {

namespace sw = store::warnings;
namespace metrics = store::metrics;
using http::ApiError;

// Routes built with the read options accept either scope, so a manage token can also read. The
// manage scope alone guards creating and deleting reminders and saving thresholds.
const std::vector<std::string> kReaders = {"ads:warning:read", "ads:warning:manage"};
const std::vector<std::string> kManagers = {"ads:warning:manage"};

// Reminder body errors reply 422 with code invalid_reminder and name the field, unlike the 400
// invalid_field errors of the other handlers.
ApiError unprocessable(const std::string &field, const std::string &message) {
  return ApiError(422, "invalid_reminder", message, {{"field", field}});
}

// An absent or empty value falls back to "yesterday". Anything else must pass
// warnings::valid_ftype or the request fails with 400. ctx is not used.
std::string ftype_of(http::Ctx &ctx, const std::optional<std::string> &given) {
  const std::string f = given && !given->empty() ? *given : "yesterday";
  if (!warnings::valid_ftype(f))
    throw ApiError(400, "invalid_field", "ftype must be yesterday, sequent or co", {{"field", "ftype"}});
  (void)ctx;
  return f;
}

// Stored money is in integer hundredths, e.g. 12345 becomes 123.45. Callers sum in hundredths and
// convert once, at the end.
double money(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

http::Reply groups(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) { return sw::groups(c, ctx.auth().org_id); });
}

// campaign_counts maps each campaign type to a pair (enabled, total). The loop adds both across
// all types and also echoes each pair under byType.
http::Reply sum_enabled(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    int enabled = 0, total = 0;
    Json by = Json::object();
    for (const auto &[type, counts] : sw::campaign_counts(c, ctx.auth().org_id)) {
      enabled += counts.first;
      total += counts.second;
      by[type] = {{"enabled", counts.first}, {"total", counts.second}};
    }
    return Json{{"totalEnabled", enabled}, {"total", total}, {"byType", by}};
  });
}

// Only SP, SB or SD is accepted, with SP as the default.
http::Reply sum_by_type(http::Ctx &ctx) {
  const Json &b = ctx.body();
  const std::string type = b.value("campaignType", std::string("SP"));
  if (type != "SP" && type != "SB" && type != "SD")
    throw ApiError(400, "invalid_field", "campaignType must be SP, SB or SD", {{"field", "campaignType"}});
  return ctx.services.db.read([&](store::Connection &c) {
    const auto counts = sw::campaign_counts(c, ctx.auth().org_id);
    // A type missing from campaign_counts yields 0. Both count and totalCount carry the type's
    // total (pair.second), not its enabled count.
    const int n = counts.count(type) ? counts.at(type).second : 0;
    return Json{{"campaignType", type}, {"count", n}, {"totalCount", n}};
  });
}

// The key must be present and be a string that sim::parse_day accepts. Both failures give the same
// 400, and the result is parse_day's day number.
std::int64_t day_field(const Json &b, const char *key) {
  if (!b.contains(key) || !b[key].is_string())
    throw ApiError(400, "invalid_field", std::string(key) + " must be a date YYYY-MM-DD", {{"field", key}});
  auto d = sim::parse_day(b[key].get<std::string>());
  if (!d)
    throw ApiError(400, "invalid_field", std::string(key) + " must be a date YYYY-MM-DD", {{"field", key}});
  return *d;
}

// Product-ad spend of the accounts in `currency` over [begin, end): money is never summed across
// currencies.
Json product_spend(store::Connection &c, std::int64_t enterprise, std::int64_t begin,
                   std::int64_t end, const std::string &currency) {
  std::int64_t total = 0;
  Json by = Json::array();
  for (const sw::AccountInfo &a : sw::accounts(c, enterprise)) {
    // An empty or inverted range (end <= begin) skips every account, so the reply then holds 0 and
    // an empty byAccount.
    if (a.currency != currency || end <= begin)
      continue;
    metrics::Query q;
    q.enterprise_id = enterprise;
    q.account_ids = {a.id};
    q.from = sim::format_day(begin);
    // end is exclusive, so the query's inclusive `to` is the day before it. For example, begin 100
    // and end 107 query days 100 to 106.
    q.to = sim::format_day(end - 1);
    q.level = metrics::Level::ProductAd;
    std::int64_t spend = 0;
    // Every aggregated product-ad row of this one account adds its spend in hundredths. The sum is
    // converted to money only when it is pushed.
    for (const metrics::Row &r : metrics::aggregate(c, q))
      spend += r.spend;
    total += spend;
    by.push_back({{"accountId", std::to_string(a.id)}, {"spend", money(spend)}});
  }
  // totalSpend and spend carry the same value, and end is echoed as the exclusive bound.
  return {{"totalSpend", money(total)}, {"spend", money(total)}, {"currency", currency},
          {"begin", sim::format_day(begin)}, {"end", sim::format_day(end)}, {"byAccount", by}};
}

http::Reply sum_product(http::Ctx &ctx) {
  const Json &b = ctx.body();
  const std::int64_t begin = day_field(b, "begin"), end = day_field(b, "end");
  // The currency is checked only for length 3, with USD as the default. Accounts whose currency
  // text differs are skipped, not converted.
  const std::string currency = b.value("currency", std::string("USD"));
  if (currency.size() != 3)
    throw ApiError(400, "invalid_field", "currency must be a currency code", {{"field", "currency"}});
  return ctx.services.db.read(
      [&](store::Connection &c) { return product_spend(c, ctx.auth().org_id, begin, end, currency); });
}

http::Reply indicator_view(http::Ctx &ctx) {
  const Json &b = ctx.body_or_empty();
  std::optional<std::string> text;
  // A string plumparam in the body wins over the query parameter. Either way the text must parse
  // as a JSON object with a string source.
  if (b.is_object() && b.contains("plumparam") && b["plumparam"].is_string())
    text = b["plumparam"].get<std::string>();
  else
    text = ctx.query("plumparam");
  auto param = text ? http::parse_json(*text, 8) : std::nullopt;
  if (!param || !param->is_object() || !(*param)["source"].is_string())
    throw ApiError(400, "invalid_field", "plumparam must be the JSON text of {source}", {{"field", "plumparam"}});
  const std::string source = (*param)["source"].get<std::string>();
  if (source != "sp" && source != "product")
    throw ApiError(400, "invalid_field", "source must be sp or product", {{"field", "plumparam"}});
  return ctx.services.db.read([&](store::Connection &c) {
    // For sp, the reply gives the same per-type pairs as sum_enabled, without the overall sums.
    if (source == "sp") {
      const auto counts = sw::campaign_counts(c, ctx.auth().org_id);
      Json by = Json::object();
      for (const auto &[type, n] : counts)
        by[type] = {{"enabled", n.first}, {"total", n.second}};
      return Json{{"source", source}, {"campaignsByType", by}};
    }
    const std::int64_t now = ctx.services.clock.now_ms();
    // These are UTC day numbers from the raw clock, not the account-local days that top5 and
    // sku_series use.
    const std::int64_t today = now / 86400000;
    // With end at today (exclusive), the window is the seven whole days before today. For example,
    // now in day 20000 gives begin 19993, so days 19993 to 19999 are summed, and only for USD
    // accounts.
    const std::int64_t begin = (now - 7 * 86400000LL) / 86400000;
    Json out = product_spend(c, ctx.auth().org_id, begin, today, "USD");
    out["source"] = source;
    return out;
  });
}

// Accepts strings, or integers turned into decimal text. It trims spaces and tabs at both ends and
// rejects more than 64 characters. A missing or null key gives "" unless required, and a required
// value that trims to empty is also rejected.
std::string text_field(const Json &b, const char *key, bool required) {
  if (!b.contains(key) || b[key].is_null()) {
    if (required)
      throw unprocessable(key, std::string(key) + " is required");
    return "";
  }
  std::string v;
  if (b[key].is_string())
    v = b[key].get<std::string>();
  else if (b[key].is_number_integer())
    v = std::to_string(b[key].get<long long>());
  else
    throw unprocessable(key, std::string(key) + " must be text");
  // For an all-blank value this erase empties v. find_last_not_of then returns npos, npos + 1
  // wraps to 0, and the second erase does nothing.
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  if (required && v.empty())
    throw unprocessable(key, std::string(key) + " is required");
  if (v.size() > 64)
    throw unprocessable(key, std::string(key) + " is too long");
  return v;
}

// An absent or blank value takes fallback, and the result, fallback included, must be in allowed.
// An integer such as 7 becomes "7" and passes for days.
std::string choice(const Json &b, const char *key, const std::set<std::string> &allowed, const char *fallback) {
  std::string v = text_field(b, key, false);
  if (v.empty())
    v = fallback;
  if (!allowed.count(v))
    throw unprocessable(key, std::string(key) + " is not one of the allowed values");
  return v;
}

// Every body field is checked before the write transaction opens. The ownership of the profile and
// the campaign is checked inside that transaction, before the insert.
http::Reply create_reminder(http::Ctx &ctx) {
  const Json &b = ctx.body();
  sw::Reminder r;
  r.enterprise_id = ctx.auth().org_id;
  r.creator_user_id = ctx.auth().user_id;
  r.profile_id = text_field(b, "profileid", true);
  r.campaign_id = text_field(b, "campaingsid", true);
  // Blank optional ids are stored as absent, never as empty strings.
  auto opt = [&](const char *key) -> std::optional<std::string> {
    std::string v = text_field(b, key, false);
    return v.empty() ? std::nullopt : std::optional(v);
  };
  r.ad_group_id = opt("adgroupid");
  r.product_ad_id = opt("productadsid");
  r.keyword_id = opt("keywordsid");
  r.target_id = opt("targetid");
  r.days = choice(b, "days", {"1", "3", "7", "14", "30"}, "1");
  r.quota = choice(b, "quota", {"click", "cost", "acos", "cr", "ctr", "impressions"}, "cost");
  r.fcondition = choice(b, "fcondition", {"lg", "lt"}, "lg");
  r.subtrahend = choice(b, "subtrahend", {"last0", "last1", "last7"}, "last0");
  // amount is kept as its trimmed text, with "100" as the default; it is parsed here only to
  // validate it.
  r.amount = text_field(b, "amount", false);
  if (r.amount.empty())
    r.amount = "100";
  char *end = nullptr;
  const double amount = std::strtod(r.amount.c_str(), &end);
  // strtod must consume the whole text and give a finite number. Any x, X, n or N is refused as
  // well, which turns away forms such as "0x10", "nan" and "inf" that strtod would otherwise
  // parse.
  if (end == r.amount.c_str() || *end != '\0' || !std::isfinite(amount) ||
      r.amount.find_first_of("xXnN") != std::string::npos)
    throw unprocessable("amount", "amount must be a finite number");
  // The creation time comes from the service clock.
  r.created_at = ctx.services.clock.now_ms();
  return http::Reply::created(ctx.services.db.write([&](store::Connection &c) {
    auto account = sw::account_of_profile(c, r.enterprise_id, r.profile_id);
    if (!account)
      throw unprocessable("profileid", "the profile is not one of this enterprise");
    auto owner = sw::campaign_in_profile(c, r.enterprise_id, r.profile_id, r.campaign_id);
    if (!owner)
      throw unprocessable("campaingsid", "the campaign does not belong to this profile");
    // account_id comes from the campaign lookup; the profile lookup above is used only as an
    // existence check.
    r.account_id = *owner;
    // insert_reminder returns the new id, which goes into r before to_json so that the 201 body
    // carries it.
    r.id = sw::insert_reminder(c, r);
    return sw::to_json(r);
  }));
}

// An id that parse_local_id rejects gets the same 404 as a reminder that does not exist.
std::int64_t reminder_id(http::Ctx &ctx) {
  auto id = store::ads::parse_local_id(ctx.param("id"));
  if (!id)
    throw ApiError(404, "not_found", "reminder rule not found");
  return *id;
}

http::Reply get_reminder(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) {
    // The lookup is scoped by enterprise, so another enterprise's id reads as not found.
    auto r = sw::find_reminder(c, ctx.auth().org_id, reminder_id(ctx));
    if (!r)
      throw ApiError(404, "not_found", "reminder rule not found");
    return sw::to_json(*r);
  });
}

http::Reply delete_reminder(http::Ctx &ctx) {
  ctx.services.db.write([&](store::Connection &c) {
    if (!sw::delete_reminder(c, ctx.auth().org_id, reminder_id(ctx)))
      throw ApiError(404, "not_found", "reminder rule not found");
  });
  // Success replies 204 with no body; a false return from delete_reminder became a 404 inside the
  // transaction.
  return http::Reply::no_content();
}

// An absent or empty value gives fallback. Otherwise the whole text must be an integer in [lo,
// hi]. Non-numbers and int overflow make stoi throw, and those, like trailing text such as "5x",
// all end in one 400.
int int_query(http::Ctx &ctx, const char *key, int fallback, int lo, int hi) {
  auto v = ctx.query(key);
  if (!v || v->empty())
    return fallback;
  try {
    std::size_t used = 0;
    const int n = std::stoi(*v, &used);
    if (used == v->size() && n >= lo && n <= hi)
      return n;
  } catch (const std::exception &) {
  }
  throw ApiError(400, "invalid_field", std::string(key) + " is out of range", {{"field", key}});
}

http::Reply remind_list(http::Ctx &ctx) {
  const int page = int_query(ctx, "page", 1, 1, 1000000);
  const int size = int_query(ctx, "pageSize", 20, 1, 200);
  const std::string search = ctx.query("search").value_or("");
  return ctx.services.db.read([&](store::Connection &c) {
    // The search text is cut to its first 200 characters before the query.
    auto [rows, total] = sw::list_reminders(c, ctx.auth().org_id, search.substr(0, 200), page, size);
    Json records = Json::array();
    for (const sw::Reminder &r : rows)
      records.push_back(sw::to_json(r));
    return Json{{"records", records}, {"total", total}, {"page", page}, {"pageSize", size}};
  });
}

http::Reply remind_users(http::Ctx &ctx) {
  return ctx.services.db.read([&](store::Connection &c) { return sw::subscribers(c, ctx.auth().org_id); });
}

http::Reply indicator_counts(http::Ctx &ctx, const std::string &type) {
  const std::string ftype = ftype_of(ctx, ctx.query("ftype"));
  return ctx.services.db.read([&](store::Connection &c) {
    // indicators computes every hit for this record type and ftype, sharing the family's
    // PeriodCache state.
    const warnings::Indicators all =
        warnings::indicators(c, ctx.auth().org_id, type, ftype, ctx.services.clock.now_ms(),
                             &ctx.services.states.get<warnings::PeriodCache>());
    // There are eight slots, indexed by each hit's counter. The reply names slot i by
    // sw::kCounters[i].
    std::array<int, 8> counts{};
    for (const warnings::Hit &h : all.hits)
      ++counts[h.counter];
    // Without facts back to the comparison period there is no count, not a count of 0.
    Json out{{"ftype", ftype}, {"recordType", type}};
    for (std::size_t i = 0; i < counts.size(); ++i)
      out[sw::kCounters[i]] = all.compared ? Json(counts[i]) : Json(nullptr);
    return out;
  });
}

http::Reply indicator_detail(http::Ctx &ctx, const std::string &type) {
  // Here ftype comes from the path, not the query, and an unknown downtype is a 404. Paging comes
  // from the body: page 1 and size 50 by default, size at most 500.
  const std::string ftype = ftype_of(ctx, ctx.param("ftype"));
  const int counter = warnings::counter_index(ctx.param("downtype"));
  if (counter < 0)
    throw ApiError(404, "not_found", "unknown warning type");
  const Json &b = ctx.body_or_empty();
  const int page = static_cast<int>(http::field::opt_integer(b, "page", 1, 1000000).value_or(1));
  const int size = static_cast<int>(http::field::opt_integer(b, "pageSize", 1, 500).value_or(50));
  return ctx.services.db.read([&](store::Connection &c) {
    const warnings::Indicators all =
        warnings::indicators(c, ctx.auth().org_id, type, ftype, ctx.services.clock.now_ms(),
                             &ctx.services.states.get<warnings::PeriodCache>());
    std::vector<const warnings::Hit *> shown;
    std::int64_t total = 0;
    for (const warnings::Hit &h : all.hits) {
      if (h.counter != counter)
        continue;
      // Every matching hit counts toward total, but only hits from offset (page-1)*size are kept,
      // at most size of them. For example, page 3 with size 50 keeps the 101st to 150th matching
      // hits.
      if (total >= static_cast<std::int64_t>(page - 1) * size && static_cast<int>(shown.size()) < size)
        shown.push_back(&h);
      ++total;
    }
    // Only the kept hits are turned into records.
    const Json records = warnings::detail_rows(c, ctx.auth().org_id, all, shown);
    return Json{{"records", records}, {"total", total}, {"page", page}, {"pageSize", size}};
  });
}

http::Reply top5(http::Ctx &ctx) {
  const std::string ftype = ftype_of(ctx, ctx.query("ftype"));
  const std::string profile = ctx.query("profileid").value_or("");
  if (profile.empty())
    throw ApiError(400, "invalid_field", "profileid is required", {{"field", "profileid"}});
  return ctx.services.db.read([&](store::Connection &c) {
    auto account = sw::account_of_profile(c, ctx.auth().org_id, profile);
    if (!account)
      throw ApiError(404, "not_found", "profile not found");
    // today is the local day in the account's timezone, or in UTC when zone_or_utc falls back.
    // basis_for maps ftype and that day to the current period that is queried.
    const std::int64_t today = sim::zone_or_utc(account->timezone).local(ctx.services.clock.now_ms()).day;
    const warnings::Basis basis = warnings::basis_for(ftype, today, std::nullopt);
    metrics::Query q;
    q.enterprise_id = ctx.auth().org_id;
    q.account_ids = {account->id};
    q.from = sim::format_day(basis.current.from);
    q.to = sim::format_day(basis.current.to);
    q.level = metrics::Level::Campaign;
    auto rows = metrics::aggregate(c, q);
    // Rows are sorted by sales, highest first, with missing sales as 0. Ties go by spend, highest
    // first, and the loop below keeps the first five.
    std::sort(rows.begin(), rows.end(), [](const metrics::Row &a, const metrics::Row &b) {
      return a.sales.value_or(0) != b.sales.value_or(0) ? a.sales.value_or(0) > b.sales.value_or(0)
                                                         : a.spend > b.spend;
    });
    const auto names = sw::campaign_names(c, account->id);
    Json out = Json::array();
    for (const metrics::Row &r : rows) {
      if (out.size() == 5)
        break;
      auto name = names.find(r.id);
      // A campaign without a name entry shows its id as its name and SP as its type. acos is spend
      // over sales, both in hundredths, so the units cancel: spend 2500 and sales 10000 give 0.25.
      // With no sales or zero sales, acos is null.
      Json row{{"id", std::to_string(r.id)},
               {"name", name != names.end() ? name->second.text : std::to_string(r.id)},
               {"campaignName", name != names.end() ? name->second.text : std::to_string(r.id)},
               {"type", name != names.end() ? name->second.campaign_type : "SP"},
               {"cost", money(r.spend)},
               {"spend", money(r.spend)},
               {"sales", r.sales ? Json(money(*r.sales)) : Json(nullptr)},
               {"acos", r.sales && *r.sales > 0 ? Json(static_cast<double>(r.spend) / *r.sales) : Json(nullptr)},
               {"clicks", r.clicks},
               {"currency", account->currency}};
      out.push_back(std::move(row));
    }
    return out;
  });
}

// Daily figures of one SKU's product ads over the last 30 local days of its account.
template <class F> http::Reply sku_series(http::Ctx &ctx, F &&shape) {
  const std::string seller = ctx.query("sellerid").value_or("");
  const std::string sku = ctx.query("sku").value_or("");
  const std::string marketplace = ctx.query("marketplaceid").value_or("");
  // All three query values are required. A SKU with no matching ads gets empty data and a null
  // currency, not an error.
  if (seller.empty() || sku.empty() || marketplace.empty())
    throw ApiError(400, "invalid_field", "sellerid, sku and marketplaceid are required");
  return ctx.services.db.read([&](store::Connection &c) {
    auto ads = sw::sku_ads(c, ctx.auth().org_id, seller, sku, marketplace);
    Json data = Json::array();
    if (!ads)
      return Json{{"data", data}, {"currency", nullptr}};
    const std::int64_t today = sim::zone_or_utc(ads->account.timezone).local(ctx.services.clock.now_ms()).day;
    metrics::Query q;
    q.enterprise_id = ctx.auth().org_id;
    q.account_ids = {ads->account.id};
    q.campaign_ids = ads->campaign_ids;
    // The range runs from today-30 to today-1 inclusive: the thirty local days before today, today
    // left out.
    q.from = sim::format_day(today - 30);
    q.to = sim::format_day(today - 1);
    q.level = metrics::Level::ProductAd;
    q.by_day = true;
    // The query is limited to the SKU's campaigns, which can hold other ads, so rows are kept only
    // for the SKU's own product-ad ids.
    const std::set<std::int64_t> mine(ads->product_ad_ids.begin(), ads->product_ad_ids.end());
    std::map<std::string, metrics::Row> days;
    for (const metrics::Row &r : metrics::aggregate(c, q)) {
      if (!mine.count(r.id))
        continue;
      // Rows are summed per day key, with missing sales and orders counted as 0, so a day's sums
      // are never null. Days with no rows are left out rather than sent as zeros.
      metrics::Row &d = days[r.day];
      d.impressions += r.impressions;
      d.clicks += r.clicks;
      d.spend += r.spend;
      d.sales = d.sales.value_or(0) + r.sales.value_or(0);
      d.orders = d.orders.value_or(0) + r.orders.value_or(0);
    }
    for (const auto &[day, d] : days)
      data.push_back(shape(day, d));
    return Json{{"data", data}, {"currency", ads->account.currency}};
  });
}

http::Reply cpc_data(http::Ctx &ctx) {
  return sku_series(ctx, [](const std::string &day, const metrics::Row &d) {
    // spend/clicks in hundredths is rounded to a whole hundredth before the division by 100. For
    // example, spend 1000 over 3 clicks is 333.33, which rounds to 333 and gives 3.33. With no
    // clicks the value is null.
    return Json{{"date", day},
                {"cpc", d.clicks > 0 ? Json(std::round(static_cast<double>(d.spend) / d.clicks) / 100.0) : Json(nullptr)},
                {"clicks", d.clicks},
                {"spend", money(d.spend)}};
  });
}

http::Reply sale_order(http::Ctx &ctx) {
  // Only advertised orders are known here: the order count is the attributed one.
  return sku_series(ctx, [](const std::string &day, const metrics::Row &d) {
    return Json{{"date", day},
                {"orderCount", d.orders.value_or(0)},
                {"sales", money(d.sales.value_or(0))},
                {"adOrders", d.orders.value_or(0)}};
  });
}

std::string record_type_param(const std::optional<std::string> &v) {
  // The default is keyword.
  const std::string t = v.value_or("keyword");
  if (t != "keyword" && t != "product")
    throw ApiError(400, "invalid_field", "recordType must be keyword or product", {{"field", "recordType"}});
  return t;
}

Json thresholds_json(const sw::Thresholds &t, const std::string &type, const std::string &ftype) {
  Json out{{"recordType", type}, {"ftype", ftype}};
  // One field per threshold, named by its sw::kCounters entry.
  for (std::size_t i = 0; i < t.size(); ++i)
    out[sw::kCounters[i]] = t[i];
  return out;
}

http::Reply get_thresholds(http::Ctx &ctx) {
  const std::string type = record_type_param(ctx.query("recordType"));
  const std::string ftype = ftype_of(ctx, ctx.query("ftype"));
  return ctx.services.db.read([&](store::Connection &c) {
    return thresholds_json(sw::thresholds(c, ctx.auth().org_id, type, ftype), type, ftype);
  });
}

http::Reply save_thresholds(http::Ctx &ctx) {
  const Json &b = ctx.body();
  const std::string type = record_type_param(http::field::opt_string(b, "recordType", 16));
  const std::string ftype = ftype_of(ctx, http::field::opt_string(b, "ftype", 16));
  // The save starts from kDefaultThresholds, so a counter left out of the body is saved at its
  // default, not kept from the previous save.
  sw::Thresholds t = sw::kDefaultThresholds;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char *key = sw::kCounters[i];
    if (!b.contains(key))
      continue;
    // A value may be a JSON number or numeric text. Text that stod only partly consumes, or that
    // makes it throw, stays NaN and fails the check below.
    double v = NAN;
    if (b[key].is_number())
      v = b[key].get<double>();
    else if (b[key].is_string())
      try {
        std::size_t used = 0;
        v = std::stod(b[key].get<std::string>(), &used);
        if (used != b[key].get<std::string>().size())
          v = NAN;
      } catch (const std::exception &) {
      }
    // The first four thresholds are fractions in [0, 1]. The others must lie between 0 and 1e9.
    if (!std::isfinite(v) || v < 0 || (i < 4 && v > 1) || v > 1e9)
      throw ApiError(400, "invalid_field",
                     std::string(key) + (i < 4 ? " must be a fraction from 0 to 1" : " must be a number ≥ 0"),
                     {{"field", key}});
    t[i] = v;
  }
  return ctx.services.db.write([&](store::Connection &c) {
    // The save is stamped with store::now_ms(), whereas reminders use the service clock.
    sw::save_thresholds(c, ctx.auth().org_id, type, ftype, t, store::now_ms());
    return thresholds_json(t, type, ftype);
  });
}

void routes(http::Router &r, http::Services &) {
  const http::RouteOptions read{.scopes_any = kReaders};
  const http::RouteOptions manage{.scopes_any = kManagers};
  r.get("/ads/warnings/group", read, groups);
  r.get("/ads/warnings/sum-enabled-by-type", read, sum_enabled);
  r.post("/ads/warnings/sum-by-type", read, sum_by_type);
  r.post("/ads/warnings/sum-product", read, sum_product);
  r.post("/ads/warnings/indicator-detail/view", read, indicator_view);
  r.get("/ads/warnings/remind-list", read, remind_list);
  r.get("/ads/warnings/remind-users", read, remind_users);
  r.post("/ads/warnings/remind", manage, create_reminder);
  r.get("/ads/warnings/remind/{id}", read, get_reminder);
  r.del("/ads/warnings/remind/{id}", manage, delete_reminder);
  // The keyword and product routes share their handlers and differ only in the record type they
  // pass.
  r.get("/ads/warnings/keyword-warning", read, [](http::Ctx &c) { return indicator_counts(c, "keyword"); });
  r.get("/ads/warnings/product-warning", read, [](http::Ctx &c) { return indicator_counts(c, "product"); });
  r.post("/ads/warnings/keyword-warning/detail/{ftype}/{downtype}", read,
         [](http::Ctx &c) { return indicator_detail(c, "keyword"); });
  r.post("/ads/warnings/product-warning/detail/{ftype}/{downtype}", read,
         [](http::Ctx &c) { return indicator_detail(c, "product"); });
  r.get("/ads/warnings/top5", read, top5);
  r.get("/ads/warnings/cpc-data", read, cpc_data);
  r.get("/ads/warnings/saleorder", read, sale_order);
  r.get("/ads/warnings/date", read, get_thresholds);
  r.post("/ads/warnings/date", manage, save_thresholds);
}

void seed(http::Services &s, const std::string &name) {
  // Only the demo and large seeds write here, and both write into the company named "demo". If
  // that company is missing, nothing is written.
  if (name != "demo" && name != "large")
    return;
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    if (auto demo = store::find_company(c, "demo")) {
      sw::seed_reminders(c, demo->id, now);
      sw::seed_thresholds(c, demo->id, store::now_ms());
    }
  });
}

} // namespace

// At start the family creates the PeriodCache state that indicator_counts and indicator_detail
// fetch through states.get.
TALVEX_FAMILY(warnings, .routes = routes, .seed = seed,
              .start = [](http::Services &) { return http::make_state<warnings::PeriodCache>(); });

} // namespace talvex::api
