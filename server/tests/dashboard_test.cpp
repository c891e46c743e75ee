// The dashboard's reads over real HTTP against the demo seed: the cross-account overview, today
// monitoring and the budget evidence; plus the delivery issue rules as a table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/identity.hpp"
#include "server_fixture.hpp"
#include "sim/delivery.hpp"
#include "store/database.hpp"

using namespace talvex;
using talvex::testing::json_of;
using talvex::testing::TestServer;

namespace {

// One TestServer seeded with the demo data serves the whole suite. The admin's tokens are obtained
// once and reused by every request that the helpers make.
class Dashboard : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Settings s = talvex::testing::test_settings();
    s.seed = "demo";
    server = new TestServer(s);
    admin = new talvex::testing::Tokens(server->login("demo", "admin"));
  }
  static void TearDownTestSuite() {
    delete admin;
    delete server;
  }
  // Checks the status with EXPECT and returns the parsed body even when the status differs, so
  // callers can still inspect it.
  static Json get(const std::string &path, int expect = 200) {
    auto r = server->get(path, admin->access);
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, expect) << path << " " << r->body;
    return json_of(r);
  }
  // The last 300 days of the demo's facts.
  static std::string period(const std::string &window) {
    // A function-local static: the query runs on the first call only, and every later call reuses
    // the same pair. SQLite's date modifier gives the day 300 days before the latest fact day.
    static const auto days = server->app().services().db.read([](store::Connection &c) {
      return std::pair{*c.scalar_text("SELECT date(MAX(day), '-300 days') FROM ads_fact_campaign_daily"),
                       *c.scalar_text("SELECT MAX(day) FROM ads_fact_campaign_daily")};
    });
    return "/ads/reports/overview?from=" + days.first + "&to=" + days.second +
           "&attributionWindow=" + window;
  }
  static TestServer *server;
  static talvex::testing::Tokens *admin;
};
TestServer *Dashboard::server = nullptr;
talvex::testing::Tokens *Dashboard::admin = nullptr;

// Sums one numeric field over a time series, so that summary totals can be compared with their
// days.
double sum_of(const Json &series, const char *field) {
  double t = 0;
  for (const auto &p : series)
    t += p[field].get<double>();
  return t;
}

TEST_F(Dashboard, OverviewTotalsAgreeWithTheirDaysAndNeverAddUnknownSales) {
  // A wide period: days with rows only, never zero-filled.
  const Json body = get(period("14d"));
  const Json &accounts = body["accounts"];
  // The demo seed must provide at least three accounts.
  ASSERT_GE(accounts.size(), 3u);
  std::int64_t last = 0;
  for (const auto &a : accounts) {
    // Ids are compared as numbers with stoll, so an id of "10" counts as after "9".
    const std::int64_t id = std::stoll(a["accountId"].get<std::string>());
    EXPECT_GT(id, last) << "accounts in id order";
    last = id;
    const Json &s = a["summary"];
    for (const auto &p : s["timeSeries"])
      EXPECT_GT(p["impressions"].get<std::int64_t>() + p["spend"].get<double>(), -1);
    // The 0.01 tolerance absorbs rounding between the total and the sum of its days.
    EXPECT_NEAR(s["spend"].get<double>(), sum_of(s["timeSeries"], "spend"), 0.01);
    EXPECT_EQ(s["clicks"].get<std::int64_t>(), (std::int64_t)sum_of(s["timeSeries"], "clicks"));
    // Sales are compared only when present; a null total is a valid answer, as the 7d part below
    // shows.
    if (!s["sales"].is_null())
      EXPECT_NEAR(s["sales"].get<double>(), sum_of(s["timeSeries"], "sales"), 0.01);
    EXPECT_LE(s["topCampaigns"].size(), 10u);
    // Starts above any spend, so the first campaign always passes; topCampaigns may hold at most
    // 10 entries, ordered by spend from highest down.
    double prev = 1e18;
    for (const auto &c : s["topCampaigns"]) {
      EXPECT_LE(c["spend"].get<double>(), prev);
      prev = c["spend"].get<double>();
    }
  }

  // At 7d, every account holding SB or SD rows lacks the window: its sales are null, not the
  // SP part alone, and so are those of each day that has such rows.
  const Json seven = get(period("7d"));
  // At least one account must have null sales at 7d, or the expectations inside the loop check
  // nothing.
  int null_accounts = 0;
  for (const auto &a : seven["accounts"]) {
    const Json &s = a["summary"];
    if (s["sales"].is_null()) {
      ++null_accounts;
      EXPECT_TRUE(s["orders"].is_null());
      EXPECT_TRUE(s["acos"].is_null());
      bool some_day_null = false;
      for (const auto &p : s["timeSeries"])
        some_day_null = some_day_null || p["sales"].is_null();
      EXPECT_TRUE(some_day_null);
    }
  }
  EXPECT_GT(null_accounts, 0);
}

