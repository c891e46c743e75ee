// Insights and budget proposals executed through approved previews. An insight is a rule-based
// reading of one campaign's facts; a preview reads Amazon's own copy of the campaign and
// fingerprints it; an execution sends the change only when a person confirmed a preview whose
// fingerprint still holds, through the change path, once per preview.
#include <algorithm>
#include <cstdlib>

#include "change/runner.hpp"
#include "core/crypto.hpp"
#include "domain/insight_rules.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/facts.hpp"
#include "sim/platform.hpp"
#include "sim/scheduler.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"
#include "store/ads_store.hpp"
#include "store/identity.hpp"
#include "store/insights.hpp"

namespace talvex::api {
namespace {

namespace ins = store::insights;
namespace metrics = store::metrics;
using http::ApiError;

// Insights stay previewable for 30 minutes (30 × 60 × 1000 = 1,800,000 ms) after analysis;
// preview() refuses an older one with 409 insight_expired.
constexpr std::int64_t kInsightTtlMs = 30 * 60 * 1000;
// A pending execution's job falls due this many milliseconds of the services clock after execute()
// records it, so the change is not sent within the request.
constexpr std::int64_t kExecuteAfterSimMs = 3000;
// The most executions history() returns for one campaign.
constexpr int kHistory = 50;
// Job kind that ties execute()'s enqueue to the execute_job handler; it also prefixes each job's
// dedupe key.
constexpr const char *kExecuteJob = "insights.execute";

// Previews expire in real time: --preview-ttl / TALVEX_SERVER_PREVIEW_TTL seconds (default 300).
std::int64_t preview_ttl_ms() {
  // Only a whole positive number of seconds counts: "45" gives 45,000 ms, while "45s", "0", "-5"
  // or an empty value fall back to the default.
  if (const char *v = std::getenv("TALVEX_SERVER_PREVIEW_TTL"); v && *v) {
    char *end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (end && *end == '\0' && n > 0)
      return n * 1000;
  }
  return 300'000;
}

// A fault flag that both hides every scenario from capabilities() and makes analyse() answer 503.
bool insights_off(http::Ctx &c) { return c.services.faults.flag("insightsOff"); }

// The route only demands ads:campaign:read, so the finer split is made here: explain_performance
// needs both read scopes, budget_candidates needs the manage scope, and the list is empty while
// insights are off.
Json capabilities(http::Ctx &c) {
  Json scenarios = Json::array();
  const auto &who = c.auth();
  if (!insights_off(c)) {
    if (who.has("ads:campaign:read") && who.has("platform:orvane:read"))
      scenarios.push_back("explain_performance");
    if (who.has("ads:campaign:manage"))
      scenarios.push_back("budget_candidates");
  }
  return Json{{"scenarios", scenarios}};
}

// Accepts the id as a string or a JSON integer, so 42 and "42" are the same; a missing or
// other-typed field is 400, but text parse_local_id rejects is answered 404, like an unknown
// campaign.
std::int64_t local_id(const Json &b, const char *field) {
  if (!b.contains(field) || !(b[field].is_string() || b[field].is_number_integer()))
    throw ApiError(400, "invalid_field", std::string(field) + " is required", {{"field", field}});
  auto id = store::ads::parse_local_id(b[field].is_string() ? b[field].get<std::string>()
                                                            : std::to_string(b[field].get<std::int64_t>()));
  if (!id)
    throw ApiError(404, "not_found", "campaign not found");
  return *id;
}

// Per-day campaign facts for one attribution window, turned into the rule engine's Day records in
// the order aggregate returns them.
std::vector<domain::insight::Day> days_of(store::Connection &db, std::int64_t org,
                                          std::int64_t campaign, const std::string &from,
                                          const std::string &to, int window) {
  metrics::Query q;
  q.enterprise_id = org;
  q.campaign_ids = {campaign};
  q.from = from;
  q.to = to;
  q.window = window;
  q.level = metrics::Level::Campaign;
  q.by_day = true;
  std::vector<domain::insight::Day> out;
  for (const auto &r : metrics::aggregate(db, q))
    out.push_back({r.day, r.impressions, r.clicks, r.spend, r.sales, r.orders});
  return out;
}

// Validates the request before touching the database, then in one write transaction checks the
// campaign belongs to the caller's organisation, gathers current and previous-period facts and the
// account's ACoS, runs the rules and saves the insight so preview() can later find its proposals.
Json analyse(http::Ctx &c) {
  if (insights_off(c))
    throw ApiError(503, "insights_unavailable", "AI analysis is switched off");
  const Json &b = c.body();
  const auto &who = c.auth();
  const std::string scenario = http::field::string(b, "scenario", 64);
  if (scenario != "explain_performance" && scenario != "budget_candidates")
    throw ApiError(400, "invalid_field", "unknown scenario", {{"field", "scenario"}});
  // Explain_performance is open to read scopes, but only callers who may manage campaigns receive
  // budget proposals.
  if (scenario == "budget_candidates" && !who.has("ads:campaign:manage"))
    throw ApiError(403, "forbidden", "budget proposals need the right to manage campaigns");
  const std::int64_t campaign_id = local_id(b, "campaignId");
  const std::string from = http::field::string(b, "from", 10), to = http::field::string(b, "to", 10);
  const auto f = sim::parse_day(from), t = sim::parse_day(to);
  if (!f)
    throw ApiError(400, "invalid_field", "from must be YYYY-MM-DD", {{"field", "from"}});
  // A from equal to to is accepted and gives a one-day period.
  if (!t || *f > *t)
    throw ApiError(400, "invalid_field", "to must be a date not before from", {{"field", "to"}});
  const auto window_text = http::field::opt_string(b, "attributionWindow", 8);
  const int window = sim::window_index(window_text.value_or("14d"));
  if (window < 0)
    throw ApiError(400, "invalid_field", "unknown attribution window",
                   {{"field", "attributionWindow"}});

  return c.services.db.write([&](store::Connection &db) {
    auto campaign = ins::find_campaign(db, who.org_id, campaign_id);
    if (!campaign)
      throw ApiError(404, "not_found", "campaign not found");
    // adAccountId is optional; when given as a string or number it must equal the campaign's
    // account compared as decimal text, otherwise the campaign counts as not found.
    if (b.contains("adAccountId") && !b["adAccountId"].is_null()) {
      const std::string account = b["adAccountId"].is_string() ? b["adAccountId"].get<std::string>()
                                                               : b["adAccountId"].dump();
      if (account != std::to_string(campaign->account_id))
        throw ApiError(404, "not_found", "campaign not found in this ad account");
    }
    domain::insight::Input in;
    in.scenario = scenario;
    in.campaign_id = std::to_string(campaign->id);
    in.currency = campaign->currency.value_or("");
    in.from = from;
    in.to = to;
    in.days = days_of(db, who.org_id, campaign->id, from, to, window);
    // The previous period has the same length and ends the day before from: days 10 to 16 give
    // span 7, so the comparison covers days 3 to 9.
    const std::int64_t span = *t - *f + 1;
    in.previous = days_of(db, who.org_id, campaign->id, sim::format_day(*f - span),
                          sim::format_day(*f - 1), window);
    metrics::Query acc;
    acc.enterprise_id = who.org_id;
    acc.account_ids = {campaign->account_id};
    acc.from = from;
    acc.to = to;
    acc.window = window;
    acc.level = metrics::Level::Account;
    // Each account row with positive sales sets the account ACoS to spend/sales, a unitless ratio
    // since both are in hundredths; with no sales it stays unset.
    for (const auto &r : metrics::aggregate(db, acc))
      if (r.sales && *r.sales > 0)
        in.account_acos = static_cast<double>(r.spend) / static_cast<double>(*r.sales);
    // Only a daily budget is handed to the rules; other budget types leave daily_budget unset.
    if (campaign->budget_type == "daily")
      in.daily_budget = campaign->budget;
    const auto result = domain::insight::analyse(in);

    // The insight records its owner and campaign so preview() can refuse it to anyone else and
    // expire it after kInsightTtlMs.
    const std::int64_t now = store::now_ms();
    ins::Insight saved{crypto::random_hex(12), who.org_id, who.user_id, campaign->id, scenario,
                       result.proposals, now + kInsightTtlMs};
    ins::save_insight(db, saved);
    return Json{{"insightId", saved.id},
                {"source", result.source},
                {"dataQuality", result.data_quality},
                {"findings", result.findings},
                {"evidence", result.evidence},
                {"proposals", result.proposals},
                {"expiresAt", store::iso8601(saved.expires_at)}};
  });
}

// The fingerprint of Amazon's budget state: what must still hold when the change is sent.
std::string fingerprint(const domain::PlatformEntity &e) {
  // Each member is the JSON dump of the value or "null" when absent, joined with "|" and the
  // platform version, so a changed budget, budget type or state, or any version bump, changes the
  // hash while other fields do not.
  const Json &d = e.data;
  auto member = [&](const char *k) { return d.contains(k) ? d[k].dump() : std::string("null"); };
  return crypto::sha256_hex(member("budgetAmount") + "|" + member("budgetType") + "|" +
                            member("state") + "|" + std::to_string(e.version));
}

// The same platform read serves previews, execution checks, reconciliation and the test hook; it
// is empty when the platform holds no copy.
std::optional<domain::PlatformEntity> amazon_copy(store::Database &db, store::FaultControl &faults,
                                                  const std::string &platform_id) {
  return sim::Platform(db, faults).read("campaign", platform_id);
}

// Builds a preview of one proposal: the insight must be the caller's own and unexpired, the
// campaign must still exist, and the platform copy must carry a numeric budget. The saved preview
// keeps the before budget, the proposed amount in hundredths and the fingerprint the caller must
// echo to execute().
Json preview(http::Ctx &c) {
  const Json &b = c.body();
  const auto &who = c.auth();
  const std::string insight_id = http::field::string(b, "insightId", 64);
  const std::string proposal_id = http::field::string(b, "proposalId", 64);
  // Insight and campaign are read in one transaction and returned by value, so the platform read
  // below runs outside it.
  auto [insight, campaign] = c.services.db.read([&](store::Connection &db) {
    auto i = ins::find_insight(db, insight_id);
    if (!i || i->enterprise_id != who.org_id || i->user_id != who.user_id)
      throw ApiError(404, "not_found", "insight not found");
    auto cp = ins::find_campaign(db, who.org_id, i->campaign_id);
    if (!cp)
      throw ApiError(404, "not_found", "campaign not found");
    return std::pair{*i, *cp};
  });
  const std::int64_t now = store::now_ms();
  if (insight.expires_at <= now)
    throw ApiError(409, "insight_expired", "the analysis has expired; analyse again");
  // If several proposals share the id, the last one wins.
  const Json *proposal = nullptr;
  for (const auto &p : insight.proposals)
    if (p.value("id", "") == proposal_id)
      proposal = &p;
  if (!proposal)
    throw ApiError(404, "not_found", "proposal not found");
  auto copy = amazon_copy(c.services.db, c.services.faults, campaign.platform_id);
  if (!copy || !copy->data.contains("budgetAmount") || !copy->data["budgetAmount"].is_number())
    throw ApiError(409, "platform_unreadable", "Amazon's copy of the campaign could not be read");
  // Proposal amounts are in whole units and are stored in hundredths: 12.34 becomes 1234.
  const double amount = (*proposal)["action"]["amount"].get<double>();
  // The campaign name is taken from the platform copy when it holds a string, else from the local
  // campaign.
  ins::Preview p{crypto::random_hex(12),
                 insight.id,
                 proposal_id,
                 who.org_id,
                 who.user_id,
                 campaign.id,
                 copy->data["budgetAmount"].get<std::int64_t>(),
                 static_cast<std::int64_t>(std::llround(amount * 100.0)),
                 (*proposal)["action"].value("currency", ""),
                 copy->data.contains("name") && copy->data["name"].is_string()
                     ? copy->data["name"].get<std::string>()
                     : campaign.name,
                 fingerprint(*copy),
                 now + preview_ttl_ms(),
                 now};
  // Saved only after the platform read succeeded, so a failed read leaves no preview behind.
  c.services.db.write([&](store::Connection &db) { ins::save_preview(db, p); });
  // The hash is the fingerprint; execute() compares the echoed value with the saved preview before
  // doing anything else.
  return Json{{"previewId", p.id},
              {"hash", p.hash},
              {"expiresAt", store::iso8601(p.expires_at)},
              {"campaignName", p.campaign_name},
              {"before", {{"budgetAmount", store::ads::money(p.before_budget)}}},
              {"action",
               {{"campaignId", std::to_string(p.campaign_id)},
                {"amount", store::ads::money(p.amount)},
                {"currency", p.currency}}}};
}

// The budget change as the change path runs it, with the AI as its source.
const change::EntityOps kAiBudget{
    .entity_kind = "campaign",
    .action = "update_budget",
    .load = [](store::Connection &c, const change::Item &i) -> std::optional<change::Current> {
      // The enterprise comes from the item's request, which execute_job fills, since load receives
      // only the connection and the item; the version text is the local updated_at.
      auto id = store::ads::parse_local_id(i.entity_id);
      auto enterprise = i.request.value("enterpriseId", std::int64_t{0});
      auto cp = id ? ins::find_campaign(c, enterprise, *id) : std::nullopt;
      if (!cp)
        return std::nullopt;
      return change::Current{store::ads::version_text(cp->updated_at),
                             {{"budgetAmount", store::ads::money(cp->budget)}}, cp->platform_id,
                             cp->account_id};
    },
    .call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
      // Sends only the requested budget, in hundredths, to the platform copy.
      return p.update("campaign", cur.platform_id, {{"budgetAmount", i.request["budgetAmount"]}});
    },
    .store = [](store::Connection &c, const change::Current &, const change::Item &i,
                const sim::PlatformResult &) {
      // Writes the budget locally after the platform call; set_campaign_budget returns the new
      // version, which becomes the entity's version text.
      const std::int64_t budget = i.request["budgetAmount"].get<std::int64_t>();
      const std::int64_t id = *store::ads::parse_local_id(i.entity_id);
      const std::int64_t version = ins::set_campaign_budget(c, id, budget, store::now_ms());
      const Json business{{"budgetAmount", store::ads::money(budget)}};
      return change::Stored{"", store::ads::version_text(version), business,
                            {{"id", i.entity_id}, {"budgetAmount", store::ads::money(budget)}}};
    },
    .observe = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
      // Confirmed only when the platform now holds exactly the requested budget; otherwise
      // Rejected, with no entity attached.
      sim::PlatformResult r;
      auto copy = p.read("campaign", cur.platform_id);
      const bool applied = copy && copy->data.value("budgetAmount", Json(nullptr)) ==
                                       i.request["budgetAmount"];
      r.outcome = applied ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
      if (applied)
        r.entity = copy;
      return r;
    },
};

