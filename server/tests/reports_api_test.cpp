// Reports over real HTTP against the demo world: rows, totals and the summary agree with each
// other and with the facts; paging; the report task queue at a fast clock, with its faults.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "api/search_term_rows.hpp"
#include "http/services.hpp"
#include "server_fixture.hpp"
#include "sim/time.hpp"
#include "store/database.hpp"

using namespace talvex;
using namespace talvex::testing;

namespace {

// Totals that the report tests compare for equality. Money is held as integer cents so that sums
// compare exactly. A null flag means at least one contributing row had a null value in that field,
// and the defaulted equality compares the flags too.
struct Sums {
  std::int64_t impressions = 0, clicks = 0, spend = 0, sales = 0, orders = 0;
  bool sales_null = false, orders_null = false;
  bool operator==(const Sums &) const = default;
};

// Rounds to the nearest cent rather than truncating, because the product of a decimal amount and
// 100 can land just below the whole number: 18.93 * 100 gives 1892.999…, and llround turns it into
// 1893.
std::int64_t cents(const Json &v) { return std::llround(v.get<double>() * 100); }

// Adds one row, or a summary object with the same fields, into `s`. A null sales or orders value
// adds nothing but sets its flag, so a mix of null and non-null rows still records the null.
void add(Sums &s, const Json &r) {
  s.impressions += r["impressions"].get<std::int64_t>();
  s.clicks += r["clicks"].get<std::int64_t>();
  s.spend += cents(r["spend"]);
  if (r["sales"].is_null()) s.sales_null = true; else s.sales += cents(r["sales"]);
  if (r["orders"].is_null()) s.orders_null = true; else s.orders += r["orders"].get<std::int64_t>();
}

// All tests in the suite share one server, admin token and account. These are held in the static
// members and set once in SetUpTestSuite.
class ReportsApi : public ::testing::Test {
protected:
  // Picks the first USD account that has a profileId. It then waits for the demo's own report
  // tasks to end before any test runs.
  static void SetUpTestSuite() {
    Settings s = test_settings();
    s.seed = "demo";
    s.clock_speed = 10; // a report stage (2 simulated seconds) takes 0.2 s
    server = new TestServer(s);
    // The admin's tokens are used for every request in the suite.
    admin = server->login("demo", "admin");
    auto accounts = json_of(server->get("/ads/accounts", admin.access));
    // The loop keeps the first match. If no account matches, `account` stays empty and the
    // assertion below stops the suite setup.
    for (const Json &a : accounts)
      if (a["currencyCode"] == "USD" && a.contains("profileId")) {
        account = a["id"];
        break;
      }
    ASSERT_FALSE(account.empty());
    // The demo's open tasks finish first, so that they take no forced fault meant for a test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 50 ms for up to 30 s of real time.
    while (open_tasks() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(open_tasks(), 0);
  }
  // Counts the unfinished tasks, meaning those in any of the three non-final statuses, by reading
  // the database directly instead of going over HTTP.
  static std::int64_t open_tasks() {
    return server->app().services().db.read([](store::Connection &c) {
      return *c.scalar_int("SELECT COUNT(*) FROM ads_report_tasks WHERE status IN ('waiting', "
                           "'delayed', 'active')");
    });
  }
  // Deleting the server ends the suite and its background work. The pointer is reset so nothing
  // can use it afterwards.
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Clears every forced fault and flag before each test, so a fault set by one test never reaches
  // the next.
  void SetUp() override { faults(Json::object()); }

  // The assertion returns only from this helper, not from the calling test.
  static void faults(const Json &f) { ASSERT_EQ(server->put("/test-hooks/faults", f)->status, 200); }

  // Returns status 0 when no response arrived, together with the parsed body.
  static std::pair<int, Json> get(const std::string &path) {
    auto r = server->get(path, admin.access);
    return {r ? r->status : 0, json_of(r)};
  }
  static std::pair<int, Json> post(const std::string &path, const Json &body) {
    auto r = server->post(path, body, admin.access);
    return {r ? r->status : 0, json_of(r)};
  }

  // UTC days back from now: ingested for every time zone of the demo (local today − 1 … − 60).
  static std::string days_ago(int n) {
    // Uses the simulated clock, not the wall clock. Integer division by the milliseconds in a day
    // gives the UTC day number: a `now` 5 hours into day 19000 with n = 3 gives day 18997.
    const auto now = server->app().services().clock.now_ms();
    return sim::format_day(now / 86400000 - n);
  }

  static std::string rows_path(const std::string &kind, const std::string &dim,
                               const std::string &granularity, const std::string &from,
                               const std::string &to, const std::string &window, int limit,
                               int offset) {
    // Query values are appended as they are, without encoding. Every path is scoped to the suite's
    // chosen account.
    return "/ads/reports?accountId=" + account + "&reportKind=" + kind + "&dimension=" + dim +
           "&granularity=" + granularity + "&startDate=" + from + "&endDate=" + to +
           "&attributionWindow=" + window + "&limit=" + std::to_string(limit) +
           "&offset=" + std::to_string(offset);
  }

  // Every row, read in pages of `limit`.
  static std::vector<Json> all_rows(const std::string &kind, const std::string &dim,
                                    const std::string &granularity, const std::string &from,
                                    const std::string &to, const std::string &window,
                                    int limit = 1000) {
    // Steps the offset by `limit` until a page comes back shorter than `limit`, or a request
    // fails. With 2350 rows and limit 1000, it reads pages of 1000, 1000 and 350. With exactly
    // 2000 rows, a third, empty page ends the loop.
    std::vector<Json> out;
    for (int offset = 0;; offset += limit) {
      auto [status, page] = get(rows_path(kind, dim, granularity, from, to, window, limit, offset));
      EXPECT_EQ(status, 200) << page.dump();
      for (const Json &r : page)
        out.push_back(r);
      if (status != 200 || static_cast<int>(page.size()) < limit)
        return out;
    }
  }

  // Computes the expected sums from the facts table, joined to campaigns for their type. The
  // window name picks the sales and orders columns, so "7d" reads sales_7d and orders_7d.
  static Sums facts_sum(const std::string &type, const std::string &from, const std::string &to,
                        const char *window) {
    return server->app().services().db.read([&](store::Connection &c) {
      const std::string w = window;
      auto s = c.query("SELECT SUM(f.impressions), SUM(f.clicks), SUM(f.spend), SUM(f.sales_" + w +
                           "), COUNT(f.sales_" + w + ") = COUNT(*), SUM(f.orders_" + w + ") "
                           "FROM ads_facts f JOIN ads_campaigns c ON c.id = f.campaign_id "
                           "WHERE f.account_id = ? AND f.day BETWEEN ? AND ? AND c.campaign_type = ?",
                       std::stoll(account), from, to, type);
      // The aggregate query yields exactly one row.
      s.step();
      Sums r{s.int64(0), s.int64(1), s.int64(2), s.opt_int64(3).value_or(0),
             s.opt_int64(5).value_or(0)};
      // Column 4 is 1 only when every matching fact has non-null sales. Both null flags are taken
      // from that one column, so the expected orders flag follows sales.
      r.sales_null = r.orders_null = s.int64(4) == 0;
      return r;
    });
  }

  // Finds the task in the account's task list and returns a JSON null when the id is not listed.
  static Json task(const std::string &id) {
    for (const Json &t : get("/ads/reports/tasks?accountId=" + account).second)
      if (t["id"] == id)
        return t;
    return nullptr;
  }

  // Follows a task until it ends; returns the statuses and stages seen, in order.
  static std::vector<std::string> follow(const std::string &id) {
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const Json t = task(id);
      const std::string state = t["status"].get<std::string>() + "/" + t.value("stage", "");
      if (seen.empty() || seen.back() != state)
        seen.push_back(state);
      if (t["status"] == "completed" || t["status"] == "failed")
        return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "task " << id << " did not end";
    return seen;
  }

  // Requests a daily report for the account. A 200 or 202 answer is accepted, and the body carries
  // the jobId that follow() and task() use.
  static Json request(const std::string &kind, const std::string &from, const std::string &to) {
    auto [status, body] = post("/ads/reports/request", {{"accountId", account},
                                                        {"reportKind", kind},
                                                        {"startDate", from},
                                                        {"endDate", to},
                                                        {"granularity", "daily"}});
    EXPECT_TRUE(status == 200 || status == 202) << status << body.dump();
    return body;
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static inline TestServer *server = nullptr;
  static inline Tokens admin;
  static inline std::string account;
};

// For each report kind and window, five views of the same period must give the same sums: daily
// rows, total rows, ad-group totals, the summary and the raw facts.
TEST_F(ReportsApi, DailyRowsTotalRowsSummaryAndFactsAgree) {
  const std::string from = days_ago(16), to = days_ago(3);
  struct Case {
    const char *kind, *type, *window;
    bool null_conversions;
  };
  // The sb 7d case expects some null conversions, and the same kind at 14d expects none. The
  // summary's acos is null in exactly the null case.
  for (const Case &c : {Case{"sp_campaigns", "sponsoredProducts", "7d", false},
                        Case{"sb_campaigns", "sponsoredBrands", "7d", true},
                        Case{"sb_campaigns", "sponsoredBrands", "14d", false}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.window);
    Sums daily, total, ad_groups;
    // Daily rows add up to the same totals as the single total row per campaign.
    for (const Json &r : all_rows(c.kind, "campaign", "daily", from, to, c.window))
      add(daily, r);
    const auto totals = all_rows(c.kind, "campaign", "total", from, to, c.window);
    for (const Json &r : totals) {
      add(total, r);
      // Total rows carry the start of the range as their date.
      EXPECT_EQ(r["date"], from);
      EXPECT_TRUE(r["campaignId"].is_string());
    }
    // Derives the ad-group kind from the first two letters: "sp_campaigns" gives "sp_adgroups".
    const std::string ag = std::string(c.kind).substr(0, 2) + "_adgroups";
    for (const Json &r : all_rows(ag, "adGroup", "total", from, to, c.window))
      add(ad_groups, r);
    auto [status, summary] =
        get("/ads/reports/summary?accountId=" + account + "&reportKind=" + c.kind +
            "&dimension=campaign&granularity=total&startDate=" + from + "&endDate=" + to +
            "&attributionWindow=" + c.window);
    ASSERT_EQ(status, 200) << summary.dump();
    Sums sum;
    // The summary object has the same metric fields as a row, so add() reads it directly.
    add(sum, summary);
    const Sums facts = facts_sum(c.type, from, to, c.window);

    // Non-zero spend ensures that the equalities below are not met by empty results.
    EXPECT_GT(facts.spend, 0);
    EXPECT_EQ(facts.sales_null, c.null_conversions);
    EXPECT_EQ(daily, facts);
    EXPECT_EQ(total, facts);
    EXPECT_EQ(ad_groups, facts);
    EXPECT_EQ(sum, facts);
    // The summary's rowCount must match the number of campaign total rows.
    EXPECT_EQ(summary["rowCount"], totals.size());
    EXPECT_EQ(summary["currency"], "USD");
    EXPECT_EQ(summary["acos"].is_null(), c.null_conversions);
  }
}

TEST_F(ReportsApi, PagesAreStableAndComplete) {
  const std::string from = days_ago(58), to = days_ago(3); // within the 60 ingested days
  // The same keyword rows are read twice, with different page sizes.
  const auto by_1000 = all_rows("sp_keywords", "keyword", "daily", from, to, "14d", 1000);
  const auto by_100 = all_rows("sp_keywords", "keyword", "daily", from, to, "14d", 100);
  // More than 1000 rows means that both page sizes span several pages.
  ASSERT_GT(by_1000.size(), 1000u); // more than one page of each size
  // The vectors are compared element by element, so rows must come back in the same order whatever
  // the page size.
  EXPECT_EQ(by_100, by_1000);
  // Placement rows name their placement and still add up to their campaigns.
  Sums placements, campaigns;
  for (const Json &r : all_rows("sp_placement", "placement", "total", from, to, "14d")) {
    add(placements, r);
    EXPECT_TRUE(r["placementName"].is_string());
    // Placement rows repeat the spend under the name cost.
    EXPECT_EQ(r["cost"], r["spend"]);
  }
  for (const Json &r : all_rows("sp_campaigns", "campaign", "total", from, to, "14d"))
    add(campaigns, r);
  EXPECT_EQ(placements, campaigns);

  // Each bad path is refused with 422. The cases are, in order: a limit of 0, a limit of 1001, a
  // dimension that does not fit the kind, weekly granularity, and an end date before the start
  // date.
  for (const std::string &bad :
       {rows_path("sp_keywords", "keyword", "daily", from, to, "14d", 0, 0),
        rows_path("sp_keywords", "keyword", "daily", from, to, "14d", 1001, 0),
        rows_path("sp_campaigns", "keyword", "daily", from, to, "14d", 100, 0),
        rows_path("sp_campaigns", "campaign", "weekly", from, to, "14d", 100, 0),
        rows_path("sp_campaigns", "campaign", "daily", to, from, "14d", 100, 0)})
    EXPECT_EQ(get(bad).first, 422) << bad;
  // An unknown extra query parameter is ignored rather than refused.
  EXPECT_EQ(get(rows_path("sp_campaigns", "campaign", "daily", from, to, "14d", 100, 0) + "&x")
                .first, 200);
}

// Search-term sums, whether total or daily, must equal the sum of the keyword and targeting totals
// over the same days.
TEST_F(ReportsApi, SearchTermsAddUpToTheirKeywordsAndTargets) {
  const std::string from = days_ago(12), to = days_ago(3);
  Sums terms, sources, daily_terms;
  for (const Json &r : all_rows("sp_search_term", "searchTerm", "total", from, to, "14d"))
    add(terms, r);
  for (const Json &r : all_rows("sp_search_term", "searchTerm", "daily", from, to, "14d"))
    add(daily_terms, r);
  // `kind` is a C string, so it is compared as a std::string to choose the matching dimension.
  for (const char *kind : {"sp_keywords", "sp_targeting"})
    for (const Json &r : all_rows(kind, kind == std::string("sp_keywords") ? "keyword" : "target",
                                  "total", from, to, "14d"))
      add(sources, r);
  EXPECT_GT(sources.spend, 0);
  EXPECT_EQ(terms, sources);
  EXPECT_EQ(daily_terms, sources);

  // This endpoint takes from/to instead of startDate/endDate. It answers at most 500 terms,
  // ordered by spend from highest to lowest.
  auto [status, top] = get("/ads/reports/search-terms?accountId=" + account + "&from=" + from +
                           "&to=" + to + "&attributionWindow=14d");
  ASSERT_EQ(status, 200);
  ASSERT_GT(top.size(), 0u);
  EXPECT_LE(top.size(), 500u);
  // The list must contain a term with orders, a term with spend but no orders, and a term with
  // zero spend.
  bool converts = false, burns = false, free = false;
  for (std::size_t i = 0; i < top.size(); ++i) {
    const Json &t = top[i];
    if (i > 0)
      EXPECT_GE(top[i - 1]["spend"].get<double>(), t["spend"].get<double>());
    EXPECT_FALSE(t["searchTerm"].get<std::string>().empty());
    converts = converts || t["orders"].get<int>() > 0;
    burns = burns || (t["spend"].get<double>() > 0 && t["orders"].get<int>() == 0);
    free = free || t["spend"].get<double>() == 0;
  }
  EXPECT_TRUE(converts);
  EXPECT_TRUE(burns);
  // Terms that cost nothing rank last; a campaign's own list reaches them.
  if (!free) {
    auto [_, one] = get("/ads/reports/search-terms?accountId=" + account + "&campaignId=" +
                        top[0]["campaignId"].get<std::string>() + "&from=" + from + "&to=" + to);
    for (const Json &t : one)
      free = free || t["spend"].get<double>() == 0;
  }
  EXPECT_TRUE(free);
}

// Search terms add each day's split into running sums: the same parts as splitting the day on its
// own, also for the days without a click (split on impressions only) and unknown windows.
TEST(SearchTermSplit, RunningSumsEqualTheDaysOwnSplits) {
  using store::metrics::Row;
  // Uneven weights across four parts make rounding differences show up if the running sums drift
  // from per-day splits.
  const std::vector<double> weights = {3.7, 1.1, 0.45, 0.05};
  // Fields left out of an initializer keep Row's defaults. The rows cover no clicks, no
  // impressions at all, and spend or sales without the others.
  const Row days[] = {
      {.impressions = 977, .clicks = 0, .spend = 0, .sales = 0, .orders = 0},
      {.impressions = 13, .clicks = 0, .spend = 0},             // window not delivered
      {.impressions = 5, .clicks = 0, .spend = 0, .orders = 0}, // orders without sales
      {.impressions = 1, .clicks = 0, .spend = 0, .sales = 0, .orders = 0},
      {.impressions = 2411, .clicks = 17, .spend = 1893, .sales = 8997, .orders = 3},
      {.impressions = 80, .clicks = 2, .spend = 0, .sales = 0, .orders = 0},
      {.impressions = 640, .clicks = 9, .spend = 712},
      {.impressions = 0, .clicks = 0, .spend = 0, .sales = 0, .orders = 0},
  };
  // Each pass starts at a different day, so every day is split once with an empty accumulator and
  // once on top of the others.
  for (std::size_t first = 0; first < std::size(days); ++first) {
    std::vector<Row> acc, expected;
    for (std::size_t k = 0; k < std::size(days); ++k) {
      // Day k of pass `first` is days[(first + k) % 8]. For example, pass 3 reads days 3, 4, …, 7,
      // 0, 1, 2.
      const Row &day = days[(first + k) % std::size(days)];
      api::reports::add_split(acc, day, weights);
      const auto parts = api::reports::split_row(day, weights);
      // On the first day, the expected parts are that day's split itself. After that, each part is
      // added field by field with add_into.
      if (expected.empty())
        expected = parts;
      else
        for (std::size_t i = 0; i < parts.size(); ++i)
          api::reports::add_into(expected[i], parts[i]);
      // The running sums must hold the same number of parts as the split after every day, not only
      // at the end.
      ASSERT_EQ(acc.size(), expected.size());
      for (std::size_t i = 0; i < acc.size(); ++i) {
        EXPECT_EQ(acc[i].impressions, expected[i].impressions) << first << "/" << k << "/" << i;
        EXPECT_EQ(acc[i].clicks, expected[i].clicks) << first << "/" << k << "/" << i;
        EXPECT_EQ(acc[i].spend, expected[i].spend) << first << "/" << k << "/" << i;
        EXPECT_EQ(acc[i].sales, expected[i].sales) << first << "/" << k << "/" << i;
        EXPECT_EQ(acc[i].orders, expected[i].orders) << first << "/" << k << "/" << i;
      }
    }
  }
}

// A kind that was never ingested becomes readable only through a requested report. The request
// runs through its stages in order and notifies the requester.
TEST_F(ReportsApi, ARequestedReportPassesEveryStageAndItsDaysBecomeAnswerable) {
  // sp_purchased_product was never ingested: nothing to browse until a report completes.
  const std::string from = days_ago(9), to = days_ago(3);
  EXPECT_TRUE(all_rows("sp_purchased_product", "product", "daily", from, to, "14d").empty());
  const Json queued = request("sp_purchased_product", from, to);
  // The same request while the first is open is that task, never a second one.
  const Json again = request("sp_purchased_product", from, to);
  EXPECT_EQ(again["jobId"], queued["jobId"]);
  EXPECT_EQ(again["deduplicated"], true);

  const auto seen = follow(queued["jobId"]);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "completed/ready");
  // Stages only move forward.
  const std::vector<std::string> order = {"waiting/",           "active/requesting",
                                          "active/downloading", "active/ingesting",
                                          "completed/ready"};
  // `at` only moves forward, because each state is searched from the current position. For
  // example, "active/requesting" seen after "active/downloading" is not found from index 2, and
  // the test fails. A repeated state is found at the same index, and an unlisted state fails at
  // once.
  std::size_t at = 0;
  for (const std::string &s : seen) {
    auto it = std::find(order.begin() + at, order.end(), s);
    ASSERT_NE(it, order.end()) << s;
    at = it - order.begin();
  }
  const auto rows = all_rows("sp_purchased_product", "product", "daily", from, to, "14d");
  ASSERT_FALSE(rows.empty());
  // Purchased-product rows report orders but leave impressions and spend null.
  EXPECT_TRUE(rows[0]["impressions"].is_null());
  EXPECT_TRUE(rows[0]["spend"].is_null());
  EXPECT_FALSE(rows[0]["orders"].is_null());
  // The requester hears of it.
  auto notes = json_of(server->get("/notifications?limit=50", admin.access));
  // Any notification among the latest 50 with the title "Report ready" counts.
  bool told = false;
  for (const Json &n : notes["data"])
    told = told || n.value("title", "") == "Report ready";
  EXPECT_TRUE(told);
}

// Each forced entry names an operation, an outcome and how many times it applies.
TEST_F(ReportsApi, FaultsDelayFailAndRetry) {
  // A rate limit delays the task; the next attempt completes it.
  faults({{"forced", {{{"operation", "report.request"}, {"outcome", "rejected"}, {"count", 1}}}}});
  auto seen = follow(request("sp_keywords", days_ago(30), days_ago(28))["jobId"]);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "delayed/"), seen.end());
  EXPECT_EQ(seen.back(), "completed/ready");