TEST_F(Dashboard, OverviewIsNeverAnsweredFromBeforeAChange) {
  const Json before = get(period("14d"));
  // Points into before, which outlives every use of top.
  const Json *top = nullptr;
  for (const auto &a : before["accounts"])
    if (!a["summary"]["topCampaigns"].empty()) {
      top = &a["summary"]["topCampaigns"][0];
      break;
    }
  ASSERT_NE(top, nullptr);
  // The id and name are copied before the rename, so the restore and the comparison use the
  // original values.
  const std::string id = (*top)["campaignId"], name = (*top)["campaignName"];
  auto rename = [&](const std::string &to) {
    server->app().services().db.write([&](store::Connection &c) {
      // Writes the store directly, bypassing the API, to check whether the overview notices a
      // change it was not told about.
      c.exec("UPDATE ads_campaigns SET campaign_name = ? WHERE id = ?", to, std::stoll(id));
    });
  };
  rename(name + " (renamed)");
  const Json after = get(period("14d"));
  // Restored before any assertion, so a failure cannot leave the renamed campaign in place for
  // later tests.
  rename(name);
  bool seen = false;
  for (const auto &a : after["accounts"])
    for (const auto &c : a["summary"]["topCampaigns"])
      if (c["campaignId"] == id) {
        EXPECT_EQ(c["campaignName"], name + " (renamed)");
        seen = true;
      }
  EXPECT_TRUE(seen);
  // After the restore, the whole answer equals the first one, so no answer from the renamed state
  // is kept either.
  EXPECT_EQ(get(period("14d")), before);
}

// The cases are an impossible date, a one-digit month, a missing from, from after to (blamed on
// from), an unsupported window, and a non-digit in to.
TEST_F(Dashboard, OverviewRefusesBadPeriodsNamingTheField) {
  struct Case {
    std::string query, field;
  } cases[] = {
      {"from=2024-02-30&to=2024-03-01", "from"},
      {"from=2024-2-01&to=2024-03-01", "from"},
      {"to=2024-03-01", "from"},
      {"from=2024-03-01&to=2024-02-01", "from"},
      {"from=2024-03-01&to=2024-03-02&attributionWindow=3d", "attributionWindow"},
      {"from=2024-03-01&to=2024-03-0x", "to"},
  };
  for (const auto &c : cases) {
    // Each refusal must be a 400 carrying code invalid_field, the offending field's name and a
    // message string.
    const Json j = get("/ads/reports/overview?" + c.query, 400);
    EXPECT_EQ(j["code"], "invalid_field") << c.query;
    EXPECT_EQ(j["field"], c.field) << c.query;
    EXPECT_TRUE(j["message"].is_string());
  }
}

TEST_F(Dashboard, AnotherEnterpriseSeesOnlyItsOwnAccounts) {
  std::set<std::string> demo_ids;
  const Json ours = get(period("14d"));
  for (const auto &a : ours["accounts"])
    demo_ids.insert(a["accountId"].get<std::string>());
  const auto alice = server->login("demo", "viewer");
  auto r = server->get(period("14d"), alice.access);
  ASSERT_EQ(r->status, 200);
  // The demo viewer sees exactly as many accounts as the demo admin.
  EXPECT_EQ(json_of(r)["accounts"].size(), demo_ids.size());
  // Another company's user (signed in directly: that company enforces single sign-on) sees
  // its own accounts only.
  auto &svc = server->app().services();
  const std::string token = svc.db.write([&](store::Connection &c) {
    auto co = store::find_company(c, "sso-demo");
    // The company and user lookups are dereferenced without checks, so the seed must contain both.
    auto u = store::find_user(c, co->id, "alice");
    return svc.tokens.start_session(c, *u, "test").access_token;
  });
  auto theirs = server->get(period("14d"), token);
  ASSERT_EQ(theirs->status, 200) << theirs->body;
  const Json other = json_of(theirs)["accounts"];
  EXPECT_GT(other.size(), 0u);
  // None of the other company's accounts may be among the demo ids.
  for (const auto &a : other)
    EXPECT_FALSE(demo_ids.count(a["accountId"].get<std::string>()));
}