// Shapes one execution for history() and reconcile(); the preview figures appear only while the
// preview is still stored, and observed only once a reconcile has set it.
Json execution_json(store::Connection &db, const ins::Execution &e) {
  Json j{{"executionId", e.id}, {"status", e.status}, {"createdAt", store::iso8601(e.created_at)}};
  if (e.reason)
    j["reason"] = *e.reason;
  if (auto p = ins::find_preview(db, e.preview_id))
    j["preview"] = {{"before", {{"budgetAmount", store::ads::money(p->before_budget)}}},
                    {"action",
                     {{"amount", store::ads::money(p->amount)}, {"currency", p->currency}}}};
  if (e.observed_budget)
    j["observed"] = {{"budgetAmount", store::ads::money(*e.observed_budget)}};
  return j;
}

// Checks confirmation, ownership and the hash before anything is recorded, then within
// write_safety::once, keyed on the preview id and body, either rejects at once or records a
// pending execution and queues execute_job to send the change later.
http::Reply execute(http::Ctx &c) {
  const Json &b = c.body();
  const auto &who = c.auth();
  http::write_safety::require_confirmed(b);
  const std::string preview_id = http::field::string(b, "previewId", 64);
  const std::string hash = http::field::string(b, "hash", 128);
  auto p = c.services.db.read([&](store::Connection &db) { return ins::find_preview(db, preview_id); });
  if (!p || p->enterprise_id != who.org_id || p->user_id != who.user_id)
    throw ApiError(404, "not_found", "preview not found");
  // A wrong hash is refused before the once block, so nothing is recorded for this preview.
  if (hash != p->hash)
    throw ApiError(422, "hash_mismatch", "the hash is not the preview's", {{"field", "hash"}});

  return http::write_safety::once(
      c.services, c, "action-execution", preview_id, Json{{"previewId", preview_id}, {"hash", hash}},
      [&]() -> http::Reply {
        const std::int64_t now = store::now_ms();
        // Starts pending; the checks below can only turn it into rejected with a reason.
        ins::Execution e{crypto::random_hex(12), p->id, who.org_id, who.user_id, p->campaign_id,
                         "pending", std::nullopt, std::nullopt, std::nullopt, now, now};
        // An expired preview is recorded as a rejected execution rather than refused, so the
        // outcome is kept for this preview.
        if (p->expires_at <= now) {
          e.status = "rejected";
          e.reason = "preview_expired";
        } else {
          auto cp = c.services.db.read(
              [&](store::Connection &db) { return ins::find_campaign(db, who.org_id, p->campaign_id); });
          auto copy = cp ? amazon_copy(c.services.db, c.services.faults, cp->platform_id) : std::nullopt;
          // The platform copy is fingerprinted again now: an outside edit or version bump since
          // preview() rejects the execution before any job is queued.
          if (!copy || fingerprint(*copy) != p->hash) {
            e.status = "rejected";
            e.reason = "platform_changed";
          }
        }
        c.services.db.write([&](store::Connection &db) {
          ins::insert_execution(db, e);
          // Only pending executions get a job, with a dedupe key per execution and a single
          // attempt.
          if (e.status == "pending")
            store::enqueue_job(db, {.kind = kExecuteJob,
                                    .payload = {{"executionId", e.id}},
                                    .due_at = c.services.clock.now_ms() + kExecuteAfterSimMs,
                                    .dedupe_key = std::string(kExecuteJob) + ":" + e.id,
                                    .max_attempts = 1});
        });
        // Called after the write commits, so a woken scheduler can find the job.
        sim::wake_schedulers();
        return Json{{"status", e.status}, {"executionId", e.id}};
      });
}

