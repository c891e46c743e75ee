// Alert rules and the alert inbox over real HTTP, with the simulated clock started by setting
// and moved hour by hour through the clock test hook: validation, edge-triggered tasks with one
// notification each, no verdict on a zero divisor, restarts, and resolving tasks.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/app.hpp"
#include "core/iso_time.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "alert_server.hpp"
#include "server_fixture.hpp"
#include "sim/time.hpp"
#include "api/alert_evaluator.hpp"
#include "store/ads_metrics.hpp"
#include "store/database.hpp"

using namespace talvex;

namespace {

using alerts_test::AlertServer;
using alerts_test::temp_db;

// A fixed start instant makes the seeded data and the hourly passes repeat from run to run.
constexpr const char *kStart = "2026-03-04T18:05:00Z";

// Returns a valid rule that holds as soon as spend over the window is above 0.
Json rule_body(const std::string &account, Json overrides = Json::object()) {
  Json b{{"ruleName", "Spend watch"}, {"metric", "spend"}, {"operator", "gt"},
         {"threshold", 0},            {"windowHours", 168}, {"level", "critical"},
         {"enabled", true},           {"accountId", account}};
  // A key in overrides replaces the default of the same name, and a new key, such as channel, is
  // added.
  b.update(overrides);
  return b;
}

TEST(AlertsApi, ValidatesRulesAndCoercesDecimalText) {
  AlertServer s(":memory:", kStart);
  const std::string account = s.account();
  struct Case {
    const char *what;
    Json overrides;
    int status;
  };
  // Expected status per body: 201 for accepted, 400 for invalid fields, and 404 for an account
  // outside the enterprise.
  const std::vector<Case> cases = {
      {"decimal text", {{"threshold", "0.30"}, {"metric", "acos"}}, 201},
      {"zero", {{"threshold", 0}}, 201},
      {"negative", {{"threshold", -0.1}}, 400},
      {"negative text", {{"threshold", "-1"}}, 400},
      {"not a number", {{"threshold", "abc"}}, 400},
      {"nan text", {{"threshold", "nan"}}, 400},
      {"unknown metric", {{"metric", "profit"}}, 400},
      {"unknown operator", {{"operator", "ne"}}, 400},
      {"odd window", {{"windowHours", 100}}, 400},
      {"unknown level", {{"level", "high"}}, 400},
      {"other channel", {{"channel", "email"}}, 400},
      {"blank name", {{"ruleName", "  "}}, 400},
      {"long name", {{"ruleName", std::string(201, 'x')}}, 400},
      {"foreign account", {{"accountId", "999999"}}, 404},
  };
  for (const Case &c : cases) {
    auto r = s.call("POST", "/ads/alert-configs", rule_body(account, c.overrides));
    EXPECT_EQ(r.first, c.status) << c.what << ": " << r.second.dump();
  }
  auto rules = s.call("GET", "/ads/alert-configs?accountId=" + account).second;
  int mine = 0;
  for (const Json &r : rules)
    if (r["ruleName"] == "Spend watch") {
      ++mine;
      EXPECT_EQ(r["channel"], "in_app");
      if (r["metric"] == "acos")
        EXPECT_DOUBLE_EQ(r["threshold"].get<double>(), 0.3);
    }
  // Only the two 201 cases stored a rule; decimal text "0.30" comes back as the number 0.3 and the
  // channel defaults to in_app.
  EXPECT_EQ(mine, 2);
  // Readers list, only managers write.
  EXPECT_EQ(s.call("GET", "/ads/alert-configs?accountId=" + account, nullptr, s.viewer()).first,
            200);
  EXPECT_EQ(s.call("POST", "/ads/alert-configs", rule_body(account), s.viewer()).first, 403);
  // PATCH overlays the stored rule with what is sent; unknown fields are ignored.
  const Json first = rules.back();
  // Also sends id, accountId and an unknown field, to show that they do not disturb the overlay.
  auto edited = s.call("PATCH", "/ads/alert-configs/" + first["id"].get<std::string>(),
                       {{"windowHours", 336}, {"id", first["id"]}, {"accountId", account},
                        {"somethingElse", 1}});
  ASSERT_EQ(edited.first, 200) << edited.second.dump();
  EXPECT_EQ(edited.second["windowHours"], 336);
  // The name kept its stored value because the PATCH did not send one.
  EXPECT_EQ(edited.second["ruleName"], first["ruleName"]);
}

TEST(AlertsApi, RaisesOneTaskPerCrossingWithOneNotification) {
  // Uses a file database, because this test restarts the server on the same data.
  const std::string db = temp_db("crossing");
  AlertServer s(db, kStart);
  const std::string account = s.account();
  auto created = s.call("POST", "/ads/alert-configs", rule_body(account));
  ASSERT_EQ(created.first, 201) << created.second.dump();
  const Json rule = created.second;
  const std::string rule_path = "/ads/alert-configs/" + rule["id"].get<std::string>();

  // Four hourly passes: spend goes above the 0 threshold, and only the first pass that sees the
  // crossing opens a task.
  s.advance_hours(4);
  auto tasks = s.tasks_of_rule(account, rule);
  ASSERT_EQ(tasks.size(), 1u);
  const Json task = tasks[0];
  EXPECT_EQ(task["status"], "open");
  EXPECT_EQ(task["severity"], "critical");
  EXPECT_EQ(task["entityKind"], "account");
  EXPECT_EQ(task["entityId"], account);
  EXPECT_EQ(s.notifications_of(task), 1);

  // metricValue is the aggregate's spend over the 7 local days of its evaluation.
  const double value = task["metricValue"].get<double>();
  // Recomputes account spend over the 7 local days ending on the task's creation day, in the
  // account's zone. For example, if the local day is d, the range is d-6 through d.
  const double expected = s.app().services().db.read([&](store::Connection &c) {
    auto zone = c.scalar_text("SELECT timezone FROM ads_accounts WHERE id = ?", std::stoll(account));
    const std::int64_t at = *parse_iso_instant(task["createdAt"].get<std::string>());
    const std::int64_t today = sim::zone_or_utc(zone.value_or("UTC")).local(at).day;
    store::metrics::Query q;
    q.enterprise_id = *c.scalar_int("SELECT enterprise_id FROM ads_accounts WHERE id = ?",
                                    std::stoll(account));
    q.account_ids = {std::stoll(account)};
    q.from = sim::format_day(today - 6);
    q.to = sim::format_day(today);
    q.level = store::metrics::Level::Account;
    return store::metrics::to_json(store::metrics::sum(store::metrics::aggregate(c, q)))["spend"]
        .get<double>();
  });
  EXPECT_GT(value, 0);
  EXPECT_LE(value, expected); // later hours only add spend
  // A lower bound of half rules out a value taken from a much shorter window.
  EXPECT_GE(value, expected * 0.5);

  // A clean restart and a restart with the notified mark lost send nothing twice.
  s.app().services().db.write([&](store::Connection &c) {
    // Clearing the notified flag makes the restart look as if the send had never been marked.
    c.exec("UPDATE alert_tasks SET notified = 0 WHERE id = ?", std::stoll(task["id"].get<std::string>()));
  });
  s.restart();
  s.advance_hours(2);
  EXPECT_EQ(s.tasks_of_rule(account, rule).size(), 1u);
  // The same task and still one notification after the restart and two more passes.
  EXPECT_EQ(s.notifications_of(task), 1);
  // A notification a stop cut off before it was stored goes out at start-up.
  s.app().services().db.write([&](store::Connection &c) {
    // Removing the stored notification as well as the flag simulates a stop between creating the
    // task and storing its notification.
    c.exec("DELETE FROM notifications WHERE type = 'ads.alert' AND json_extract(data, '$.taskId') = ?",
           task["id"].get<std::string>());
    c.exec("UPDATE alert_tasks SET notified = 0 WHERE id = ?", std::stoll(task["id"].get<std::string>()));
  });
  s.restart();
  // Start-up alone, with no clock move, delivers the missing notification once.
  EXPECT_EQ(s.notifications_of(task), 1);

  // It stops holding, then holds again: a second task.
  ASSERT_EQ(s.call("PATCH", rule_path, {{"threshold", "99999999"}}).first, 200);
  s.advance_hours(2);
  EXPECT_EQ(s.tasks_of_rule(account, rule).size(), 1u);
  ASSERT_EQ(s.call("PATCH", rule_path, {{"threshold", 0}}).first, 200);
  // Back at 0 the condition holds again, which is a new crossing and so a second task.
  s.advance_hours(3);
  tasks = s.tasks_of_rule(account, rule);
  ASSERT_EQ(tasks.size(), 2u);
  // tasks[0] is the first task in inbox order.
  EXPECT_EQ(s.notifications_of(tasks[0]), 1);
}

// A figure without its divisor has no value, so no comparison can hold on it; counts are 0.
TEST(AlertsEvaluator, ZeroDivisorGivesNoVerdict) {
  // Counts are 0 and every other figure is left at its default, so the ratio metrics have no
  // divisor.
  store::metrics::Row none;
  none.sales = none.orders = 0;
  const Json empty = store::metrics::to_json(none);
  for (const char *metric : {"acos", "ctr", "cpc", "cvr", "roas"})
    EXPECT_FALSE(api::alerts::metric_value(metric, empty).has_value()) << metric;
  // Spend needs no divisor, so it reads 0 rather than having no value.
  EXPECT_EQ(api::alerts::metric_value("spend", empty), 0.0);

  store::metrics::Row some;
  some.impressions = 1000;
  some.clicks = 40;
  some.spend = 2000; // 20.00
  some.sales = 8000;
  some.orders = 4;
  const Json f = store::metrics::to_json(some);
  // CVR is orders over clicks: 4 / 40 = 0.1.
  EXPECT_DOUBLE_EQ(*api::alerts::metric_value("cvr", f), 0.1);
  // ACOS is spend over sales: 2000 / 8000 = 0.25.
  EXPECT_DOUBLE_EQ(*api::alerts::metric_value("acos", f), 0.25);
  // CPC is spend over clicks: 20.00 / 40 = 0.5, with spend held in hundredths.
  EXPECT_DOUBLE_EQ(*api::alerts::metric_value("cpc", f), 0.5);
  some.sales.reset(); // sales not known for the window: no sales, no ACOS
  EXPECT_FALSE(api::alerts::metric_value("acos", store::metrics::to_json(some)).has_value());

  struct Case {
    const char *op;
    double value, threshold;
    bool holds;
  };
  // 0.1 + 0.2 is not exactly 0.3 as a double, yet eq must hold; gt at equal values and lt at 0
  // versus 0 must not.
  for (const Case &c : std::vector<Case>{{"gt", 0.3, 0.3, false}, {"gte", 0.1 + 0.2, 0.3, true},
                                         {"eq", 0.1 + 0.2, 0.3, true}, {"lt", 0, 0, false},
                                         {"lte", 0, 0, true}})
    EXPECT_EQ(api::alerts::holds(c.op, c.value, c.threshold), c.holds) << c.op;
}

TEST(AlertsApi, ResolvingRecordsTheReasonAndTouchesNothingElse) {
  // Relies only on the tasks the demo seed puts in the inbox, so no clock moves are needed.
  AlertServer s(":memory:", kStart);
  const std::string account = s.account();
  auto inbox = s.call("GET", "/ads/alert-inbox?accountId=" + account);
  ASSERT_EQ(inbox.first, 200);
  // At least 30 seeded tasks, spread over four statuses and including some with no rule.
  ASSERT_GE(inbox.second.size(), 30u);
  std::set<std::string> statuses, severities, kinds;
  bool without_rule = false;
  for (const Json &t : inbox.second) {
    statuses.insert(t["status"].get<std::string>());
    severities.insert(t["severity"].get<std::string>());
    kinds.insert(t["entityKind"].get<std::string>());
    without_rule = without_rule || t["ruleId"].is_null();
  }
  EXPECT_EQ(statuses.size(), 4u);
  EXPECT_TRUE(severities.count("high"));
  // Account and campaign tasks of the demo, and those the reminder rules raised.
  EXPECT_TRUE(kinds.count("account") && kinds.count("campaign")) << kinds.size();
  EXPECT_TRUE(without_rule);
  // The inbox is ordered by createdAt, newest first.
  for (std::size_t i = 1; i < inbox.second.size(); ++i)
    EXPECT_GE(inbox.second[i - 1]["createdAt"], inbox.second[i]["createdAt"]);

  const std::string path = "/ads/alert-inbox/" + inbox.second[0]["id"].get<std::string>();
  const auto rules_before = s.call("GET", "/ads/alert-configs?accountId=" + account).second;
  struct Case {
    Json body;
    int status;
  };
  // Resolving and ignoring need a non-blank reason of at most 1000 characters, acknowledged is
  // rejected, and reopening needs no reason. The cases run in order on the same task.
  const std::vector<Case> cases = {
      {{{"status", "resolved"}}, 400},
      {{{"status", "ignored"}, {"reason", "   "}}, 400},
      {{{"status", "resolved"}, {"reason", std::string(1001, 'n')}}, 400},
      {{{"status", "acknowledged"}, {"reason", "x"}}, 400},
      {{{"status", "resolved"}, {"reason", "Budget raised by the shop"}}, 200},
      {{{"status", "open"}}, 200},
      {{{"status", "ignored"}, {"reason", std::string(1000, 'n')}}, 200},
  };
  for (const Case &c : cases)
    EXPECT_EQ(s.call("PATCH", path, c.body).first, c.status) << c.body.dump();
  // The viewer may read the inbox but may not change a task.
  EXPECT_EQ(s.call("PATCH", path, {{"status", "open"}}, s.viewer()).first, 403);

  auto after = s.call("GET", "/ads/alert-inbox?accountId=" + account).second;
  EXPECT_EQ(after[0]["status"], "ignored");
  // Changing a task's status must leave the rules unchanged.
  EXPECT_EQ(s.call("GET", "/ads/alert-configs?accountId=" + account).second, rules_before);
  auto log = s.call("GET", "/ads/audit-log?entityKind=alert_task&entityId=" +
                               inbox.second[0]["id"].get<std::string>());
  ASSERT_EQ(log.first, 200) << log.second.dump();
  // Accepts the log either as a bare array or wrapped under "data".
  const Json entries = log.second.is_array() ? log.second : log.second.value("data", Json::array());
  // Three entries, one for each accepted change: resolved, open and ignored.
  ASSERT_EQ(entries.size(), 3u) << log.second.dump();
}

} // namespace