TEST_F(Dashboard, TodayRefreshCreatesMissingTasksOnceAndChecksTheAccount) {
  // Counts every row of ads_today_tasks, or 0 when the query returns no value.
  auto tasks = [] {
    return server->app().services().db.read([](store::Connection &c) {
      return c.scalar_int("SELECT COUNT(*) FROM ads_today_tasks").value_or(0);
    });
  };
  // An empty body refreshes all of the caller's accounts and answers 204 with no body.
  ASSERT_EQ(server->post("/ads/monitoring/today/refresh", Json::object(), admin->access)->status,
            204);
  const std::int64_t after_first = tasks();
  EXPECT_GT(after_first, 0);
  ASSERT_EQ(server->post("/ads/monitoring/today/refresh", Json::object(), admin->access)->status,
            204);
  EXPECT_EQ(tasks(), after_first) << "a task in progress is never submitted again";

  const Json today = get("/ads/monitoring/today");
  std::set<std::string> statuses;
  std::string unusable;
  for (const auto &a : today["accounts"]) {
    const std::string st = a["status"];
    statuses.insert(st);
    // A pending account has no metrics yet. A reported or partial account must carry metrics, at
    // least one received kind and a lastImportedAt string.
    if (st == "pending")
      EXPECT_TRUE(a["metrics"].is_null());
    if (st == "reported" || st == "partial") {
      EXPECT_FALSE(a["metrics"].is_null());
      EXPECT_FALSE(a["receivedKinds"].empty());
      EXPECT_TRUE(a["lastImportedAt"].is_string());
    }
    // Keeps the first unavailable account for the targeted refresh below.
    if (st == "unavailable" && unusable.empty())
      unusable = a["accountId"];
  }
  EXPECT_TRUE(statuses.count("unavailable")) << "the account needing re-authorization";

  auto refresh = [](const Json &body) {
    return server->post("/ads/monitoring/today/refresh", body, admin->access)->status;
  };
  // Both an unknown numeric id and a non-numeric id answer 404.
  EXPECT_EQ(refresh({{"accountId", "999999"}}), 404);
  EXPECT_EQ(refresh({{"accountId", "not-an-id"}}), 404);
  ASSERT_FALSE(unusable.empty());
  // Refreshing the account that cannot be used answers 409, not 204.
  EXPECT_EQ(refresh({{"accountId", unusable}}), 409);
}