// Runs a queued execution: loads execution, preview, campaign and user in one read, checks the
// platform fingerprint once more, then sends the budget through the change runner as an AI-sourced
// change and stores the mapped outcome.
const sim::JobHandlerRegistrar execute_job(kExecuteJob, [](sim::JobContext &job) {
  const std::string id = job.payload.value("executionId", "");
  auto loaded = job.db.read([&](store::Connection &db) {
    auto e = ins::find_execution(db, id);
    std::optional<ins::Preview> p = e ? ins::find_preview(db, e->preview_id) : std::nullopt;
    std::optional<ins::CampaignHead> cp =
        e ? ins::find_campaign(db, e->enterprise_id, e->campaign_id) : std::nullopt;
    std::optional<store::UserRecord> user = e ? store::user_by_id(db, e->user_id) : std::nullopt;
    return std::tuple{e, p, cp, user};
  });
  auto &[e, p, cp, user] = loaded;
  // An execution no longer pending (reconcile() may have settled it), a missing preview or a job
  // without fault control is left untouched; the job just finishes.
  if (!e || e->status != "pending" || !p || !job.links.faults)
    return sim::JobResult::done();
  // Every later exit writes the execution's final status, reason and update time through this
  // helper.
  auto finish = [&](std::string status, std::optional<std::string> reason) {
    e->status = std::move(status);
    e->reason = std::move(reason);
    e->updated_at = store::now_ms();
    job.db.write([&](store::Connection &db) { ins::update_execution(db, *e); });
    return sim::JobResult::done(Json{{"status", e->status}});
  };
  if (!cp)
    return finish("rejected", "campaign_missing");
  // Amazon's state may have moved since the user approved: then nothing is sent.
  auto copy = sim::Platform(job.db, *job.links.faults).read("campaign", cp->platform_id);
  // The same comparison as in execute(); a mismatch writes rejected without calling the change
  // runner.
  if (!copy || fingerprint(*copy) != p->hash)
    return finish("rejected", "platform_changed");
  change::Actor actor{e->enterprise_id, e->user_id, user ? user->display_name : "", change::Source::Ai};
  // The amount is the preview's hundredths; enterpriseId is read back by kAiBudget.load.
  change::Item item{std::to_string(cp->id),
                    {{"budgetAmount", p->amount}, {"enterpriseId", e->enterprise_id}}};
  change::Outcome out;
  try {
    out = change::Runner(job.db, *job.links.faults, kAiBudget, actor).apply(item);
  } catch (const http::ApiError &err) {
    // A refusal raised by the change path becomes a rejected execution with the error's message as
    // reason.
    return finish("rejected", err.what());
  }
  // Set before finish() so the stored execution keeps the change id that reconcile() needs for an
  // unknown outcome.
  e->change_id = out.change_id;
  switch (out.status) {
  case change::Outcome::Status::Succeeded:
    return finish("succeeded", std::nullopt);
  // Unknown means the change path could not tell whether the platform took the change; reconcile()
  // can settle it later.
  case change::Outcome::Status::Unknown:
    return finish("unknown", out.message);
  default:
    // Any other status is stored as rejected, with the message as reason or the code when the
    // message is empty.
    return finish("rejected", out.message.empty() ? out.code : out.message);
  }
});