  // After a request without an answer that Amazon did act on, the report is not requested again
  // (a second request would be refused three times and fail the task).
  faults({{"forced",
           {{{"operation", "report.request"}, {"outcome", "unknown"}, {"applied", true}, {"count", 1}},
            {{"operation", "report.request"}, {"outcome", "rejected"}, {"count", 3}}}}});
  seen = follow(request("sp_keywords", days_ago(27), days_ago(25))["jobId"]);
  EXPECT_EQ(seen.back(), "completed/ready");

  // The third failure ends the task; only a failed task can be retried.
  faults({{"forced", {{{"operation", "report.download"}, {"outcome", "unknown"}, {"count", 3}}}}});
  const std::string id = request("sp_keywords", days_ago(24), days_ago(22))["jobId"];
  EXPECT_EQ(follow(id).back(), "failed/");
  const Json failed = task(id);
  EXPECT_FALSE(failed.value("error", "").empty());

  // A one-day report that is followed to its end; it is then not in a failed state, so its retry
  // is refused with 409.
  const std::string done = request("sp_campaigns", days_ago(21), days_ago(21))["jobId"];
  follow(done);
  EXPECT_EQ(post("/ads/reports/tasks/" + done + "/retry", {{"accountId", account}}).first, 409);
  // The failed task accepts a retry with 204. The forced download faults were set with a count of
  // 3, matching the three failed attempts, so the retried task completes and its error is cleared.
  EXPECT_EQ(post("/ads/reports/tasks/" + id + "/retry", {{"accountId", account}}).first, 204);
  EXPECT_EQ(follow(id).back(), "completed/ready");
  EXPECT_FALSE(task(id).contains("error"));
}

