// Dayparting plans over real HTTP, with the simulated clock started by setting and moved by the
// clock test hook: validation and versions, once-per-slot execution across passes, re-enabling,
// restarts and a stop right after the platform call, outcomes, reconcile, and the days the clocks
// change in Los Angeles and London.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "app/app.hpp"
#include "core/iso_time.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "server_fixture.hpp"
#include "store/database.hpp"

using namespace talvex;

namespace {

// Both ids are the database integers written as decimal strings, the form the HTTP API takes them
// in.
struct Campaign {
  std::string id, account;
  std::string platform_id;
};

// Wraps one running `App` built from the test settings, a database path, the `demo` seed and a
// simulated clock that starts at the given ISO instant. Every request goes through `call` with the
// bearer token obtained at start.
class DaypartingServer {
public:
  DaypartingServer(const std::string &db_path, const std::string &clock_start) {
    settings_ = talvex::testing::test_settings();
    settings_.db_path = db_path;
    settings_.seed = "demo";
    settings_.clock_start_ms = parse_iso_instant(clock_start);
    start();
  }
  ~DaypartingServer() { stop(); }
  // Each start builds a new `App` from the same settings and logs in again, so a restart on a file
  // database finds the earlier state with a fresh token.
  void start() {
    app_ = std::make_unique<app::App>(settings_);
    app_->start();
    auto r = call("POST", "/auth/headless-login",
                  {{"companyName", "demo"}, {"username", "admin"},
                   {"password", talvex::testing::kPassword}, {"productId", "ads"}});
    token_ = r.second.at("access_token").get<std::string>();
  }
  // The null check lets `stop` run twice: once from `restart` or an explicit stop, and again from
  // the destructor.
  void stop() {
    if (app_)
      app_->stop();
    app_.reset();
  }
  void restart() {
    stop();
    start();
  }
  app::App &app() { return *app_; }

  // Returns the HTTP status and the parsed body. A transport failure gives status 0 and null. Any
  // method other than GET, PUT or PATCH is sent as POST. A null body is sent as an empty string,
  // and paths are prefixed with `/api/v1`.
  std::pair<int, Json> call(const std::string &method, const std::string &path,
                            const Json &body = nullptr) {
    httplib::Client c("127.0.0.1", app_->port());
    c.set_read_timeout(15, 0);
    httplib::Headers h;
    if (!token_.empty())
      h.emplace("Authorization", "Bearer " + token_);
    const std::string url = "/api/v1" + path;
    const std::string text = body.is_null() ? "" : body.dump();
    httplib::Result r = method == "GET"     ? c.Get(url.c_str(), h)
                        : method == "PUT"   ? c.Put(url.c_str(), h, text, "application/json")
                        : method == "PATCH" ? c.Patch(url.c_str(), h, text, "application/json")
                                            : c.Post(url.c_str(), h, text, "application/json");
    if (!r)
      return {0, nullptr};
    // The parse is asked not to throw, so an empty or non-JSON body does not abort the test.
    return {r->status, Json::parse(r->body, nullptr, false)};
  }

  // Moves the simulated clock through the test hook. Any status other than 200 fails the test.
  void set_clock(const std::string &iso) {
    auto r = call("PUT", "/test-hooks/clock", {{"now", iso}});
    ASSERT_EQ(r.first, 200) << r.second.dump();
  }