// Only the caller's own executions for the given campaign, at most kHistory; campaignId is a
// required query parameter.
Json history(http::Ctx &c) {
  const auto &who = c.auth();
  auto campaign = c.query("campaignId");
  auto id = campaign ? store::ads::parse_local_id(*campaign) : std::nullopt;
  if (!id)
    throw ApiError(400, "invalid_field", "campaignId is required", {{"field", "campaignId"}});
  return c.services.db.read([&](store::Connection &db) {
    Json out = Json::array();
    for (const auto &e : ins::user_executions(db, who.org_id, who.user_id, *id, kHistory))
      out.push_back(execution_json(db, e));
    return out;
  });
}

// Only pending or unknown executions of the caller are reconciled. An unknown one with a change id
// is first settled through the change runner; then the platform's budget is compared with the
// preview amount and stored as reconciled_match or reconciled_different.
Json reconcile(http::Ctx &c) {
  const auto &who = c.auth();
  http::write_safety::require_confirmed(c.body());
  auto loaded = c.services.db.read([&](store::Connection &db) {
    auto e = ins::find_execution(db, c.param("executionId"));
    if (!e || e->enterprise_id != who.org_id || e->user_id != who.user_id)
      throw ApiError(404, "not_found", "execution not found");
    return std::tuple{*e, ins::find_preview(db, e->preview_id),
                      ins::find_campaign(db, who.org_id, e->campaign_id)};
  });
  auto &[e, p, cp] = loaded;
  // Succeeded and rejected executions are final and answer 409.
  if (e.status != "pending" && e.status != "unknown")
    throw ApiError(409, "not_reconcilable", "only pending or unknown executions are reconciled");
  if (!p || !cp)
    throw ApiError(404, "not_found", "campaign not found");
  // Amazon is only read here; an unknown change of the change path is settled from that read.
  if (e.change_id && e.status == "unknown") {
    try {
      change::Runner(c.services.db, c.services.faults, kAiBudget,
                     {who.org_id, who.user_id, "", change::Source::Ai})
          .reconcile(*e.change_id);
    } catch (const http::ApiError &) {
      // already settled by another reconcile: the read below still tells what Amazon holds
    }
  }
  // This read decides the result even when the runner's reconcile was skipped or refused.
  auto copy = amazon_copy(c.services.db, c.services.faults, cp->platform_id);
  if (!copy)
    throw ApiError(409, "platform_unreadable", "Amazon's copy of the campaign could not be read");
  const Json &observed = copy->data.contains("budgetAmount") ? copy->data["budgetAmount"] : Json();
  e.observed_budget = observed.is_number_integer() ? observed.get<std::int64_t>() : 0;
  // Compared in hundredths: a preview for 12.34 matches only a platform budget of 1234. A pending
  // execution settled here is then skipped by execute_job, which acts only on pending ones.
  e.status = *e.observed_budget == p->amount ? "reconciled_match" : "reconciled_different";
  e.updated_at = store::now_ms();
  return c.services.db.write([&](store::Connection &db) {
    ins::update_execution(db, e);
    return execution_json(db, e);
  });
}

