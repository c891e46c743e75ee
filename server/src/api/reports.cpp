// Reports: the rows ingested from Amazon's reports of one account (GET /ads/reports), their
// totals (/summary), which kinds may be requested (/capabilities), and requesting or retrying a
// report task. Rows and totals come from one computation, so they always agree.
#include <algorithm>

#include "api/report_queue.hpp"
#include "api/report_rows.hpp"
#include "domain/report_kinds.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/facts.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"
#include "store/reports.hpp"

namespace talvex::api {
namespace {

namespace rs = store::reports;
using domain::reports::Kind;

// Any one of these scopes allows reading rows, totals and capabilities; requesting and retrying
// need the report read scope.
const std::vector<std::string> kReaders = {"ads:report:read", "ads:campaign:read",
                                           "ads:campaign:manage"};
const std::vector<std::string> kRequesters = {"ads:report:read"};
// Request limits, counted in days of the account's local calendar.
constexpr int kMaxRangeDays = 31;
constexpr int kMaxAgeDays = 95;
constexpr const char *kQueueFlag = "reportQueueUnavailable";

// Every validation failure is a 422 that names the offending field.
[[noreturn]] void invalid(const std::string &field, const std::string &message) {
  throw http::ApiError(422, "invalid_field", message, {{"field", field}});
}

// An unparsable id and an account outside the organisation both give the same 404.
std::int64_t account_of(store::Connection &c, std::int64_t org, const std::optional<std::string> &text) {
  if (!text || text->empty())
    invalid("accountId", "accountId is required");
  const auto id = store::ads::parse_local_id(*text);
  if (!id || !store::ads::account_access(c, org, *id))
    throw http::ApiError(404, "not_found", "ad account not found");
  return *id;
}

// A missing date and a malformed date fail with the same message; the result is a day number.
std::int64_t day_of(const std::optional<std::string> &text, const char *field) {
  const auto d = text ? sim::parse_day(*text) : std::nullopt;
  if (!d)
    invalid(field, std::string(field) + " must be a date YYYY-MM-DD");
  return *d;
}

const Kind &kind_of(const std::optional<std::string> &text) {
  const Kind *k = text ? domain::reports::find_kind(*text) : nullptr;
  if (!k)
    invalid("reportKind", "unknown report kind");
  return *k;
}

// An empty or absent dimension picks the kind's first one, so every kind must list at least one
// dimension.
std::string dimension_of(const Kind &k, const std::optional<std::string> &text) {
  if (!text || text->empty())
    return k.dimensions.front();
  if (std::find(k.dimensions.begin(), k.dimensions.end(), *text) == k.dimensions.end())
    invalid("dimension", "a " + k.text + " report has no dimension " + *text);
  return *text;
}

// The filters GET /ads/reports and /summary share.
reports::RowQuery row_query(http::Ctx &c, store::Connection &db) {
  reports::RowQuery q;
  q.enterprise_id = c.auth().org_id;
  q.account_id = account_of(db, q.enterprise_id, c.query("accountId"));
  q.kind = &kind_of(c.query("reportKind"));
  q.dimension = dimension_of(*q.kind, c.query("dimension"));
  const auto granularity = c.query("granularity").value_or("daily");
  if (granularity != "daily" && granularity != "total")
    invalid("granularity", "granularity is daily or total");
  q.total = granularity == "total";
  const auto from = day_of(c.query("startDate"), "startDate");
  const auto to = day_of(c.query("endDate"), "endDate");
  if (to < from)
    invalid("endDate", "endDate is before startDate");
  q.from = sim::format_day(from);
  q.to = sim::format_day(to);
  // Defaults to 14d; window_index gives a negative value for anything outside the four windows.
  q.window = sim::window_index(c.query("attributionWindow").value_or("14d"));
  if (q.window < 0)
    invalid("attributionWindow", "attributionWindow is 1d, 7d, 14d or 30d");
  if (auto campaign = c.query("campaignId"); campaign && !campaign->empty()) {
    q.campaign_id = store::ads::parse_local_id(*campaign);
    if (!q.campaign_id)
      invalid("campaignId", "campaignId is not an id");
  }
  // Empty asin or sku values count as absent.
  auto text = [&](const char *name) {
    auto v = c.query(name);
    return v && !v->empty() ? v : std::nullopt;
  };
  q.asin = text("asin");
  q.sku = text("sku");
  return q;
}

// Only a whole decimal number within [lo, hi] passes. Trailing text fails (for "10x" stoll uses 2
// of 3 characters), and so do out-of-range values and stoll's exceptions; all of these end in 422.
std::int64_t int_param(http::Ctx &c, const char *name, std::int64_t fallback, std::int64_t lo,
                       std::int64_t hi) {
  const auto v = c.query(name);
  if (!v || v->empty())
    return fallback;
  try {
    std::size_t used = 0;
    const long long n = std::stoll(*v, &used);
    if (used == v->size() && n >= lo && n <= hi)
      return n;
  } catch (const std::exception &) {
  }
  invalid(name, std::string(name) + " must be a whole number from " + std::to_string(lo) +
                    " to " + std::to_string(hi));
}

http::Reply list_rows(http::Ctx &c) {
  // Paging is parsed before the read, so a bad limit fails without touching the database.
  const std::int64_t limit = int_param(c, "limit", 100, 1, 1000);
  const std::int64_t offset = int_param(c, "offset", 0, 0, 100000000);
  return c.services.db.read([&](store::Connection &db) {
    const auto q = row_query(c, db);
    Json out = Json::array();
    if (auto page = reports::report_page(db, q, limit, offset)) {
      for (const auto &r : *page)
        out.push_back(reports::row_json(r, q.kind->text));
      return out;
    }
    // Fallback path: all rows are computed and sliced from offset; an offset past the end gives an
    // empty array.
    const auto rows = reports::report_rows(db, q);
    for (std::size_t i = static_cast<std::size_t>(offset);
         i < rows.size() && out.size() < static_cast<std::size_t>(limit); ++i)
      out.push_back(reports::row_json(rows[i], q.kind->text));
    return out;
  });
}

http::Reply summary(http::Ctx &c) {
  return c.services.db.read([&](store::Connection &db) {
    const auto q = row_query(c, db);
    // Totals sum exactly the rows list_rows would return, unpaged.
    const auto rows = reports::report_rows(db, q);
    std::vector<store::metrics::Row> figures;
    figures.reserve(rows.size());
    for (const auto &r : rows)
      figures.push_back(r.m);
    Json out = store::metrics::to_json(store::metrics::sum(figures));
    // Purchased kinds drop the traffic-derived figures. The loop below then sets every missing
    // figure to null, so the answer always carries the same keys.
    if (q.kind->base == domain::reports::Base::Purchased)
      for (const char *k : {"impressions", "clicks", "spend", "ctr", "cpc", "acos", "roas"})
        out.erase(k);
    for (const char *k : {"impressions", "clicks", "spend", "sales", "orders", "ctr", "cpc",
                          "acos", "roas"})
      if (!out.contains(k))
        out[k] = nullptr;
    out["rowCount"] = rows.size();
    // account_of inside row_query has already confirmed this account for the organisation.
    out["currency"] = rs::account_info(db, q.enterprise_id, q.account_id)->currency;
    out["reportKind"] = q.kind->text;
    out["startDate"] = q.from;
    out["endDate"] = q.to;
    return out;
  });
}

Json capabilities() {
  Json kinds = Json::array();
  for (const auto &k : domain::reports::request_kinds())
    kinds.push_back(k);
  return Json{{"requestKinds", kinds}};
}

// A flagged queue refuses requests and retries with 503, while rows, totals and task lists stay
// readable.
void require_queue(http::Ctx &c) {
  if (c.services.faults.flag(kQueueFlag))
    throw http::ApiError(503, "queue_unavailable", "The report queue cannot be reached now");
}

// The account's local today, the reference of the request limits.
std::int64_t local_today(http::Ctx &c, const rs::AccountInfo &a) {
  // Today comes from the services clock in the account's zone, so the limits follow simulated
  // time.
  return sim::zone_or_utc(a.timezone).local(c.services.clock.now_ms()).day;
}

http::Reply request_report(http::Ctx &c) {
  require_queue(c);
  const Json &b = c.body();
  const auto org = c.auth().org_id;
  auto [task, fresh] = c.services.db.write([&](store::Connection &db) {
    const std::int64_t account = account_of(db, org, http::field::opt_string(b, "accountId", 32));
    const Kind &k = kind_of(http::field::opt_string(b, "reportKind", 64));
    if (!k.requestable)
      throw http::ApiError(422, "kind_not_requestable",
                           "New requests are unavailable for " + k.text, {{"field", "reportKind"}});
    const std::string dimension = dimension_of(k, http::field::opt_string(b, "dimension", 32));
    const auto from = day_of(http::field::opt_string(b, "startDate", 16), "startDate");
    const auto to = day_of(http::field::opt_string(b, "endDate", 16), "endDate");
    const auto info = rs::account_info(db, org, account);
    const std::int64_t today = local_today(c, *info);
    if (to < from)
      invalid("endDate", "endDate is before startDate");
    // Inclusive count: days 1 to 31 pass, 1 to 32 fail.
    if (to - from + 1 > kMaxRangeDays)
      invalid("endDate", "a report covers at most 31 days");
    if (from < today - kMaxAgeDays)
      invalid("startDate", "Amazon keeps report data for 95 days");
    if (to > today)
      invalid("endDate", "endDate is in the future");
    const std::string f = sim::format_day(from), t = sim::format_day(to);
    // An open task for the same account, kind and range is answered instead of a new one, with 200
    // and deduplicated true.
    if (auto open = rs::find_open_task(db, account, k.text, f, t))
      return std::pair{*open, false};
    rs::Task n;
    n.enterprise_id = org;
    n.account_id = account;
    n.kind = k.text;
    n.from = f;
    n.to = t;
    n.dimension = dimension;
    n.requested_by = c.auth().user_id;
    n.created_at = n.updated_at = store::now_ms();
    n.id = rs::insert_task(db, n);
    // Queued in the same transaction as the insert; schedulers are woken only after commit, and
    // only for a new task.
    reports::schedule_task(db, n.id, c.services.clock.now_ms());
    return std::pair{n, true};
  });
  if (fresh)
    sim::wake_schedulers();
  return http::Reply(fresh ? 202 : 200, Json{{"jobId", std::to_string(task.id)},
                                             {"status", task.status},
                                             {"deduplicated", !fresh}});
}

http::Reply retry_task(http::Ctx &c) {
  require_queue(c);
  const Json &b = c.body_or_empty();
  const auto org = c.auth().org_id;
  c.services.db.write([&](store::Connection &db) {
    const std::int64_t account = account_of(db, org, http::field::opt_string(b, "accountId", 32));
    const auto id = store::ads::parse_local_id(c.param("id"));
    auto t = id ? rs::find_task(db, *id) : std::nullopt;
    // A task of another account or organisation answers like a missing one.
    if (!t || t->account_id != account || t->enterprise_id != org)
      throw http::ApiError(404, "not_found", "report task not found");
    if (t->status != "failed")
      throw http::ApiError(409, "task_not_failed", "Only a failed task can be retried",
                           {{"status", t->status}});
    // The counters, error and platform report id are cleared, so the next run requests the report
    // afresh with a full failure budget.
    t->status = "waiting";
    t->stage.reset();
    t->error.reset();
    t->failures = 0;
    t->request_unknown = false;
    t->platform_report_id.reset();
    t->requested_by = c.auth().user_id;
    t->updated_at = store::now_ms();
    rs::save_task(db, *t);
    reports::schedule_task(db, t->id, c.services.clock.now_ms());
  });
  sim::wake_schedulers();
  return http::Reply::no_content();
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/reports/capabilities", {.scopes_any = kReaders},
        [](http::Ctx &) { return http::Reply(capabilities()); });
  r.get("/ads/reports", {.scopes_any = kReaders}, list_rows);
  r.get("/ads/reports/summary", {.scopes_any = kReaders}, summary);
  r.post("/ads/reports/request", {.scopes_any = kRequesters}, request_report);
  r.post("/ads/reports/tasks/{id}/retry", {.scopes_any = kRequesters}, retry_task);
}

} // namespace

TALVEX_FAMILY(reports, .routes = routes);

} // namespace talvex::api