// Every request outside the limits is refused with 422 before any task is created, and an unknown
// account gets 404.
TEST_F(ReportsApi, RequestsOutsideTheLimitsAreRefused) {
  auto body = [&](const std::string &kind, const std::string &from, const std::string &to) {
    return Json{{"accountId", account}, {"reportKind", kind}, {"startDate", from},
                {"endDate", to}, {"granularity", "daily"}};
  };
  struct Case {
    const char *why;
    Json body;
  };
  // "over 31 days" spans days 40 to 8 back, which is 33 days. "older than 95 days" starts 99 days
  // back.
  for (const Case &c : {Case{"not requestable", body("sb_placement", days_ago(5), days_ago(3))},
                        Case{"unknown kind", body("sp_everything", days_ago(5), days_ago(3))},
                        Case{"inverted", body("sp_campaigns", days_ago(3), days_ago(5))},
                        Case{"over 31 days", body("sp_campaigns", days_ago(40), days_ago(8))},
                        Case{"older than 95 days", body("sp_campaigns", days_ago(99), days_ago(97))}}) {
    auto [status, answer] = post("/ads/reports/request", c.body);
    EXPECT_EQ(status, 422) << c.why << " " << answer.dump();
  }
  Json other = body("sp_campaigns", days_ago(5), days_ago(3));
  other["accountId"] = "999999";
  EXPECT_EQ(post("/ads/reports/request", other).first, 404);
}