// Test hook: an edit made on Amazon outside this program, to Amazon's copy only.
http::Reply platform_edit(http::Ctx &c) {
  const Json &b = c.body();
  if (http::field::opt_string(b, "kind", 32).value_or("") != "campaign")
    throw ApiError(400, "invalid_field", "kind must be campaign", {{"field", "kind"}});
  const std::int64_t id = local_id(b, "localId");
  if (!b.contains("changes") || !b["changes"].is_object() ||
      !b["changes"].contains("budgetAmount") || !b["changes"]["budgetAmount"].is_number())
    throw ApiError(400, "invalid_field", "changes.budgetAmount is required", {{"field", "changes"}});
  // The body gives whole units and the platform holds hundredths: 12.5 becomes 1250.
  const std::int64_t budget = std::llround(b["changes"]["budgetAmount"].get<double>() * 100.0);
  auto platform_id = c.services.db.read(
      [&](store::Connection &db) { return ins::campaign_platform_id(db, id); });
  if (!platform_id)
    throw ApiError(404, "not_found", "campaign not found");
  auto copy = amazon_copy(c.services.db, c.services.faults, *platform_id);
  if (!copy)
    throw ApiError(404, "not_found", "Amazon holds no copy of the campaign");
  copy->data["budgetAmount"] = budget;
  // The version bump changes the fingerprint even when the budget is the same, so previews made
  // before this edit end as platform_changed.
  copy->version += 1;
  copy->updated_at = store::now_ms();
  c.services.db.write([&](store::Connection &db) { sim::Platform::put(db, *copy); });
  return http::Reply::no_content();
}