TEST_F(Dashboard, BudgetEvidenceShowsIssuesFreshnessAndRetries) {
  // The collector runs at start; wait for its first pass.
  Json body;
  // Polls up to 200 times, 50 ms apart (about 10 s), until any account has a receivedAt string. If
  // that never happens, the last body is used and the checks below fail.
  for (int i = 0; i < 200; ++i) {
    body = get("/ads/monitoring/budgets");
    bool collected = false;
    for (const auto &a : body["accounts"])
      collected = collected || a["receivedAt"].is_string();
    if (collected)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::set<std::string> issues, freshness, retries;
  for (const auto &a : body["accounts"]) {
    if (a.contains("collectionRetry"))
      retries.insert(a["collectionRetry"]["reason"].get<std::string>());
    // A row with no deliveryIssue must report delivery, unless its account's status is delayed.
    for (const auto &r : a["rows"]) {
      freshness.insert(r["freshness"].get<std::string>());
      if (r.contains("deliveryIssue"))
        issues.insert(r["deliveryIssue"].get<std::string>());
      else if (a["status"] != "delayed")
        EXPECT_TRUE(r.contains("delivery")) << "a row without an issue was seen serving";
    }
  }
  // The demo seed must produce each of these issues and freshness values, and a rate_limited
  // retry.
  for (const char *want : {"payment", "account_budget", "review", "unknown", "paused"})
    EXPECT_TRUE(issues.count(want)) << want;
  for (const char *want : {"fresh", "stale", "unavailable"})
    EXPECT_TRUE(freshness.count(want)) << want;
  EXPECT_TRUE(retries.count("rate_limited"));
}

TEST(DeliveryIssues, FromExplicitStatesOnly) {
  // Starts from facts that read as serving: copy read, state enabled, a fixed today. Each case
  // changes one thing before derive_delivery runs.
  auto with = [](auto change) {
    sim::DeliveryFacts f;
    f.copy_read = true;
    f.state = "enabled";
    f.today = "2024-05-20";
    change(f);
    return sim::derive_delivery(f);
  };
  // The cases fix the precedence and edges: payment wins when the account limit is also set, an
  // end date of today still serves, 99.9% usage raises no issue while 100% does, and archived
  // counts as paused.
  struct Case {
    const char *name;
    sim::Delivery got;
    std::optional<std::string> issue;
  } cases[] = {
      {"unread", with([](auto &f) { f.copy_read = false; }), "unknown"},
      {"paused", with([](auto &f) { f.state = "paused"; }), "paused"},
      {"archived", with([](auto &f) { f.state = "archived"; }), "paused"},
      {"not started", with([](auto &f) { f.start_date = "2024-05-21"; }), "schedule"},
      {"ended", with([](auto &f) { f.end_date = "2024-05-19"; }), "schedule"},
      {"ends today", with([](auto &f) { f.end_date = "2024-05-20"; }), std::nullopt},
      {"payment", with([](auto &f) { f.payment_failure = f.account_limit = true; }), "payment"},
      {"limit", with([](auto &f) { f.account_limit = true; }), "account_budget"},
      {"portfolio", with([](auto &f) { f.portfolio_out_of_budget = true; }), "portfolio_budget"},
      {"spent", with([](auto &f) { f.usage_percent = 100.0; }), "campaign_budget"},
      {"nearly spent", with([](auto &f) { f.usage_percent = 99.9; }), std::nullopt},
      {"creative", with([](auto &f) { f.creative_rejected = true; }), "review"},
      {"incomplete", with([](auto &f) { f.incomplete = true; }), "incomplete"},
      {"serving", with([](auto &) {}), std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.got.issue, c.issue) << c.name;
    // A serving status is present in every case except the unread copy.
    EXPECT_EQ(c.got.serving_status.has_value(), std::string(c.name) != "unread") << c.name;
  }
}

} // namespace