  // A campaign of the demo enterprise whose account is in `zone`.
  Campaign campaign(const std::string &zone, const std::string &status = "enabled", int nth = 0) {
    return app_->services().db.read([&](store::Connection &c) {
      // Campaigns that already have a plan are left out, so each call returns one no earlier plan
      // touches. `nth` skips that many matches in id order.
      auto s = c.query("SELECT c.id, c.account_id, c.platform_id FROM ads_campaigns c "
                       "JOIN ads_accounts a ON a.id = c.account_id "
                       "JOIN companies co ON co.id = c.enterprise_id "
                       "WHERE co.slug = 'demo' AND a.timezone = ? AND c.status = ? "
                       "AND a.is_active = 1 AND a.currency_code <> 'JPY' "
                       "AND NOT EXISTS (SELECT 1 FROM dayparting_plans p WHERE p.campaign_id = c.id) "
                       "ORDER BY c.id LIMIT 1 OFFSET ?",
                       zone, status, nth);
      // Throwing here, instead of returning an empty campaign, stops a test whose seed has no
      // matching campaign before it makes any HTTP call.
      if (!s.step())
        throw std::runtime_error("no campaign in " + zone);
      return Campaign{std::to_string(s.int64(0)), std::to_string(s.int64(1)), s.text(2)};
    });
  }
  // The server's and Amazon's copy of a campaign: {status, budget, amazonState, amazonBudget,
  // amazonVersion}.
  Json campaign_state(const Campaign &camp) {
    // The local campaign is joined to the stored platform copy through `platform_id`. That copy's
    // JSON `data` holds the platform state and budget, and its `version` changes only when the
    // copy is written.
    return app_->services().db.read([&](store::Connection &c) {
      auto s = c.query("SELECT c.status, c.budget_amount, p.data, p.version FROM ads_campaigns c "
                       "JOIN ads_platform_entities p ON p.kind = 'campaign' "
                       "AND p.platform_id = c.platform_id WHERE c.id = ?",
                       std::stoll(camp.id));
      s.step();
      Json amazon = Json::parse(s.text(2));
      return Json{{"status", s.text(0)},
                  {"budget", s.int64(1)},
                  {"amazonState", amazon["state"]},
                  {"amazonBudget", amazon["budgetAmount"]},
                  {"amazonVersion", s.int64(3)}};
    });
  }