// With the queue flag set, the task list still answers from the saved statuses, and every entry is
// marked queueUnavailable. Both new requests and retries are refused with 503.
TEST_F(ReportsApi, AnUnreadableQueueAnswersSavedStatusesAndRefusesWrites) {
  faults({{"flags", {{"reportQueueUnavailable", true}}}});
  auto [status, tasks] = get("/ads/reports/tasks?accountId=" + account);
  ASSERT_EQ(status, 200);
  // At least 30 saved tasks, including both completed and failed ones, show that the statuses come
  // from storage and not from a live queue.
  ASSERT_GE(tasks.size(), 30u);
  std::set<std::string> statuses;
  for (const Json &t : tasks) {
    EXPECT_EQ(t["queueUnavailable"], true);
    statuses.insert(t["status"]);
  }
  EXPECT_TRUE(statuses.count("completed") && statuses.count("failed"));
  EXPECT_EQ(post("/ads/reports/request", {{"accountId", account},
                                          {"reportKind", "sp_campaigns"},
                                          {"startDate", days_ago(5)},
                                          {"endDate", days_ago(4)}})
                .first,
            503);
  EXPECT_EQ(post("/ads/reports/tasks/" + tasks[0]["id"].get<std::string>() + "/retry",
                 {{"accountId", account}})
                .first,
            503);
}

} // namespace
