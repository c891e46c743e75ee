// Today monitoring: today's report tasks per shop and what arrived of them, and the budget
// evidence a collector reads from Amazon every 30 simulated minutes. Today's figures are
// provisional report data over the kinds received, never inferred from budget usage.
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "api/json_append.hpp"
#include "api/read_cache.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/delivery.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_metrics.hpp"
#include "store/ads_store.hpp"
#include "store/dayparting.hpp"
#include "store/fault_settings.hpp"
#include "store/identity.hpp"
#include "store/monitoring.hpp"

namespace talvex::api {
namespace {

namespace mon = store::monitoring;
namespace metrics = store::metrics;

// Job kinds shared by the handler registrations below and by the jobs `start_monitoring` enqueues,
// where each also serves as the dedupe key.
constexpr const char *kTodayJob = "monitoring.today.request";
constexpr const char *kBudgetJob = "monitoring.budgets.collect";
constexpr std::int64_t kMinute = 60'000, kHour = 60 * kMinute;
// A budget snapshot counts as fresh while its evaluation is less than two hours old. `budget_rows`
// also uses this age to decide how long a cached answer holds.
constexpr std::int64_t kFreshFor = 2 * kHour;
constexpr int kWindow14d = 2;

// Pairs a campaign type with the report kind requested for it.
struct KindOf {
  const char *campaign_type, *kind;
  std::int64_t lag_ms; // after the local day starts, Amazon has today's first report
};
// An account gets a task only for the kinds whose campaign type it actually has. The lag is added
// to local midnight to give the task's ready time.
constexpr KindOf kKinds[] = {{"sponsoredProducts", "sp_campaigns", 10 * kMinute},
                             {"sponsoredBrands", "sb_campaigns", 20 * kMinute},
                             {"sponsoredDisplay", "sd_campaigns", 30 * kMinute}};

struct SiteDay {
  std::string day;
  std::int64_t starts_at = 0; // ms
};
// Returns the local day and the UTC millisecond of its midnight, or nothing when the zone is
// absent or unknown. Example: now = 100,000,000 ms and offset +3600 s give local_s 103,600. Its
// remainder is 17,200, so start_s = 103,600 − 17,200 − 3,600 = 82,800 s.
std::optional<SiteDay> site_day(const std::optional<std::string> &zone, std::int64_t now) {
  const sim::TimeZone *tz = zone ? sim::find_zone(*zone) : nullptr;
  if (!tz)
    return std::nullopt;
  const sim::LocalTime lt = tz->local(now);
  const std::int64_t local_s = now / 1000 + lt.offset_seconds;
  // Taking the remainder twice keeps it in [0, 86400) even when the local seconds are negative.
  const std::int64_t start_s = local_s - ((local_s % 86400) + 86400) % 86400 - lt.offset_seconds;
  return SiteDay{sim::format_day(lt.day), start_s * 1000};
}

// Creates today's missing tasks of one account; tasks already requested or received stay.
int request_today(store::Connection &c, const mon::MonitoredAccount &a, std::int64_t now) {
  auto day = site_day(a.timezone, now);
  // An unusable account or an unknown zone creates nothing.
  if (!a.usable || !day)
    return 0;
  // Account-wide state (no campaign), read once for the whole loop.
  const bool slow_sd = mon::has_sim_state(c, a.id, std::nullopt, "slow_sd_reports");
  int made = 0;
  // A campaign type with no entry in kKinds creates no task.
  for (const std::string &type : mon::campaign_types(c, a.id))
    for (const KindOf &k : kKinds)
      if (type == k.campaign_type) {
        // With slow SD reports, the SD task becomes ready 25 hours after local midnight, which is
        // past the end of the local day. Today's SD report therefore never arrives, and the
        // account reads partial all day.
        const std::int64_t lag =
            slow_sd && std::string(k.kind) == "sd_campaigns" ? 25 * kHour : k.lag_ms;
        // Sums what `request_today_task` returns. Tasks that already exist stay, as the comment
        // above says.
        made += mon::request_today_task(c, a.id, k.kind, day->day, now, day->starts_at + lag);
      }
  return made;
}

// Runs both steps in one write transaction. Receiving comes after the requests, so
// `receive_due_tasks` also sees tasks created just above whose ready time has already passed.
const sim::JobHandlerRegistrar today_job(kTodayJob, [](sim::JobContext &job) {
  int made = job.db.write([&](store::Connection &c) {
    int n = 0;
    for (const auto &a : mon::connected_accounts(c, 0))
      n += request_today(c, a, job.now);
    mon::receive_due_tasks(c, job.now);
    return n;
  });
  return sim::JobResult::done(Json{{"requested", made}});
});

// Maps an absent string to JSON null.
Json nullable(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }

// `until` is lowered to the first instant at which the record would read differently with the
// same data: the next report to arrive.
Json today_record(store::Connection &c, std::int64_t org, const mon::MonitoredAccount &a,
                  std::int64_t now, std::int64_t &until) {
  // timezone and siteDate are null whenever the zone cannot be resolved.
  auto day = site_day(a.timezone, now);
  Json out{{"accountId", std::to_string(a.id)},
           {"accountName", a.name},
           {"currency", nullable(a.currency)},
           {"timezone", day ? nullable(a.timezone) : Json(nullptr)},
           {"siteDate", day ? Json(day->day) : Json(nullptr)},
           {"metrics", nullptr},
           {"lastImportedAt", nullptr},
           {"receivedKinds", Json::array()}};
  // Unusability is checked before the time zone, so an unusable account with a bad zone reads
  // "unavailable".
  if (!a.usable) {
    out["status"] = "unavailable";
    return out;
  }
  if (!day) {
    out["status"] = "unknown_timezone";
    return out;
  }
  const auto tasks = mon::today_tasks(c, a.id, day->day);
  std::vector<std::string> received_types;
  std::optional<std::int64_t> last;
  bool failed = false;
  // A requested task whose ready time has passed counts as arrived even before the job marks it
  // received. Reads therefore change at ready_at, and not only when the job next runs. Tasks still
  // waiting pull `until` down to their ready time; failed tasks are never counted as arrived.
  for (const auto &t : tasks) {
    failed = failed || t.state == "failed";
    const bool arrived = t.state == "received" || (t.state == "requested" && t.ready_at <= now);
    if (!arrived) {
      if (t.state == "requested")
        until = std::min(until, t.ready_at);
      continue;
    }
    // Uses the receive time when there is one, else the ready time. `last` keeps the latest of
    // these.
    const std::int64_t at = t.received_at.value_or(t.ready_at);
    last = std::max(last.value_or(at), at);
    out["receivedKinds"].push_back(t.kind);
    for (const KindOf &k : kKinds)
      if (t.kind == k.kind)
        received_types.push_back(k.campaign_type);
  }
  // The account's campaign types: how many kinds today's report has, and which campaigns each
  // received kind covers.
  std::map<std::int64_t, std::string> type_of;
  std::set<std::string> types;
  for (auto &[id, type] : mon::campaign_type_of(c, a.id)) {
    types.insert(type);
    type_of.emplace(id, std::move(type));
  }
  // Counts the distinct campaign types. Example: an account with SP and SD campaigns where only SP
  // has arrived gives 1 < 2, so the status is "partial".
  const std::size_t expected = types.size();
  // A failed task outranks any received ones.
  if (failed)
    out["status"] = "unavailable";
  else if (received_types.empty())
    out["status"] = "pending";
  else
    out["status"] = received_types.size() >= expected ? "reported" : "partial";
  // With nothing received, metrics and lastImportedAt stay null.
  if (received_types.empty())
    return out;

  // Today's per-campaign sums of the one aggregation, added up over the kinds received.
  metrics::Row total;
  // Seeding sales and orders with 0 makes them read 0, not null, when no campaign row passes the
  // filter below.
  total.sales = 0;
  total.orders = 0;
  for (const auto &[id, r] :
       metrics::campaign_totals(c, org, a.id, day->day, day->day, kWindow14d)) {
    // Skips campaigns of unknown type and those whose type's report has not arrived. Today's
    // figures thus cover only the received kinds.
    auto type = type_of.find(id);
    if (type == type_of.end() || std::find(received_types.begin(), received_types.end(),
                                           type->second) == received_types.end())
      continue;
    total = metrics::sum({total, r});
  }
  const std::int64_t impressions = total.impressions, clicks = total.clicks, spend = total.spend;
  const std::optional<std::int64_t> sales = total.sales, orders = total.orders;
  out["metrics"] = {{"spend", store::ads::money(spend)},
                    {"sales", store::ads::money(sales)},
                    {"orders", orders ? Json(*orders) : Json(nullptr)},
                    {"clicks", clicks},
                    {"impressions", impressions}};
  // `last` is always set here, because received_types and `last` are filled in the same arrived
  // branch.
  out["lastImportedAt"] = store::iso8601(*last);
  return out;
}

std::int64_t org_of(http::Ctx &c) { return c.auth().org_id; }

// The monitoring reads answered again from memory while the data and the clock allow.
struct MonitoringCache : ReadCache {
  MonitoringCache() : ReadCache(8) {}
};

// Looks the key up in the per-family MonitoringCache inside a read transaction. On a miss, compute
// runs on that same connection and returns the text plus the instant until which it may be reused.
http::Reply cached_json(http::Ctx &c, const std::string &key, std::int64_t now,
                        const std::function<ReadCache::Answer(store::Connection &)> &compute) {
  auto text = c.services.db.read([&](store::Connection &db) {
    return c.services.states.get<MonitoringCache>().get(db, key, now, [&] { return compute(db); });
  });
  return json_text_reply(c, std::move(text));
}

// Writes compact output with non-ASCII kept. Invalid UTF-8 is replaced instead of throwing.
std::string json_text(const Json &j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Local days change only at whole quarter hours of UTC in every time zone in use.
std::int64_t next_quarter_hour(std::int64_t now) {
  // Floors toward minus infinity, so the result is always strictly after now. Example: now =
  // 900,000 gives 1,800,000, and now = −1 gives 0.
  constexpr std::int64_t q = 15 * kMinute;
  return (now >= 0 ? now / q : (now - q + 1) / q) * q + q;
}

// The cache key is per organization. `until` starts at the next quarter hour, when a site day may
// roll over, and each account's next arriving report lowers it further.
http::Reply today(http::Ctx &c) {
  const std::int64_t now = c.services.clock.now_ms();
  const std::int64_t org = org_of(c);
  return cached_json(c, "today " + std::to_string(org), now, [&](store::Connection &db) {
    std::int64_t until = next_quarter_hour(now);
    Json accounts = Json::array();
    for (const auto &a : mon::connected_accounts(db, org))
      accounts.push_back(today_record(db, org, a, now, until));
    return ReadCache::Answer{json_text(Json{{"accounts", accounts}}), until};
  });
}

http::Reply refresh_today(http::Ctx &c) {
  const Json body = c.body_or_empty();
  const std::int64_t now = c.services.clock.now_ms();
  const std::int64_t org = org_of(c);
  std::optional<std::int64_t> only;
  // A missing or null accountId means every connected account. A number is dumped to text and then
  // parsed like a string id.
  if (body.contains("accountId") && !body["accountId"].is_null()) {
    const std::string text = body["accountId"].is_string() ? body["accountId"].get<std::string>()
                                                           : body["accountId"].dump();
    only = store::ads::parse_local_id(text);
    // An id that does not parse gets the same 404 as an unknown account.
    if (!only)
      throw http::ApiError(404, "not_found", "ad account not found");
  }
  // The access check and the requests share one write transaction, so an account cannot be refused
  // after its tasks are created.
  c.services.db.write([&](store::Connection &db) {
    if (only) {
      auto access = store::ads::account_access(db, org, *only);
      if (!access)
        throw http::ApiError(404, "not_found", "ad account not found");
      if (!access->usable)
        throw http::ApiError(
            409, "account_unauthorized",
            "the ad account must be authorized again before reports can be requested");
    }
    // Without `only`, unusable accounts are passed along and `request_today` skips them silently.
    for (const auto &a : mon::connected_accounts(db, org))
      if (!only || a.id == *only)
        request_today(db, a, now);
  });
  // Called once the write has returned.
  sim::wake_schedulers();
  return http::Reply::no_content();
}

// ---- budget evidence ----

void collect_account(store::Connection &c, sim::Platform &platform, store::FaultControl *faults,
                     const mon::MonitoredAccount &a, std::int64_t now) {
  // The previous receive time is carried into the new record, so a refused attempt keeps the time
  // of the last successful collection.
  auto previous = mon::collection_of(c, a.id);
  mon::Collection col{a.id, previous ? previous->received_at : std::nullopt, std::nullopt,
                      std::nullopt};
  std::optional<std::string> refused;
  // Refusals are checked in order: the account's rate_limited state, then the budgetsUnavailable
  // flag, then a fault decision. Any decision other than Confirmed counts as rate limited. With no
  // `faults`, only the account state is checked.
  if (mon::has_sim_state(c, a.id, std::nullopt, "rate_limited"))
    refused = "rate_limited";
  else if (faults && faults->flag("budgetsUnavailable"))
    refused = "platform_unavailable";
  else if (faults && faults->decide("budgets.collect").outcome != store::PlatformOutcome::Confirmed)
    refused = "rate_limited";
  if (refused) {
    // What was collected before stays, with its own times; the shop says when it is tried again.
    col.retry_reason = refused;
    // The retry comes 30 minutes later, the same interval at which the budget job is enqueued.
    col.next_attempt_at = now + 30 * kMinute;
    mon::save_collection(c, col);
    return;
  }
  // With an unknown zone there is no spend query, so usage reads 0 spend, and f.today stays unset.
  auto day = site_day(a.timezone, now);
  std::map<std::string, domain::PlatformEntity> copies, portfolios;
  for (auto &e : platform.list("campaign", a.id))
    copies.emplace(e.platform_id, e);
  for (auto &e : platform.list("portfolio", a.id))
    portfolios.emplace(e.platform_id, e);
  // Holds today's spend per campaign. A campaign with no row reads 0 through operator[] below.
  std::map<std::int64_t, std::int64_t> spend_today;
  if (day) {
    metrics::Query q;
    q.enterprise_id = a.enterprise_id;
    q.account_ids = {a.id};
    q.from = q.to = day->day;
    q.level = metrics::Level::Campaign;
    for (const auto &r : metrics::aggregate(c, q))
      spend_today[r.id] = r.spend;
  }
  // Account-wide states, read once and applied to every campaign.
  const bool payment = mon::has_sim_state(c, a.id, std::nullopt, "payment_failure");
  const bool limit = mon::has_sim_state(c, a.id, std::nullopt, "account_limit");
  for (const auto &cp : mon::campaigns_of(c, a.id)) {
    mon::BudgetSnapshot s{.account_id = a.id, .campaign_id = cp.id};
    auto copy = copies.find(cp.platform_id);
    sim::DeliveryFacts f;
    // Without a platform copy, or with the "unread" state, the snapshot has no budget, usage or
    // evaluated_at. Delivery is then derived from default facts only.
    f.copy_read = copy != copies.end() && !mon::has_sim_state(c, a.id, cp.id, "unread");
    if (f.copy_read) {
      const Json &d = copy->second.data;
      auto text = [&](const char *k) -> std::optional<std::string> {
        return d.contains(k) && d[k].is_string() ? std::optional(d[k].get<std::string>())
                                                 : std::nullopt;
      };
      f.state = text("state").value_or("");
      f.start_date = text("startDate");
      f.end_date = text("endDate");
      if (day)
        f.today = day->day;
      if (auto pid = text("portfolioId"); pid) {
        auto p = portfolios.find(*pid);
        // A portfolio that is not listed reads as empty data, so it does not count as out of
        // budget.
        const Json &pd = p == portfolios.end() ? Json() : p->second.data;
        // Only an explicit boolean inBudget of false marks the portfolio out of budget.
        f.portfolio_out_of_budget =
            pd.contains("inBudget") && pd["inBudget"].is_boolean() && !pd["inBudget"].get<bool>();
      }
      // Only an integer budgetAmount is taken; anything else leaves the budget null.
      if (d.contains("budgetAmount") && d["budgetAmount"].is_number_integer())
        s.budget = d["budgetAmount"].get<std::int64_t>();
      // Example: spend 2,500 against a budget of 10,000 gives 25.0. A zero or negative budget
      // gives no usage.
      if (s.budget && *s.budget > 0)
        s.usage_percent =
            100.0 * static_cast<double>(spend_today[cp.id]) / static_cast<double>(*s.budget);
      f.usage_percent = s.usage_percent;
      f.payment_failure = payment;
      f.account_limit = limit;
      f.creative_rejected = mon::has_sim_state(c, a.id, cp.id, "creative_rejected");
      f.incomplete = cp.ad_groups == 0 || cp.product_ads == 0;
      // Amazon evaluates usage on its own schedule; some evaluations lag by hours.
      s.evaluated_at =
          mon::has_sim_state(c, a.id, cp.id, "stale_evaluation") ? now - 3 * kHour : now;
    }
    const sim::Delivery d = sim::derive_delivery(f);
    s.delivery_issue = d.issue;
    s.serving_status = d.serving_status;
    // observed_at is set only when a serving status was derived.
    if (d.serving_status)
      s.observed_at = now;
    mon::save_snapshot(c, s);
  }
  // The receive time is written only after every snapshot has been saved.
  col.received_at = now;
  mon::save_collection(c, col);
}

// With no fault link the job does nothing. Each usable account is collected in its own write
// transaction. The reported count includes skipped accounts.
const sim::JobHandlerRegistrar budget_job(kBudgetJob, [](sim::JobContext &job) {
  if (!job.links.faults)
    return sim::JobResult::done();
  sim::Platform platform(job.db, *job.links.faults);
  const auto accounts =
      job.db.read([](store::Connection &c) { return mon::connected_accounts(c, 0); });
  for (const auto &a : accounts) {
    if (!a.usable)
      continue;
    job.db.write(
        [&](store::Connection &c) { collect_account(c, platform, job.links.faults, a, job.now); });
  }
  return sim::JobResult::done(Json{{"accounts", accounts.size()}});
});

// Every type other than sponsoredBrands and sponsoredDisplay maps to "sp".
std::string ad_type(const std::string &campaign_type) {
  if (campaign_type == "sponsoredBrands")
    return "sb";
  if (campaign_type == "sponsoredDisplay")
    return "sd";
  return "sp";
}

// The rows of a shop as JSON text, written directly: at ten thousand campaigns a tree of JSON
// objects costs most of the answer's time. Same text as the tree would give (keys in order).
// `until` is lowered to the first instant at which the rows would read differently with the same
// data: a snapshot turning stale.
struct BudgetRows {
  // The text opens with "[" here, and `budget_rows` closes it. A campaign counts as sampled when
  // its snapshot has an evaluation time, otherwise as unread. `fresh` counts a subset of the
  // sampled campaigns.
  std::string text = "[";
  int total = 0, sampled = 0, fresh = 0, unread = 0;
};
BudgetRows budget_rows(store::Connection &c, const mon::MonitoredAccount &a, std::int64_t now,
                       std::int64_t &until) {
  using namespace json_append;
  // If a campaign had two snapshots, emplace would keep the first.
  std::map<std::int64_t, mon::BudgetSnapshot> snaps;
  for (auto &s : mon::snapshots_of(c, a.id))
    snaps.emplace(s.campaign_id, s);
  BudgetRows out;
  auto optional_time = [&](const std::optional<std::int64_t> &ms) {
    if (ms)
      append_string(out.text, store::iso8601(*ms));
    else
      out.text += "null";
  };
  for (const auto &cp : mon::campaigns_of(c, a.id)) {
    auto it = snaps.find(cp.id);
    const mon::BudgetSnapshot *s = it == snaps.end() ? nullptr : &it->second;
    ++out.total;
    // A campaign with no snapshot at all counts as unread.
    if (s && s->evaluated_at)
      ++out.sampled;
    else
      ++out.unread;
    // Example: evaluated at t and read at t + 90 min is fresh, and `until` drops to at most t +
    // 120 min.
    const bool is_fresh = s && s->evaluated_at && now - *s->evaluated_at < kFreshFor;
    if (is_fresh) {
      ++out.fresh;
      until = std::min(until, *s->evaluated_at + kFreshFor);
    }
    if (out.total > 1)
      out.text += ',';
    // Keys are written in alphabetical order, as the tree's object would sort them. `key` uses
    // `first` to place the separating commas.
    bool first = true;
    out.text += '{';
    key(out.text, first, "adType");
    append_string(out.text, ad_type(cp.campaign_type));
    key(out.text, first, "budget");
    if (s && s->budget)
      append_money(out.text, *s->budget);
    else
      out.text += "null";
    key(out.text, first, "campaignName");
    append_string(out.text, cp.name);
    // delivery and deliveryIssue are omitted entirely when absent, matching a tree that never set
    // them.
    if (s && s->serving_status) {
      key(out.text, first, "delivery");
      bool inner = true;
      out.text += '{';
      key(out.text, inner, "observedAt");
      optional_time(s->observed_at);
      key(out.text, inner, "servingStatus");
      append_string(out.text, *s->serving_status);
      out.text += '}';
    }
    if (s && s->delivery_issue) {
      key(out.text, first, "deliveryIssue");
      append_string(out.text, *s->delivery_issue);
    }
    key(out.text, first, "evaluatedAt");
    optional_time(s ? s->evaluated_at : std::nullopt);
    key(out.text, first, "freshness");
    append_string(out.text, !s || !s->evaluated_at ? "unavailable" : is_fresh ? "fresh" : "stale");
    key(out.text, first, "localId");
    append_id(out.text, cp.id);
    key(out.text, first, "usagePercent");
    // Rounded to one decimal place, so 33.333 is written as 33.3.
    if (s && s->usage_percent)
      append_double(out.text, std::round(*s->usage_percent * 10.0) / 10.0);
    else
      out.text += "null";
    out.text += '}';
  }
  out.text += ']';
  return out;
}

// One shop's record as JSON text.
std::string budget_record(store::Connection &c, const mon::MonitoredAccount &a, std::int64_t now,
                          std::int64_t &until) {
  Json out{
      {"accountId", std::to_string(a.id)},
      {"shopName", a.name},
      {"currency", nullable(a.currency)},
      {"timezone", a.timezone && sim::find_zone(*a.timezone) ? Json(*a.timezone) : Json(nullptr)},
      {"receivedAt", nullptr},
      {"rows", Json::array()}};
  const auto col = mon::collection_of(c, a.id);
  if (col && col->received_at)
    out["receivedAt"] = store::iso8601(*col->received_at);
  if (!a.usable) {
    out["status"] = "unavailable";
    return json_text(out);
  }
  // Without a completed collection, the status is fixed early: "delayed" if a retry is pending,
  // otherwise "initializing". Rows are still built.
  if (!col || !col->received_at) {
    out["status"] = col && col->retry_reason ? "delayed" : "initializing";
  }
  const BudgetRows rows = budget_rows(c, a, now, until);
  out["coverage"] = {{"total", rows.total}, {"sampled", rows.sampled}, {"fresh", rows.fresh}};
  if (col && col->retry_reason) {
    out["collectionRetry"] = {
        {"reason", *col->retry_reason},
        {"nextAttemptAt", store::iso8601(col->next_attempt_at.value_or(now))}};
    // Without a next attempt time, nextAttemptAt shows the current time. Setting `until = now`
    // means that answer is not reused.
    if (!col->next_attempt_at)
      until = now; // reads the clock itself
    // A pending retry reads "delayed" even when earlier data exists.
    if (!out.contains("status"))
      out["status"] = "delayed";
  }
  // "partial" as long as any campaign has no evaluation.
  if (!out.contains("status"))
    out["status"] = rows.unread > 0 ? "partial" : "available";
  // Keys are written in order, and no string holds an unescaped quote: this is the one place the
  // empty list stands.
  std::string text = json_text(out);
  const std::string empty = "\"rows\":[]";
  text.replace(text.find(empty), empty.size(), "\"rows\":" + rows.text);
  return text;
}

// `until` starts unbounded, so only fresh snapshots or a retry without a time limit it by the
// clock.
http::Reply budgets(http::Ctx &c) {
  const std::int64_t now = c.services.clock.now_ms();
  const std::int64_t org = org_of(c);
  return cached_json(c, "budgets " + std::to_string(org), now, [&](store::Connection &db) {
    std::int64_t until = std::numeric_limits<std::int64_t>::max();
    // Each account record is already JSON text, so the list is joined by hand.
    std::string text = "{\"accounts\":[";
    bool first = true;
    for (const auto &a : mon::connected_accounts(db, org)) {
      if (!first)
        text += ',';
      first = false;
      text += budget_record(db, a, now, until);
    }
    text += "]}";
    return ReadCache::Answer{std::move(text), until};
  });
}

// The demo's simulated platform states, so that every status shows at any hour: set once for the
// demo company's authorized accounts (earlier databases get them on their next start).
void add_demo_states(store::Connection &c, std::int64_t now) {
  // Any existing simulated state at all means this already ran, so it runs once per database.
  if (mon::any_sim_state(c))
    return;
  auto demo = store::find_company(c, "demo");
  if (!demo)
    return;
  std::vector<mon::MonitoredAccount> usable;
  for (auto &a : mon::connected_accounts(c, demo->id))
    if (a.usable && a.timezone)
      usable.push_back(a);
  // Needs three usable accounts with a time zone, since the states go to the first three of them.
  if (usable.size() < 3)
    return;
  // A rejected creative shows only on a campaign that would otherwise serve, at any hour: not one
  // a dayparting plan pauses at night, nor one in a portfolio, nor one whose budget runs out.
  const auto first = mon::campaigns_of(c, usable[0].id);
  const auto day = site_day(usable[0].timezone, now);
  std::set<std::int64_t> scheduled;
  for (const auto &plan : store::dayparting::list_plans(c, demo->id, usable[0].id))
    scheduled.insert(plan.campaign_id);
  // The largest share of its budget each campaign spent on a day of the last four weeks.
  std::map<std::int64_t, std::int64_t> peak_spend;
  if (day) {
    const std::int64_t today = *sim::parse_day(day->day);
    metrics::Query q;
    q.enterprise_id = demo->id;
    q.account_ids = {usable[0].id};
    q.from = sim::format_day(today - 28);
    q.to = sim::format_day(today - 1);
    q.level = metrics::Level::Campaign;
    q.by_day = true;
    for (const auto &r : metrics::aggregate(c, q))
      peak_spend[r.id] = std::max(peak_spend[r.id], r.spend);
  }
  // Picks the eligible campaign with the lowest peak-to-budget share. `serving` stays at end()
  // when none qualifies.
  auto serving = first.end();
  double lowest = 0;
  for (auto cp = first.begin(); cp != first.end(); ++cp) {
    if (scheduled.count(cp->id) || cp->in_portfolio || !cp->budget || *cp->budget <= 0)
      continue;
    // Only the campaign's own facts go in; with no account-wide states, any derived issue
    // disqualifies it.
    sim::DeliveryFacts f{.copy_read = true,
                         .state = cp->status,
                         .start_date = cp->start_date,
                         .end_date = cp->end_date,
                         .today = day ? std::optional(day->day) : std::nullopt,
                         .incomplete = cp->ad_groups == 0 || cp->product_ads == 0};
    if (sim::derive_delivery(f).issue)
      continue;
    // Example: a peak spend of 3,000 against a budget of 10,000 gives 0.3.
    const double share = static_cast<double>(peak_spend[cp->id]) / static_cast<double>(*cp->budget);
    if (serving == first.end() || share < lowest) {
      serving = cp;
      lowest = share;
    }
  }
  // The other campaigns are taken in list order, excluding the chosen one, or all of them when
  // none was chosen.
  std::vector<std::int64_t> others;
  for (const auto &cp : first)
    if (serving == first.end() || cp.id != serving->id)
      others.push_back(cp.id);
  // Without a chosen campaign and at least two others, the first account gets no campaign-level
  // states.
  if (serving != first.end() && others.size() >= 2) {
    mon::add_sim_state(c, usable[0].id, serving->id, "creative_rejected");
    mon::add_sim_state(c, usable[0].id, others[0], "stale_evaluation");
    mon::add_sim_state(c, usable[0].id, others[1], "unread");
  }
  mon::add_sim_state(c, usable[1].id, std::nullopt, "payment_failure");
  mon::add_sim_state(c, usable[2].id, std::nullopt, "account_limit");
  // An account with SD campaigns whose SD report lags: partial all day.
  for (const auto &a : usable) {
    const auto types = mon::campaign_types(c, a.id);
    if (types.size() > 1 &&
        std::find(types.begin(), types.end(), "sponsoredDisplay") != types.end()) {
      mon::add_sim_state(c, a.id, std::nullopt, "slow_sd_reports");
      break;
    }
  }
  // Applied only with a fourth usable account, so it never lands on the first three.
  if (usable.size() > 3)
    mon::add_sim_state(c, usable.back().id, std::nullopt, "rate_limited");
}

// Demo states are added in the same write that enqueues both jobs. The jobs are due now and repeat
// hourly and every 30 minutes, with dedupe keys.
http::FamilyState start_monitoring(http::Services &s) {
  const std::int64_t now = s.clock.now_ms();
  s.db.write([&](store::Connection &c) {
    if (s.settings.seed == "demo")
      add_demo_states(c, now);
    store::enqueue_job(c, {.kind = kTodayJob,
                           .due_at = now,
                           .every_ms = kHour,
                           .dedupe_key = std::string(kTodayJob)});
    store::enqueue_job(c, {.kind = kBudgetJob,
                           .due_at = now,
                           .every_ms = 30 * kMinute,
                           .dedupe_key = std::string(kBudgetJob)});
  });
  sim::wake_schedulers();
  return http::make_state<MonitoringCache>();
}

// A route accepts a caller holding any one of its listed scopes.
void routes(http::Router &r, http::Services &) {
  r.get("/ads/monitoring/today", {.scopes_any = {"ads:report:read"}}, today);
  r.post("/ads/monitoring/today/refresh", {.scopes_any = {"ads:report:read", "ads:report:act"}},
         refresh_today);
  r.get("/ads/monitoring/budgets", {.scopes_any = {"ads:report:read", "ads:campaign:read"}},
        budgets);
}

} // namespace
TALVEX_FAMILY(monitoring, .order = 150, .routes = routes, .start = start_monitoring);
} // namespace talvex::api