  // Creation must answer 201; the returned body is the stored plan, including `id` and
  // `updatedAt`.
  Json create(const Campaign &camp, const Json &slots, const std::string &name = "Night plan") {
    auto r = call("POST", "/ads/dayparting-plans",
                  {{"planName", name}, {"campaignId", camp.id}, {"accountId", camp.account},
                   {"slots", slots}});
    EXPECT_EQ(r.first, 201) << r.second.dump();
    return r.second;
  }
  // Finds the plan by id in its account's list and returns null when it is absent.
  Json plan(const Json &p) {
    auto r = call("GET", "/ads/dayparting-plans?accountId=" + p["accountId"].get<std::string>());
    for (const Json &x : r.second)
      if (x["id"] == p["id"])
        return x;
    return nullptr;
  }
  // The plan is read again first because `updatedAt` acts as the version token. Sending a stale
  // one would get 409 instead of testing the state change. Only the status code is returned.
  int set_state(const Json &p, bool active) {
    const Json fresh = plan(p);
    return call("POST", "/ads/dayparting-plans/" + fresh["id"].get<std::string>() + "/state",
                {{"isActive", active}, {"confirmed", true},
                 {"expectedVersion", fresh["updatedAt"]}})
        .first;
  }
  // History entries of one plan, oldest first.
  std::vector<Json> history(const Json &p) {
    // The history endpoint lists a whole account, so entries are filtered by `planId`. Each match
    // is inserted at the front, which reverses the listing into oldest-first order.
    auto r = call("GET", "/ads/dayparting-plans/history?accountId=" +
                             p["accountId"].get<std::string>());
    std::vector<Json> out;
    for (const Json &e : r.second)
      if (e.value("planId", "") == p["id"])
        out.insert(out.begin(), e);
    return out;
  }
  // Waits for the scheduler to have caught up with the clock: the plan's history holds `n`
  // entries and no claim is pending.
  bool wait_history(const Json &p, std::size_t n) {
    // The deadline is 10 seconds of real time, polled every 20 ms. Simulated time does not advance
    // while waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      auto h = history(p);
      bool settled = h.size() == n;
      for (const Json &e : h)
        settled = settled && e["afterData"]["result"] != "pending";
      if (settled)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Lets every job that is due at the current simulated time run (passes are idempotent, so
  // waiting for the recurring one to finish proves that nothing more happens).
  void settle() {
    // The simulated instant is captured once. Passes due at or before it must finish, but a pass
    // scheduled for a later instant does not keep `settle` waiting.
    const std::int64_t now = app_->services().clock.now_ms();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const bool idle = app_->services().db.read([&](store::Connection &c) {
        return !c.scalar_int("SELECT 1 FROM ads_jobs WHERE kind = 'dayparting.pass' "
                             "AND (state = 'running' OR (state = 'pending' AND due_at <= ?))",
                             now)
                    .has_value();
      });
      if (idle)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The failure is non-fatal, so the test goes on and its own checks show what state was left.
    ADD_FAILURE() << "dayparting passes did not finish";
  }

private:
  Settings settings_;
  std::unique_ptr<app::App> app_;
  std::string token_;
};

// The amount is added only when positive, so `amount` 0 produces the same JSON as no amount. The
// "budget of zero" and "budget without amount" cases below therefore both send a budget slot
// without an amount.
Json slot(int day, int start, int end, const std::string &action, double amount = 0) {
  Json s{{"day", day}, {"start", start}, {"end", end}, {"action", action}};
  if (amount > 0)
    s["amount"] = amount;
  return s;
}

// The directory name includes the process id and test name, and any leftover from an earlier run
// is removed first, so a test never starts on an old database.
std::string temp_db(const std::string &name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("talvex-dayparting-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "server.db").string();
}

// Monday 2026-03-02 08:50 in Los Angeles (PST, UTC-8).
constexpr const char *kMondayMorning = "2026-03-02T16:50:00Z";

TEST(DaypartingApi, RefusesInvalidPlansAndStaleVersionsWithoutStoringAnything) {
  DaypartingServer s(":memory:", kMondayMorning);
  const Campaign camp = s.campaign("America/Los_Angeles");
  const Campaign other = s.campaign("Europe/London");
  const Campaign archived = s.campaign("America/Los_Angeles", "archived");
  // Day 1 is Monday: `kMondayMorning` falls on a Monday, and the clock-change cases use day 0 for
  // Sundays.
  const Json ok = Json::array({slot(1, 9, 12, "pause")});
  struct Case {
    const char *what;
    Json body;
  };
  const Json base{{"planName", "Plan"}, {"campaignId", camp.id}, {"accountId", camp.account}};
  // Starts from a valid body and replaces one key, so each refusal is caused by that single field.
  auto with = [&](const char *key, Json value) {
    Json b = base;
    b["slots"] = ok;
    b[key] = std::move(value);
    return b;
  };
  const std::vector<Case> cases = {
      {"overlap", with("slots", Json::array({slot(1, 11, 14, "pause"), slot(1, 9, 12, "resume")}))},
      {"end past midnight", with("slots", Json::array({slot(1, 22, 25, "pause")}))},
      {"end equals start", with("slots", Json::array({slot(1, 9, 9, "pause")}))},
      {"budget without amount", with("slots", Json::array({slot(1, 9, 10, "budget")}))},
      {"budget of zero", with("slots", Json::array({slot(1, 9, 10, "budget", 0)}))},
      {"day 7", with("slots", Json::array({slot(7, 9, 10, "pause")}))},
      {"unknown action", with("slots", Json::array({slot(1, 9, 10, "boost")}))},
      {"blank name", with("planName", "   ")},
      {"long name", with("planName", std::string(201, 'x'))},
      {"campaign of another account", with("campaignId", other.id)},
      {"archived campaign", with("campaignId", archived.id)},
  };
  // The seed may already hold plans for this account, so the count after the refusals is compared
  // with this starting count, not with zero.
  const std::size_t seeded = s.call("GET", "/ads/dayparting-plans?accountId=" + camp.account).second.size();
  for (const Case &c : cases) {
    auto r = s.call("POST", "/ads/dayparting-plans", c.body);
    EXPECT_EQ(r.first, 422) << c.what << ": " << r.second.dump();
  }
  auto list = s.call("GET", "/ads/dayparting-plans?accountId=" + camp.account);
  EXPECT_EQ(list.second.size(), seeded) << "a refused plan was stored";

  // Adjacent slots and a slot up to midnight are fine; the plan is saved disabled in the
  // marketplace's zone.
  Json p = s.create(camp, Json::array({slot(1, 9, 12, "pause"), slot(1, 12, 14, "resume"),
                                       slot(2, 22, 24, "budget", 12.5)}));
  EXPECT_FALSE(p["isActive"]);
  EXPECT_EQ(p["schedule"]["timezone"], "America/Los_Angeles");
  EXPECT_EQ(p["schedule"]["version"], 1);

  const std::string url = "/ads/dayparting-plans/" + p["id"].get<std::string>();
  Json edit = base;
  edit["slots"] = ok;
  // This timestamp is older than any `updatedAt` the plan can have, so both version-checked calls
  // must answer 409.
  edit["expectedVersion"] = "2020-01-01T00:00:00.000Z";
  EXPECT_EQ(s.call("PATCH", url, edit).first, 409);
  EXPECT_EQ(s.call("POST", url + "/state",
                   {{"isActive", true}, {"confirmed", true}, {"expectedVersion", "2020-01-01T00:00:00.000Z"}})
                .first,
            409);
  // Without `confirmed`, the state change is refused as invalid (422) rather than as a conflict.
  EXPECT_EQ(s.call("POST", url + "/state", {{"isActive", true}, {"expectedVersion", p["updatedAt"]}})
                .first,
            422);
  // The reconcile call also carries no `confirmed`, and it is refused with 422.
  EXPECT_EQ(s.call("POST", url + "/reconcile", {{"expectedVersion", p["updatedAt"]}}).first, 422);
  EXPECT_EQ(s.plan(p)["updatedAt"], p["updatedAt"]) << "a refused call changed the plan";
  EXPECT_EQ(s.plan(p)["schedule"]["slots"].size(), 3u);

  // Enabling needs slots, and one active plan per campaign.
  Json empty = s.create(camp, Json::array(), "Empty");
  EXPECT_EQ(s.set_state(empty, true), 409);
  ASSERT_EQ(s.set_state(p, true), 204);
  // While `p` is active on this campaign, a second plan for the same campaign cannot be enabled.
  Json second = s.create(camp, ok, "Second");
  EXPECT_EQ(s.set_state(second, true), 409);
  // Saving an active plan disables it.
  edit["expectedVersion"] = s.plan(p)["updatedAt"];
  auto saved = s.call("PATCH", url, edit);
  ASSERT_EQ(saved.first, 200) << saved.second.dump();
  EXPECT_FALSE(saved.second["isActive"]);
  EXPECT_EQ(s.set_state(second, true), 204);
}

TEST(DaypartingApi, RunsEachSlotOnceAcrossPassesReEnablingAndRestarts) {
  // A file database is used because the test restarts the server and needs the executions to
  // survive it.
  const std::string db = temp_db("once");
  DaypartingServer s(db, kMondayMorning);
  const Campaign camp = s.campaign("America/Los_Angeles");
  Json p = s.create(camp, Json::array({slot(1, 9, 11, "pause"), slot(1, 11, 12, "budget", 0.5),
                                       slot(1, 12, 13, "budget", 42)}));
  ASSERT_EQ(s.set_state(p, true), 204);
  // At 08:50 local time no slot has begun, so a pass must record nothing.
  s.settle();
  EXPECT_TRUE(s.history(p).empty()) << "ran before its slot";

  // 17:00:30 UTC minus 8 hours (PST) is 09:00:30 local, which falls inside the 09–11 pause slot.
  s.set_clock("2026-03-02T17:00:30Z"); // 09:00:30 local
  ASSERT_TRUE(s.wait_history(p, 1));
  auto h = s.history(p);
  EXPECT_EQ(h[0]["afterData"]["result"], "succeeded");
  // The `2026-03-02T17:0` prefix shows the timestamp comes from the simulated clock, not the wall
  // clock.
  EXPECT_EQ(h[0]["performedAt"].get<std::string>().rfind("2026-03-02T17:0", 0), 0u)
      << "performedAt is simulated time: " << h[0]["performedAt"];
  EXPECT_EQ(s.campaign_state(camp)["status"], "paused");
  EXPECT_EQ(s.campaign_state(camp)["amazonState"], "paused");
  EXPECT_EQ(s.plan(p)["schedule"]["lastExecution"]["status"], "succeeded");

  // Later passes in the same slot, re-enabling and a restart change nothing.
  s.set_clock("2026-03-02T18:00:00Z");
  s.settle();
  ASSERT_EQ(s.set_state(p, false), 204);
  ASSERT_EQ(s.set_state(p, true), 204);
  s.settle();
  // After the restart, the server reloads from the file database. The single history entry shows
  // the occurrence was remembered across the restart.
  s.restart();
  s.settle();
  EXPECT_EQ(s.history(p).size(), 1u);

  // A budget under the marketplace minimum is refused by Amazon, with its reason.
  s.set_clock("2026-03-02T19:00:10Z");
  ASSERT_TRUE(s.wait_history(p, 2));
  h = s.history(p);
  EXPECT_EQ(h[1]["afterData"]["result"], "failed");
  EXPECT_NE(h[1]["afterData"]["message"].get<std::string>().find("minimum"), std::string::npos);

  // 20:00:10 UTC is 12:00:10 local, in the budget 42 slot. Budgets are stored in hundredths, so 42
  // shows up as 4200 on both copies.
  s.set_clock("2026-03-02T20:00:10Z");
  ASSERT_TRUE(s.wait_history(p, 3));
  EXPECT_EQ(s.campaign_state(camp)["budget"], 4200);
  EXPECT_EQ(s.campaign_state(camp)["amazonBudget"], 4200);
  // The audit log names the dayparting source.
  auto audit = s.call("GET", "/ads/audit-log?entityKind=campaign&entityId=" + camp.id);
  ASSERT_GE(audit.second.size(), 2u);
  EXPECT_EQ(audit.second[0]["source"], "dayparting");
}

// A file database keeps the pending claim across the restart that turns it into an unknown
// outcome.
TEST(DaypartingApi, StopAfterTheClaimTurnsUnknownAndReconcileOnlyReadsAmazon) {
  const std::string db = temp_db("crash");
  DaypartingServer s(db, kMondayMorning);
  const Campaign camp = s.campaign("America/Los_Angeles");
  Json p = s.create(camp, Json::array({slot(1, 9, 10, "budget", 77)}));
  ASSERT_EQ(s.set_state(p, true), 204);
  ASSERT_EQ(s.call("PUT", "/test-hooks/faults", {{"flags", {{"crashAfterPlatformCall", true}}}}).first,
            200);
  s.set_clock("2026-03-02T17:00:05Z");
  // The pass stops right after Amazon answered: the claim stays pending.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop waits until the claim is written before `settle`. Otherwise `settle` could see the
  // pass idle before it started.
  while (s.history(p).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  s.settle();
  ASSERT_EQ(s.history(p).size(), 1u);
  EXPECT_EQ(s.history(p)[0]["afterData"]["result"], "pending");

  s.restart(); // faults reset with the process
  s.settle();
  Json after = s.plan(p);
  // On restart, the leftover pending claim becomes `unknown` and the plan is disabled. It is not
  // retried, so it cannot run a second time.
  EXPECT_EQ(after["schedule"]["lastExecution"]["status"], "unknown");
  EXPECT_FALSE(after["isActive"]);
  EXPECT_EQ(s.history(p).size(), 1u) << "an uncertain occurrence must never run again";
  auto notes = s.call("GET", "/notifications?limit=50");
  bool told = false;
  for (const Json &n : notes.second["data"])
    told = told || n.value("type", "") == "ads.dayparting";
  EXPECT_TRUE(told) << "the plan's author was not told";

  // Blocked until reconciled.
  EXPECT_EQ(s.set_state(p, true), 409);
  // Even a valid edit with the current version answers 409 while the outcome is unknown.
  Json edit{{"planName", "x"}, {"campaignId", camp.id}, {"accountId", camp.account},
            {"slots", Json::array()}, {"expectedVersion", after["updatedAt"]}};
  EXPECT_EQ(s.call("PATCH", "/ads/dayparting-plans/" + p["id"].get<std::string>(), edit).first, 409);

  // Amazon holds the change; the server's copy learns it from Amazon, Amazon is left alone.
  const Json before = s.campaign_state(camp);
  // 7700 is 77 in hundredths, so the platform holds the change even though the server never
  // learned its result.
  EXPECT_EQ(before["amazonBudget"], 7700);
  auto r = s.call("POST", "/ads/dayparting-plans/" + p["id"].get<std::string>() + "/reconcile",
                  {{"confirmed", true}, {"expectedVersion", after["updatedAt"]}});
  ASSERT_EQ(r.first, 200) << r.second.dump();
  EXPECT_EQ(r.second["schedule"]["lastExecution"]["status"], "reconciled_match");
  EXPECT_FALSE(r.second["isActive"]);
  const Json now = s.campaign_state(camp);
  EXPECT_EQ(now["budget"], 7700);
  // An unchanged platform version shows that reconcile only copied the platform value into the
  // server's copy.
  EXPECT_EQ(now["amazonVersion"], before["amazonVersion"]) << "reconcile wrote to Amazon";
  // Once reconciled, the plan can be enabled again.
  EXPECT_EQ(s.set_state(p, true), 204);
}

TEST(DaypartingApi, UnknownAnswerDisablesThePlanAndReconcileReportsADifference) {
  DaypartingServer s(":memory:", kMondayMorning);
  const Campaign camp = s.campaign("America/Los_Angeles");
  Json p = s.create(camp, Json::array({slot(1, 9, 10, "pause")}));
  ASSERT_EQ(s.set_state(p, true), 204);
  // The forced fault makes `campaign.update` answer `unknown` without applying, so the platform
  // campaign stays enabled. Reconcile then finds it differs from the intended pause.
  ASSERT_EQ(s.call("PUT", "/test-hooks/faults",
                   {{"forced", Json::array({{{"operation", "campaign.update"},
                                             {"outcome", "unknown"},
                                             {"applied", false}}})}})
                .first,
            200);
  s.set_clock("2026-03-02T17:00:05Z");
  ASSERT_TRUE(s.wait_history(p, 1));
  Json after = s.plan(p);
  EXPECT_EQ(after["schedule"]["lastExecution"]["status"], "unknown");
  EXPECT_FALSE(after["isActive"]);
  EXPECT_EQ(s.campaign_state(camp)["status"], "enabled");
  auto r = s.call("POST", "/ads/dayparting-plans/" + p["id"].get<std::string>() + "/reconcile",
                  {{"confirmed", true}, {"expectedVersion", after["updatedAt"]}});
  ASSERT_EQ(r.first, 200) << r.second.dump();
  EXPECT_EQ(r.second["schedule"]["lastExecution"]["status"], "reconciled_different");
  EXPECT_EQ(s.campaign_state(camp)["status"], "enabled");
}

// Zone, the slot over the hour the clocks skip or repeat, and the instants to look at.
struct ClockChange {
  const char *zone;
  // Day 0 is Sunday: 2026-03-08, 2026-03-29, 2026-10-25 and 2026-11-01 are all Sundays.
  int day;
  int start, end;
  std::vector<const char *> passes; // UTC instants, in order
  const char *expected;             // result of the single history entry
};

TEST(DaypartingApi, ClockChangesRunARepeatedHourOnceAndSkipAMissingOne) {
  // Los Angeles spring: 09:55Z is 01:55 PST, then 10:00:10Z is already 03:00:10 PDT. Los Angeles
  // fall: 08:10Z is 01:10 PDT and 09:10Z is 01:10 PST. London spring: 00:55Z is 00:55 GMT and
  // 01:00:10Z is 02:00:10 BST. London fall: 00:10Z is 01:10 BST and 01:10Z is 01:10 GMT.
  const std::vector<ClockChange> cases = {
      // Spring forward: 02:00-03:00 does not exist on 2026-03-08 in Los Angeles.
      {"America/Los_Angeles", 0, 2, 3, {"2026-03-08T09:55:00Z", "2026-03-08T10:00:10Z", "2026-03-08T11:00:10Z"}, "skipped"},
      // Fall back: 01:00-02:00 happens twice on 2026-11-01 (PDT, then PST).
      {"America/Los_Angeles", 0, 1, 2, {"2026-11-01T08:10:00Z", "2026-11-01T09:10:00Z", "2026-11-01T10:10:00Z"}, "succeeded"},
      // London: 01:00-02:00 is skipped on 2026-03-29 and repeated on 2026-10-25.
      {"Europe/London", 0, 1, 2, {"2026-03-29T00:55:00Z", "2026-03-29T01:00:10Z", "2026-03-29T02:00:10Z"}, "skipped"},
      {"Europe/London", 0, 1, 2, {"2026-10-25T00:10:00Z", "2026-10-25T01:10:00Z", "2026-10-25T02:10:00Z"}, "succeeded"},
  };
  for (const ClockChange &c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.passes[0]);
    // Each case gets its own in-memory server with the clock starting at the case's first instant,
    // so no history carries over between cases.
    DaypartingServer s(":memory:", c.passes[0]);
    const Campaign camp = s.campaign(c.zone);
    Json p = s.create(camp, Json::array({slot(c.day, c.start, c.end, "pause")}));
    ASSERT_EQ(s.set_state(p, true), 204);
    s.settle(); // the server started at the first instant
    for (std::size_t i = 1; i < c.passes.size(); ++i) {
      s.set_clock(c.passes[i]);
      s.settle();
    }
    auto h = s.history(p);
    // Exactly one entry is expected either way. A repeated hour must not run twice, and a skipped
    // hour must still record that it was skipped.
    ASSERT_EQ(h.size(), 1u) << Json(h).dump();
    EXPECT_EQ(h[0]["afterData"]["result"], c.expected);
    if (std::string(c.expected) == "skipped")
      EXPECT_NE(h[0]["afterData"]["message"].get<std::string>().find("does not exist"),
                std::string::npos);
  }
}

} // namespace