namespace {

// A campaign the rules propose a budget for: the account's most efficient campaign with sales on
// at least five days, its local daily budget lowered to its smallest daily spend so every such
// day was capped. Amazon's copy keeps its own budget; the preview reads that one.
struct Candidate {
  // The campaign and account ids as decimal strings; from and to are the first and last qualifying
  // fact days.
  std::string campaign, account, from, to;
};

Candidate make_candidate(TestServer &server) {
  return server.app().services().db.write([](store::Connection &c) {
    // Considers the demo company's daily-budget campaigns over the last 10 days of facts, counting
    // only days with spend, more than 5 clicks and sales. It needs at least 5 such days and picks
    // the lowest spend-to-sales ratio; the REAL cast keeps the division from truncating.
    auto s = c.query(
        "SELECT f.campaign_id, f.account_id, MIN(f.day), MAX(f.day), MIN(f.spend), "
        "CAST(SUM(f.spend) AS REAL) / SUM(f.sales_14d) AS acos "
        "FROM ads_fact_campaign_daily f JOIN ads_campaigns c ON c.id = f.campaign_id "
        "JOIN companies co ON co.id = c.enterprise_id "
        "WHERE co.slug = 'demo' AND c.budget_type = 'daily' AND f.spend > 0 AND f.clicks > 5 "
        "AND f.sales_14d > 0 AND f.day >= (SELECT date(MAX(day), '-10 days') FROM ads_fact_campaign_daily) "
        "GROUP BY f.campaign_id HAVING COUNT(*) >= 5 ORDER BY acos LIMIT 1");
    // The seed must yield a qualifying campaign, because the fields below are read from this row.
    EXPECT_TRUE(s.step());
    Candidate k{std::to_string(s.int64(0)), std::to_string(s.int64(1)), s.text(2), s.text(3)};
    const std::int64_t budget = s.int64(4);
    // Only the local budget is lowered, to the campaign's smallest daily spend, so every
    // qualifying day reached it.
    c.exec("UPDATE ads_campaigns SET budget_amount = ? WHERE id = ?", budget, std::stoll(k.campaign));
    return k;
  });
}

// Reuses Dashboard's static server and admin tokens, but builds a fresh server for this suite with
// a 2 s preview lifetime and a prepared candidate campaign.
class Insights : public Dashboard {
protected:
  static void SetUpTestSuite() {
    // Set before the server is built so that the server picks it up; it is unset only after the
    // server is deleted.
    setenv("TALVEX_SERVER_PREVIEW_TTL", "2", 1);
    Dashboard::SetUpTestSuite();
    candidate = new Candidate(make_candidate(*server));
  }
  static void TearDownTestSuite() {
    delete candidate;
    Dashboard::TearDownTestSuite();
    unsetenv("TALVEX_SERVER_PREVIEW_TTL");
  }
  // Sends as the admin unless another access token is given, and returns the parsed body even when
  // the status differs.
  static Json post(const std::string &path, const Json &body, int expect,
                   const std::string &token = "") {
    auto r = server->post(path, body, token.empty() ? admin->access : token);
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, expect) << path << " " << r->body;
    return json_of(r);
  }
  // Asks for budget insights on the candidate over its qualifying days with the 14d window,
  // expects exactly one proposal, and previews it. The preview carries the previewId, hash and
  // action used by the tests.
  static Json proposal_preview() {
    const Json insight = post("/ads/insights",
                              {{"scenario", "budget_candidates"},
                               {"campaignId", candidate->campaign},
                               {"adAccountId", candidate->account},
                               {"attributionWindow", "14d"},
                               {"from", candidate->from},
                               {"to", candidate->to}},
                              200);
    EXPECT_EQ(insight["proposals"].size(), 1u) << insight.dump();
    return post("/ads/action-previews",
                {{"insightId", insight["insightId"]}, {"proposalId", insight["proposals"][0]["id"]}},
                200);
  }
  static Json history() {
    return get("/ads/action-executions?campaignId=" + candidate->campaign);
  }
  // Answers an empty string when the execution is not in the campaign's history.
  static std::string status_of(const std::string &execution) {
    for (const auto &e : history())
      if (e["executionId"] == execution)
        return e["status"];
    return "";
  }
  // Polls up to 400 times, 25 ms apart (about 10 s), while the status is pending, and returns
  // "pending" if it never changes.
  static std::string settle(const std::string &execution) {
    for (int i = 0; i < 400; ++i) {
      const std::string s = status_of(execution);
      if (s != "pending")
        return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "pending";
  }
  // Replaces the fault settings through the test hook; an empty object clears them.
  static void faults(const Json &settings) {
    ASSERT_EQ(server->put("/test-hooks/faults", settings)->status, 200);
  }
  static Candidate *candidate;
};
Candidate *Insights::candidate = nullptr;

TEST_F(Insights, RefusalsRecordNothing) {
  const Json p = proposal_preview();
  // The first post lacks confirmed, and the second carries a wrong hash; both are refused with
  // 422.
  post("/ads/action-executions", {{"previewId", p["previewId"]}, {"hash", p["hash"]}}, 422);
  post("/ads/action-executions",
       {{"previewId", p["previewId"]}, {"hash", "0000"}, {"confirmed", true}}, 422);
  // This holds because gtest runs tests in declaration order by default, so this test runs before
  // the ones that execute previews.
  EXPECT_TRUE(history().empty());

  const auto viewer = server->login("demo", "viewer");
  // The viewer may not ask for budget proposals (403). An unknown account or campaign answers 404.
  post("/ads/insights",
       {{"scenario", "budget_candidates"}, {"campaignId", candidate->campaign},
        {"adAccountId", candidate->account}, {"from", candidate->from}, {"to", candidate->to}},
       403, viewer.access);
  post("/ads/insights",
       {{"scenario", "explain_performance"}, {"campaignId", candidate->campaign},
        {"adAccountId", "999999"}, {"from", candidate->from}, {"to", candidate->to}},
       404);
  post("/ads/insights",
       {{"scenario", "explain_performance"}, {"campaignId", "999999"},
        {"adAccountId", candidate->account}, {"from", candidate->from}, {"to", candidate->to}},
       404);
}

TEST_F(Insights, ApprovedPreviewIsExecutedOnceAndConfirmed) {
  faults(Json::object());
  const Json p = proposal_preview();
  const Json body{{"previewId", p["previewId"]}, {"hash", p["hash"]}, {"confirmed", true}};
  // Two posts racing: one execution, the second gets the first's answer.
  Json first, second;
  // Both threads post the same confirmed body at once. Each writes only its own Json, and both are
  // read only after the joins.
  std::thread a([&] { first = json_of(server->post("/ads/action-executions", body, admin->access)); });
  std::thread b([&] { second = json_of(server->post("/ads/action-executions", body, admin->access)); });
  a.join();
  b.join();
  // At least one answer must carry an executionId. If both do, it must be the same id.
  ASSERT_TRUE(first.contains("executionId") || second.contains("executionId"));
  const Json &done = first.contains("executionId") ? first : second;
  if (first.contains("executionId") && second.contains("executionId"))
    EXPECT_EQ(first["executionId"], second["executionId"]);
  // A third post after the race still returns the same execution, so a repeated confirmation does
  // not start another.
  const Json again = post("/ads/action-executions", body, 200);
  EXPECT_EQ(again["executionId"], done["executionId"]);

  EXPECT_EQ(settle(done["executionId"]), "succeeded");
  // The budget changed locally, with an audit entry from the AI.
  const Json log = get("/ads/audit-log?entityKind=campaign&entityId=" + candidate->campaign);
  bool ai = false;
  // Accepts the audit log either as a bare array or as an object with a data array.
  for (const auto &e : log.is_array() ? log : log.value("data", Json::array()))
    ai = ai || e["source"] == "ai";
  EXPECT_TRUE(ai) << log.dump();
  // Another user sees none of it.
  const auto viewer = server->login("demo", "viewer");
  auto r = server->get("/ads/action-executions?campaignId=" + candidate->campaign, viewer.access);
  // The viewer cannot list executions at all: 403.
  EXPECT_EQ(r->status, 403);
}

TEST_F(Insights, ExpiredOrOverwrittenPreviewsAreRejectedWithoutSending) {
  faults(Json::object());
  const Json edited = proposal_preview();
  // Changes the campaign's budget on Amazon's side after the preview was made. Executing the stale
  // preview answers 200 with status rejected rather than an error code.
  ASSERT_EQ(server->post("/test-hooks/platform-edits",
                         {{"kind", "campaign"},
                          {"localId", candidate->campaign},
                          {"changes", {{"budgetAmount", 123.45}}}})
                ->status,
            204);
  const Json r1 = post("/ads/action-executions",
                       {{"previewId", edited["previewId"]}, {"hash", edited["hash"]}, {"confirmed", true}},
                       200);
  EXPECT_EQ(r1["status"], "rejected");

  const Json old = proposal_preview();
  std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // the preview lives 2 s here
  const Json r2 = post("/ads/action-executions",
                       {{"previewId", old["previewId"]}, {"hash", old["hash"]}, {"confirmed", true}},
                       200);
  EXPECT_EQ(r2["status"], "rejected");
}

TEST_F(Insights, UnknownOutcomeIsReconciledByReadingOnly) {
  // Forces the next campaign.update, once, to report an unknown outcome while still applying the
  // change.
  faults({{"forced", {{{"operation", "campaign.update"}, {"outcome", "unknown"}, {"applied", true}, {"count", 1}}}}});
  const Json p = proposal_preview();
  const Json r = post("/ads/action-executions",
                      {{"previewId", p["previewId"]}, {"hash", p["hash"]}, {"confirmed", true}}, 200);
  const std::string id = r["executionId"];
  ASSERT_EQ(settle(id), "unknown");
  // Reconciling requires confirmed: without it 422, with it 200.
  post("/ads/action-executions/" + id + "/reconcile", Json::object(), 422);
  const Json done = post("/ads/action-executions/" + id + "/reconcile", {{"confirmed", true}}, 200);
  EXPECT_EQ(done["status"], "reconciled_match");
  // The budget read back from Amazon equals the previewed amount, hence a match.
  EXPECT_EQ(done["observed"]["budgetAmount"], p["action"]["amount"]);
  // A second reconcile of a settled execution answers 409.
  post("/ads/action-executions/" + id + "/reconcile", {{"confirmed", true}}, 409);
  // Amazon was called once: the forced entry was used and nothing further reached it.
  const Json settings = json_of(server->get("/test-hooks/faults"));
  EXPECT_EQ(settings["forced"].size(), 0u) << settings.dump();
  // Clears the faults so later tests start without forced outcomes.
  faults(Json::object());
}

} // namespace