// Demo data: each demo account gets one campaign whose daily budget (here and on Amazon) is its
// smallest daily spend of the last week, so the budget rules propose a raise over the default
// period. Done once; earlier databases get it on their next start.
http::FamilyState start_insights(http::Services &s) {
  // Only the demo seed gets these campaigns; other seeds start with nothing here.
  if (s.settings.seed != "demo")
    return {};
  const std::int64_t now = s.clock.now_ms();
  const sim::LocalTime la = sim::zone_or_utc("America/Los_Angeles").local(now);
  // The dashboard's default period: the last seven days before today.
  const std::string from = sim::format_day(la.day - 7), to = sim::format_day(la.day - 1);
  s.db.write([&](store::Connection &c) {
    // Once candidates are marked, later starts return here, which limits the seeding to one run.
    if (ins::has_demo_candidates(c))
      return;
    auto demo = store::find_company(c, "demo");
    if (!demo)
      return;
    for (auto k : ins::demo_candidates(c, demo->id, from, to)) {
      // Candidates whose platform copy cannot be read are skipped and left unmarked.
      auto copy = sim::Platform(s.db, s.faults).read("campaign", k.platform_id);
      if (!copy)
        continue;
      // Down to the currency's step (whole yen), so the budget stays one the account may set.
      const auto head = ins::find_campaign(c, demo->id, k.campaign_id);
      const std::int64_t step = domain::insight::currency_step(
          head && head->currency ? *head->currency : std::string());
      // Rounds the smallest spend down to a multiple of step but never below one step: with a step
      // of 100, 12345 becomes 12300 and 50 becomes 100.
      k.min_spend = std::max(step, k.min_spend / step * step);
      copy->data["budgetAmount"] = k.min_spend;
      copy->version += 1;
      copy->updated_at = now;
      // The platform copy and the local candidate mark receive the same budget, the platform side
      // with a version bump.
      sim::Platform::put(c, *copy);
      ins::mark_demo_candidate(c, k.campaign_id, k.min_spend, store::now_ms());
    }
  });
  return {};
}

void routes(http::Router &r, http::Services &s) {
  // Reads need the read scope and every write needs the manage scope; the test hook is registered
  // only when test hooks are on and takes no authentication.
  r.get("/ads/insights/capabilities", {.scopes_any = {"ads:campaign:read"}}, capabilities);
  r.post("/ads/insights", {.scopes_any = {"ads:campaign:read"}}, analyse);
  r.post("/ads/action-previews", {.scopes_any = {"ads:campaign:manage"}}, preview);
  r.post("/ads/action-executions", {.scopes_any = {"ads:campaign:manage"}}, execute);
  r.get("/ads/action-executions", {.scopes_any = {"ads:campaign:manage"}}, history);
  r.post("/ads/action-executions/{executionId}/reconcile", {.scopes_any = {"ads:campaign:manage"}},
         reconcile);
  if (s.settings.test_hooks)
    r.post("/test-hooks/platform-edits", {.auth = http::AuthMode::None}, platform_edit);
}

} // namespace
TALVEX_FAMILY(insights, .order = 150, .routes = routes, .start = start_insights);
} // namespace talvex::api
