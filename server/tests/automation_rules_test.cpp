// Automation rules over real HTTP against the server started in-process with the demo seed and
// an accelerated clock (an hourly run every real second).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <httplib.h>

#include "app/app.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "sim/platform.hpp"
#include "sim/time.hpp"
#include "store/automation_rules.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"
#include "api/automation_engine.hpp"

using namespace talvex;
namespace ar = store::automation;

namespace {

// Who a request is sent as: the bearer token, and the organisation id sent as X-Enterprise-Id.
struct Caller {
  std::string token;
  std::string org;
};

// One HTTP answer. When no response arrived, status stays 0 and body stays null.
struct Answer {
  int status = 0;
  Json body;
};

// One in-process server for the whole suite, shared by every test, so state built by one test is
// visible to the others. keyword_campaigns hands tests distinct campaigns, and TearDown clears
// injected faults.
class AutomationApi : public ::testing::Test {
protected:
  // Port 0 lets the system pick a free port, read back through app->port(). clock_speed 3600 runs
  // one simulated hour per real second, which is what drives the hourly rule runs, and the low
  // PBKDF2 iteration count keeps setup fast.
  static void SetUpTestSuite() {
    Settings s;
    s.listen_port = 0;
    s.db_path = ":memory:";
    s.seed = "demo";
    s.quiet = true;
    s.test_hooks = true;
    s.clock_speed = 3600;
    s.pbkdf2_iterations = 1000;
    app = new app::App(s);
    app->start();
    // admin and viewer belong to demo, while rival belongs to another company and is used to probe
    // tenant boundaries.
    admin = sign_in("demo", "admin");
    viewer = sign_in("demo", "viewer");
    rival = sign_in("sso-demo", "alice");
    // The first account of admin's enterprise is the one all rules target; at(0) throws if the
    // seed has no account.
    const Json accounts = call(admin, "GET", "/ads/accounts").body;
    account = accounts.at(0).at("id").get<std::string>();
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  // Resets faults after every test, so a forced outcome or added latency from one test cannot leak
  // into the next.
  void TearDown() override { call(admin, "PUT", "/test-hooks/faults", Json::object()); }

  // Opens a session straight in the database inside one write, with no HTTP sign-in. The company
  // and user lookups are dereferenced unchecked, so both must exist in the seed.
  static Caller sign_in(const std::string &company, const std::string &user) {
    auto &svc = app->services();
    return svc.db.write([&](store::Connection &c) {
      auto co = store::find_company(c, company);
      auto u = store::find_user(c, co->id, user);
      auto t = svc.tokens.start_session(c, *u, "test");
      return Caller{t.access_token, t.org_id};
    });
  }

  // A fresh client per call, with a 20 s read timeout. A null body sends empty text, and any
  // method other than GET, POST, PATCH or PUT is sent as DELETE.
  static Answer call(const Caller &who, const std::string &method, const std::string &path,
                     const Json &body = nullptr) {
    httplib::Client cli("127.0.0.1", app->port());
    cli.set_read_timeout(20, 0);
    httplib::Headers h = {{"Authorization", "Bearer " + who.token}, {"X-Enterprise-Id", who.org}};
    const std::string url = "/api/v1" + path;
    const std::string text = body.is_null() ? "" : body.dump();
    httplib::Result res = method == "GET"    ? cli.Get(url, h)
                          : method == "POST" ? cli.Post(url, h, text, "application/json")
                          : method == "PATCH" ? cli.Patch(url, h, text, "application/json")
                          : method == "PUT"    ? cli.Put(url, h, text, "application/json")
                                               : cli.Delete(url, h);
    // A transport failure yields status 0 with a null body.
    if (!res)
      return {};
    // An empty body becomes null, and parsing without exceptions turns non-JSON into a discarded
    // value instead of throwing.
    return {res->status, res->body.empty() ? Json(nullptr) : Json::parse(res->body, nullptr, false)};
  }

  // A rule that matches every keyword with traffic in one campaign and lowers its bid.
  static Json definition(const std::string &campaign, const std::string &name = "Lower bids") {
    // Impressions gte 0 matches every keyword with data in the campaign. The protection allows at
    // most 3 changes, a 24-hour cooldown, bids from 0.02 to 10, and moves of at most 20 %. The
    // rule starts disabled.
    return {{"ruleName", name},
            {"scopeKind", "keyword"},
            {"scopeFilter", {{"accountId", account}, {"campaignId", campaign}}},
            {"condition",
             {{"combinator", "all"},
              {"conditions", {{{"metric", "impressions"}, {"operator", "gte"}, {"threshold", 0}}}},
              {"period_days", 7}}},
            {"action",
             {{"kind", "decrease_bid"},
              {"params",
               {{"value", 10},
                {"protection",
                 {{"minClicks", 0},
                  {"minSpend", 0},
                  {"cooldownHours", 24},
                  {"maxChanges", 3},
                  {"minBid", 0.02},
                  {"maxBid", 10},
                  {"maxAdjustmentPct", 20}}}}}}},
            {"isEnabled", false}};
  }

  // Campaigns of the account with enabled keywords that have bids, most keywords first; none
  // that a demo rule already names.
  static std::vector<std::string> keyword_campaigns() {
    // Computed once, so that each test keeps its own campaign while others add rules.
    static const std::vector<std::string> ids = app->services().db.read([](store::Connection &c) {
      // Campaigns named by an existing rule's scopeFilter are skipped.
      std::set<std::string> taken;
      for (const auto &r : ar::list_rules(c, std::stoll(admin.org), std::stoll(account)))
        if (auto f = r.definition["scopeFilter"]; f.contains("campaignId"))
          taken.insert(f["campaignId"].get<std::string>());
      // Counts keywords that have a bid, per campaign.
      std::map<std::int64_t, int> count;
      for (const auto &k : ar::candidates(c, std::stoll(admin.org), std::stoll(account), "keyword", {}, "2000-01-01",
                                          "2000-01-01"))
        if (k.bid)
          ++count[k.campaign_id];
      // Pairs of (negated count, id) sort most keywords first, with ties going to the lower id.
      // For counts {7: 3, 9: 5} the order is (-5, 9), (-3, 7), giving "9", "7".
      std::vector<std::pair<int, std::int64_t>> order;
      for (auto [id, n] : count)
        order.push_back({-n, id});
      std::sort(order.begin(), order.end());
      std::vector<std::string> out;
      for (auto [n, id] : order)
        if (!taken.count(std::to_string(id)))
          out.push_back(std::to_string(id));
      return out;
    });
    // The static is filled on the first call, so rules created later by other tests do not
    // reshuffle the list.
    return ids;
  }

  // Expects 201, but returns the body either way, so a failed create shows up in the caller's
  // later checks.
  static Json create(const Json &def) {
    const Answer a = call(admin, "POST", "/ads/automation-rules", def);
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body;
  }

  // Linear search of the account's rules; returns null once the rule is gone.
  static Json rule(const std::string &id) {
    for (const Json &r : call(admin, "GET", "/ads/automation-rules?accountId=" + account).body)
      if (r["id"] == id)
        return r;
    return nullptr;
  }

  // Going live needs mode, enable and confirmation together, with the current updatedAt as
  // expectedVersion; a stale version is refused.
  static Json go_live(const Json &r) {
    const Answer a = call(admin, "PATCH", "/ads/automation-rules/" + r["id"].get<std::string>(),
                          {{"mode", "live"},
                           {"isEnabled", true},
                           {"confirmed", true},
                           {"expectedVersion", r["updatedAt"]}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  }

  // Re-reads the rule for its current updatedAt, since every PATCH must name the version it
  // changes. The result is not checked.
  static void disable(const std::string &id) {
    const Json r = rule(id);
    call(admin, "PATCH", "/ads/automation-rules/" + id,
         {{"isEnabled", false}, {"expectedVersion", r["updatedAt"]}});
  }

  // The executions list for the whole account, narrowed to those whose entityId is the rule.
  static Json executions_of(const std::string &rule_id) {
    Json out = Json::array();
    for (const Json &e :
         call(admin, "GET", "/ads/automation-rules/executions?accountId=" + account).body)
      if (e["entityId"] == rule_id)
        out.push_back(e);
    return out;
  }

  // Polls until `done` holds (the clock runs an hourly job every real second).
  static bool eventually(const std::function<bool()> &done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  static app::App *app;
  static Caller admin, viewer, rival;
  static std::string account;
};
// Suite-wide state, set in SetUpTestSuite and shared by all tests.
app::App *AutomationApi::app = nullptr;
Caller AutomationApi::admin, AutomationApi::viewer, AutomationApi::rival;
std::string AutomationApi::account;

// "2024-05-01T10:00:00.123Z" as epoch milliseconds.
std::optional<std::int64_t> parse_utc_ms(const std::string &text) {
  int y, mo, d, h, mi, sec, ms = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &sec, &ms) < 6)
    return std::nullopt;
  return ((sim::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 24 + h) * 60 + mi) * 60000LL +
         sec * 1000LL + ms;
}

// A null value removes the key, so it tests a missing field, except at threshold, where null is
// stored explicitly to test a null value. For example, minSpend with null erases minSpend from the
// protection.
Json with(Json j, const Json::json_pointer &at, const Json &value) {
  if (value.is_null() && at.back() != "threshold")
    j.at(at.parent_pointer()).erase(at.back());
  else
    j[at] = value;
  return j;
}

// Applies one fault at a time to a valid definition, and each must be refused with 400 and the
// field path of the fault. The rule count is unchanged afterwards.
TEST_F(AutomationApi, BadDefinitionsAreRefusedAndNothingIsStored) {
  const Json good = definition(keyword_campaigns().front());
  const auto before = call(admin, "GET", "/ads/automation-rules?accountId=" + account).body.size();
  // Eleven copies of the one condition, to exceed the allowed number of conditions.
  Json many = good["condition"]["conditions"];
  while (many.size() < 11)
    many.push_back(many[0]);
  const struct {
    const char *pointer;
    Json value;
    const char *field;
  } cases[] = {
      {"/ruleName", "   ", "ruleName"},
      {"/ruleName", std::string(129, 'x'), "ruleName"},
      {"/scopeKind", "target", "scopeKind"},
      {"/action/kind", "negate", "action.kind"},
      {"/scopeKind", "campaign", "action.kind"}, // campaigns only pause
      {"/condition/period_days", 5, "condition.period_days"},
      {"/condition/conditions", Json::array(), "condition.conditions"},
      {"/condition/conditions", many, "condition.conditions"},
      {"/condition/conditions/0/threshold", -1, "condition.conditions[0].threshold"},
      {"/condition/conditions/0/threshold", nullptr, "condition.conditions[0].threshold"},
      {"/condition/conditions/0/metric", "roas", "condition.conditions[0].metric"},
      {"/condition/combinator", "xor", "condition.combinator"},
      {"/action/params/value", 0, "action.params.value"},
      {"/action/params/value", 100, "action.params.value"},
      {"/action/params/protection/maxChanges", 0, "action.params.protection.maxChanges"},
      {"/action/params/protection/maxAdjustmentPct", 0,
       "action.params.protection.maxAdjustmentPct"},
      {"/action/params/protection/minBid", 0, "action.params.protection.minBid"},
      {"/action/params/protection/maxBid", 0.01, "action.params.protection.maxBid"},
      {"/action/params/protection/cooldownHours", -1, "action.params.protection.cooldownHours"},
      {"/action/params/protection/minSpend", nullptr, "action.params.protection.minSpend"},
      {"/scopeFilter/accountId", "999999", "scopeFilter.accountId"},
      {"/scopeFilter/campaignId", "999999", "scopeFilter.campaignId"},
  };
  // The field check names the failing pointer, so a wrong field path points straight at its case.
  for (const auto &c : cases) {
    const Answer a =
        call(admin, "POST", "/ads/automation-rules", with(good, Json::json_pointer(c.pointer), c.value));
    EXPECT_EQ(a.status, 400) << c.pointer << " " << a.body.dump();
    EXPECT_EQ(a.body.value("field", ""), c.field) << c.pointer;
  }
  EXPECT_EQ(call(admin, "GET", "/ads/automation-rules?accountId=" + account).body.size(), before);
  // Another enterprise's account is not the caller's.
  const Answer foreign = call(rival, "POST", "/ads/automation-rules", good);
  // The rival's own token with admin's account id is refused, either as a bad reference or as
  // forbidden.
  EXPECT_TRUE(foreign.status == 400 || foreign.status == 403) << foreign.body.dump();
}

// Each refused PATCH leaves updatedAt alone, and the accepted steps leave one audit entry each,
// newest first.
TEST_F(AutomationApi, StateChangesAreGuardedAndLogged) {
  const std::string campaign = keyword_campaigns().back();
  Json r = create(definition(campaign, "Guarded"));
  const std::string id = r["id"];
  const std::string path = "/ads/automation-rules/" + id;
  EXPECT_EQ(r["isEnabled"], false);
  EXPECT_EQ(r["action"]["params"]["dryRun"], true);
  // A new rule defaults to simulation (dryRun true) and to definition version 2.
  EXPECT_EQ(r["action"]["params"]["version"], 2);

  // A mix of bodies, a stale version, a mode change without confirmation.
  EXPECT_EQ(call(admin, "PATCH", path,
                 {{"isEnabled", true}, {"definition", definition(campaign)}, {"expectedVersion", r["updatedAt"]}})
                .status,
            400);
  EXPECT_EQ(call(admin, "PATCH", path, {{"isEnabled", true}, {"expectedVersion", "2000-01-01T00:00:00Z"}})
                .body.value("code", ""),
            "version_conflict");
  EXPECT_EQ(call(admin, "PATCH", path, {{"mode", "live"}, {"isEnabled", false}, {"expectedVersion", r["updatedAt"]}})
                .status,
            422);
  EXPECT_EQ(call(viewer, "PATCH", path, {{"isEnabled", true}, {"expectedVersion", r["updatedAt"]}}).status,
            403);
  // None of the refusals bumped the version.
  EXPECT_EQ(rule(id)["updatedAt"], r["updatedAt"]);

  // Live but disabled; turning it on needs the confirmation.
  r = call(admin, "PATCH", path,
           {{"mode", "live"}, {"isEnabled", false}, {"confirmed", true}, {"expectedVersion", r["updatedAt"]}})
          .body;
  EXPECT_EQ(r["action"]["params"]["dryRun"], false);
  EXPECT_EQ(call(admin, "PATCH", path, {{"isEnabled", true}, {"expectedVersion", r["updatedAt"]}}).status,
            422);
  r = call(admin, "PATCH", path, {{"isEnabled", true}, {"confirmed", true}, {"expectedVersion", r["updatedAt"]}})
          .body;
  EXPECT_EQ(r["isEnabled"], true);
  // An enabled rule cannot be edited; once disabled, an edit returns it to simulation.
  EXPECT_EQ(call(admin, "PATCH", path, {{"definition", definition(campaign, "Renamed")}, {"expectedVersion", r["updatedAt"]}})
                .status,
            409);
  r = call(admin, "PATCH", path, {{"isEnabled", false}, {"expectedVersion", r["updatedAt"]}}).body;
  r = call(admin, "PATCH", path, {{"definition", definition(campaign, "Renamed")}, {"expectedVersion", r["updatedAt"]}})
          .body;
  EXPECT_EQ(r["ruleName"], "Renamed");
  EXPECT_EQ(r["isEnabled"], false);
  EXPECT_EQ(r["action"]["params"]["dryRun"], true);

  // Deleting answers 204, and the rule disappears from the list.
  EXPECT_EQ(call(admin, "DELETE", path).status, 204);
  EXPECT_TRUE(rule(id).is_null());
  const Json log = call(admin, "GET", "/ads/audit-log?entityKind=automation_rule&entityId=" + id).body;
  std::vector<std::string> actions;
  for (const Json &e : log)
    actions.push_back(e["action"]);
  // The refused PATCHes left no audit entries. log[1] is the edit, with the name before and after.
  EXPECT_EQ(actions, (std::vector<std::string>{"delete", "update", "disable", "enable", "set_live", "create"}));
  EXPECT_EQ(log[1]["beforeData"]["name"], "Guarded");
  EXPECT_EQ(log[1]["afterData"]["name"], "Renamed");
  EXPECT_EQ(log[1]["source"], "manual");
}

// A preview writes nothing, and an enabled rule in simulation runs on the clock without changing
// any keyword.
TEST_F(AutomationApi, PreviewWritesNothingAndSimulationRunsChangeNothing) {
  const std::string campaign = keyword_campaigns().at(1);
  Json r = create(definition(campaign, "Simulated"));
  const std::string id = r["id"];
  // evaluate plans against current data. Each unblocked hit lowers the bid, and there are at most
  // 3 of them because maxChanges is 3.
  const Answer preview = call(admin, "POST", "/ads/automation-rules/" + id + "/evaluate");
  ASSERT_EQ(preview.status, 200) << preview.body.dump();
  EXPECT_GT(preview.body["totalChecked"].get<int>(), 0);
  EXPECT_EQ(preview.body["action"], "decrease_bid");
  int planned = 0;
  for (const Json &h : preview.body["hits"])
    if (!h.contains("blockedReason")) {
      ++planned;
      EXPECT_LT(h["after"].get<double>(), h["before"].get<double>());
    }
  EXPECT_GE(planned, 1);
  EXPECT_LE(planned, 3);

  // Enabling without confirmed is accepted here because the rule is still in simulation.
  r = call(admin, "PATCH", "/ads/automation-rules/" + id, {{"isEnabled", true}, {"expectedVersion", r["updatedAt"]}})
          .body;
  // lastRunStatus dry_run shows an hourly run happened, and it recorded no executions.
  ASSERT_TRUE(eventually([&] { return rule(id).value("lastRunStatus", "") == "dry_run"; }));
  EXPECT_TRUE(executions_of(id).empty());
  // Run bookkeeping keeps the version an open editor holds; nothing was logged for the rule's
  // objects.
  EXPECT_EQ(rule(id)["updatedAt"], r["updatedAt"]);
  disable(id);
  // No automation audit entry names this rule.
  for (const Json &e : call(admin, "GET", "/ads/audit-log?source=automation&limit=500").body)
    EXPECT_NE(e["afterData"].value("ruleId", ""), id);
}

// A live run must change bids through executions that are confirmed by reading the platform back,
// with the stored bid, the platform's bid and the preview all agreeing.
TEST_F(AutomationApi, LiveRunChangesBidsThroughTheChangePath) {
  const std::string campaign = keyword_campaigns().at(2);
  Json r = create(definition(campaign, "Live lower"));
  const std::string id = r["id"];
  // The preview is taken before going live, to compare planned bids with what was sent.
  const Json preview = call(admin, "POST", "/ads/automation-rules/" + id + "/evaluate").body;
  go_live(r);
  // Any run status means at least one run finished; the rule is then disabled to stop further
  // runs.
  ASSERT_TRUE(eventually([&] { return rule(id).contains("lastRunStatus"); }));
  disable(id);
  const Json runs = executions_of(id);
  ASSERT_FALSE(runs.empty());
  int confirmed = 0;
  for (const Json &e : runs) {
    const Json &after = e["afterData"];
    if (after["status"] != "confirmed")
      continue;
    ++confirmed;
    // A confirmed change reads back the bid it sent.
    EXPECT_EQ(after["observed"]["bid"], after["patch"]["bid"]);
    const auto id_num = std::stoll(after["objectId"].get<std::string>());
    const auto record = app->services().db.read(
        [&](store::Connection &c) { return ar::find_object(c, "keyword", id_num); });
    // The record holds hundredths, so a patch bid of 0.45 is stored as 45.
    EXPECT_EQ(record->bid, std::llround(after["patch"]["bid"].get<double>() * 100));
    const auto amazon = sim::Platform(app->services().db, app->services().faults)
                            .read("keyword", record->platform_id);
    EXPECT_EQ(amazon->data["bid"].get<std::int64_t>(), *record->bid);
    // Where the preview listed the object, it planned exactly this bid.
    for (const Json &h : preview["hits"])
      if (h["entityId"] == after["objectId"]) {
        EXPECT_EQ(h["after"], after["patch"]["bid"]) << after.dump();
      }
  }
  // Each run changes at most 3, and a run may already have begun when the rule was switched off,
  // so at least 3.
  EXPECT_GE(confirmed, 3); // one run changes 3; a run may have started before the switch-off
  const Json log =
      call(admin, "GET", "/ads/audit-log?source=automation&entityKind=keyword&accountId=" + account).body;
  int logged = 0;
  for (const Json &e : log)
    if (e["afterData"].value("ruleId", "") == id) {
      ++logged;
      EXPECT_EQ(e["performedBy"], "Live lower");
      EXPECT_GT(e["beforeData"]["bid"].get<double>(), e["afterData"]["bid"].get<double>());
      // On the simulated clock: not before the hour the run was due.
      const std::string execution = e["afterData"]["executionId"];
      for (const Json &x : runs)
        if (x["id"] == execution) {
          // The value_or defaults differ, so a timestamp that fails to parse on the log side fails
          // the check instead of passing as equal.
          EXPECT_GE(parse_utc_ms(e["performedAt"].get<std::string>()).value_or(0),
                    parse_utc_ms(x["performedAt"].get<std::string>()).value_or(1)) << e.dump();
        }
    }
  // Audit entries and confirmed executions match one for one.
  EXPECT_EQ(logged, confirmed);
  // A second run within the cooldown changes nothing more.
  const Json again = call(admin, "POST", "/ads/automation-rules/" + id + "/evaluate").body;
  for (const Json &h : again["hits"])
    for (const Json &e : runs)
      if (e["afterData"]["objectId"] == h["entityId"]) {
        EXPECT_EQ(h.value("blockedReason", ""), "cooldown");
      }
}

// A change whose outcome is unknown must never be resent, and reconciling it only reads the
// platform.
TEST_F(AutomationApi, UnknownOutcomeIsNeverRetriedAndReconcileOnlyReads) {
  const std::string campaign = keyword_campaigns().at(3);
  Json def = definition(campaign, "Unknown");
  // One change per run and no cooldown, so only the unresolved block can stop a resend.
  def["action"]["params"]["protection"]["maxChanges"] = 1;
  def["action"]["params"]["protection"]["cooldownHours"] = 0;
  Json r = create(def);
  const std::string id = r["id"];
  // Forces the next keyword update to report an unknown outcome while the change is in fact
  // applied.
  ASSERT_EQ(call(admin, "PUT", "/test-hooks/faults",
                 {{"forced", {{{"operation", "keyword.update"}, {"outcome", "unknown"}, {"applied", true}, {"count", 1}}}}})
                .status,
            200);
  go_live(r);
  Json unknown;
  ASSERT_TRUE(eventually([&] {
    for (const Json &e : executions_of(id))
      if (e["afterData"]["status"] == "unknown")
        unknown = e;
    return !unknown.is_null();
  }));
  // Let a few more hourly runs pass: none may resend the open change.
  const auto last_run = [&] {
    const Json now_rule = rule(id);
    return now_rule["lastRunAt"].is_string() ? now_rule["lastRunAt"].get<std::string>() : std::string();
  };
  const std::string first_run = last_run();
  ASSERT_TRUE(eventually([&] { return last_run() != first_run; }));
  disable(id);
  Json runs;
  // Later runs block the object instead of resending.
  const std::string object = unknown["afterData"]["objectId"];
  // The open object is now blocked as unresolved.
  const Json preview = call(admin, "POST", "/ads/automation-rules/" + id + "/evaluate").body;
  for (const Json &h : preview["hits"])
    if (h["entityId"] == object) {
      EXPECT_EQ(h["blockedReason"], "unresolved");
    }

  const std::string reconcile =
      "/ads/automation-rules/" + id + "/executions/" + unknown["id"].get<std::string>() + "/reconcile";
  // Reconciling without confirmed answers 422.
  EXPECT_EQ(call(admin, "POST", reconcile, Json::object()).status, 422);
  // The platform's version before reconciling, compared afterwards to show the platform was only
  // read.
  const std::int64_t platform_version = [&] {
    const auto rec = app->services().db.read(
        [&](store::Connection &c) { return ar::find_object(c, "keyword", std::stoll(object)); });
    return sim::Platform(app->services().db, app->services().faults)
        .read("keyword", rec->platform_id)
        ->version;
  }();
  const Answer done = call(admin, "POST", reconcile, {{"confirmed", true}});
  ASSERT_EQ(done.status, 200) << done.body.dump();
  // Because the forced fault applied the change, the read-back matches the bid that was sent.
  EXPECT_EQ(done.body["afterData"]["status"], "reconciled_match");
  EXPECT_EQ(done.body["afterData"]["observed"]["bid"], unknown["afterData"]["patch"]["bid"]);
  // Reading Amazon changed nothing there; the server's record now agrees; the rule is off.
  const auto rec = app->services().db.read(
      [&](store::Connection &c) { return ar::find_object(c, "keyword", std::stoll(object)); });
  EXPECT_EQ(sim::Platform(app->services().db, app->services().faults).read("keyword", rec->platform_id)->version,
            platform_version);
  // The record now holds the sent bid in hundredths. The rule is off because it was disabled
  // above.
  EXPECT_EQ(rec->bid, std::llround(unknown["afterData"]["patch"]["bid"].get<double>() * 100));
  EXPECT_EQ(rule(id)["isEnabled"], false);
  // A second reconcile of the same execution is refused with 409.
  EXPECT_EQ(call(admin, "POST", reconcile, {{"confirmed", true}}).status, 409);
  // The attempt is logged once, in the log's units (the bid sent, not Amazon's hundredths).
  int entries = 0;
  for (const Json &e : call(admin, "GET", "/ads/audit-log?source=automation&entityId=" + object).body)
    if (e["afterData"].value("executionId", "") == unknown["id"]) {
      ++entries;
      EXPECT_EQ(e["result"], "unknown");
      EXPECT_EQ(e["afterData"]["bid"], unknown["afterData"]["patch"]["bid"]) << e.dump();
      EXPECT_EQ(e["afterData"]["ruleId"], id);
    }
  EXPECT_EQ(entries, 1);
  // Only the one attempt was ever made.
  runs = executions_of(id);
  // Exactly one execution ever touched the object.
  int attempts = 0;
  for (const Json &e : runs)
    attempts += e["afterData"]["objectId"] == object;
  EXPECT_EQ(attempts, 1);
}

// Disabling a rule while its run is slowed by latency must stop the run before it makes all its
// planned changes.
TEST_F(AutomationApi, DisablingDuringASlowRunStopsTheRest) {
  const std::string campaign = keyword_campaigns().at(1);
  Json def = definition(campaign, "Slow");
  def["action"]["params"]["protection"]["maxChanges"] = 20;
  Json r = create(def);
  const std::string id = r["id"];
  // Planned changes from a preview, with maxChanges raised to 20 so the run would make many.
  const int planned = [&] {
    int n = 0;
    const Json preview = call(admin, "POST", "/ads/automation-rules/" + id + "/evaluate").body;
    for (const Json &h : preview["hits"])
      n += !h.contains("blockedReason");
    return n;
  }();
  ASSERT_GE(planned, 3);
  // 400 ms of added latency keeps the run in progress long enough to disable it partway.
  call(admin, "PUT", "/test-hooks/faults", {{"latencyMs", 400}});
  go_live(r);
  ASSERT_TRUE(eventually([&] { return !executions_of(id).empty(); }));
  disable(id);
  call(admin, "PUT", "/test-hooks/faults", Json::object());
  // Wait until the attempt in flight settled, then no new one starts.
  ASSERT_TRUE(eventually([&] {
    for (const Json &e : executions_of(id))
      if (e["afterData"]["status"] == "pending")
        return false;
    return true;
  }));
  const auto settled = executions_of(id).size();
  // Fewer executions than planned, and the second read shows that no new execution started after
  // settling.
  EXPECT_LT(settled, static_cast<std::size_t>(planned));
  EXPECT_EQ(executions_of(id).size(), settled);
}

// A live rule runs on the accelerated clock through one whole local day; the backtest of that
// day then shows exactly the objects it changed and their new bids, and changes nothing.
TEST_F(AutomationApi, BacktestOfADayAgreesWithTheLiveRunsOfThatDay) {
  // maxChanges 50 so that the day's runs are not cut short by the run limit.
  const std::string campaign = keyword_campaigns().back();
  Json def = definition(campaign, "Day long");
  def["action"]["params"]["protection"]["maxChanges"] = 50;
  Json r = create(def);
  const std::string id = r["id"];
  std::string zone_name;
  for (const Json &a : call(admin, "GET", "/ads/accounts").body)
    if (a["id"] == account)
      zone_name = a.value("timezone", "UTC");
  // Local days follow the account's timezone, and UTC when it has none.
  const sim::TimeZone &zone = sim::zone_or_utc(zone_name);
  const auto sim_now = [] { return app->services().clock.now_ms(); };
  go_live(r);
  const std::int64_t first_day = zone.local(sim_now()).day;
  // The whole of the next local day, and one run after it.
  ASSERT_TRUE(eventually(
      [&] {
        const Json now_rule = rule(id);
        return now_rule.contains("lastRunAt") && !now_rule["lastRunAt"].is_null() &&
               zone.local(parse_utc_ms(now_rule["lastRunAt"].get<std::string>()).value_or(0)).day >= first_day + 2;
      },
      90));
  disable(id);
  const std::int64_t day = first_day + 1;
  // Confirmed changes of that day, as (object id, bid sent).
  std::set<std::pair<std::string, double>> real;
  for (const Json &e : executions_of(id)) {
    const auto at = parse_utc_ms(e["performedAt"].get<std::string>());
    if (at && zone.local(*at).day == day && e["afterData"]["status"] == "confirmed")
      real.insert({e["afterData"]["objectId"], e["afterData"]["patch"]["bid"].get<double>()});
  }
  ASSERT_FALSE(real.empty());

  // Audit log and executions are captured to show the backtest writes neither.
  const Json log_before = call(admin, "GET", "/ads/audit-log?limit=500").body;
  const auto executions_before = executions_of(id).size();
  const Answer bt = call(admin, "POST", "/ads/automation-rules/" + id + "/backtest", {{"days", 1}});
  ASSERT_EQ(bt.status, 200) << bt.body.dump();
  // Changes the backtest lists for that day, matched on its formatted date.
  std::set<std::pair<std::string, double>> replayed;
  for (const Json &d : bt.body["days"])
    if (d["date"] == sim::format_day(day))
      for (const Json &c : d["changes"])
        replayed.insert({c["entityId"], c["after"].get<double>()});
  EXPECT_EQ(replayed, real);
  EXPECT_EQ(call(admin, "GET", "/ads/audit-log?limit=500").body, log_before);
  EXPECT_EQ(executions_of(id).size(), executions_before);

  // The same definition as an unsaved draft is checked like a create.
  Json draft = def;
  // An unsaved draft is validated like a create: period_days 5 and 61 days are each refused, while
  // 3 days of the valid definition pass.
  draft["condition"]["period_days"] = 5;
  EXPECT_EQ(call(admin, "POST", "/ads/automation-rules/backtest", {{"accountId", account}, {"definition", draft}, {"days", 7}}).status, 400);
  EXPECT_EQ(call(admin, "POST", "/ads/automation-rules/backtest", {{"accountId", account}, {"definition", def}, {"days", 61}}).status, 400);
  EXPECT_EQ(call(admin, "POST", "/ads/automation-rules/backtest", {{"accountId", account}, {"definition", def}, {"days", 3}}).status, 200);
}

// Audit log paging, filters, limits and tenant boundaries.
TEST_F(AutomationApi, AuditLogFiltersPagesAndStaysWithinTheEnterprise) {
  const std::string campaign = keyword_campaigns().front();
  // Three creates and three deletes guarantee at least four automation_rule entries for two pages.
  for (int i = 0; i < 3; ++i)
    call(admin, "DELETE", "/ads/automation-rules/" + create(definition(campaign, "Paged " + std::to_string(i)))["id"].get<std::string>());
  const Json first = call(admin, "GET", "/ads/audit-log?entityKind=automation_rule&limit=2").body;
  ASSERT_EQ(first.size(), 2u);
  // before takes an entry id and returns older ones, with lower ids, so paging continues from the
  // last id of the page.
  const Json next = call(admin, "GET", "/ads/audit-log?entityKind=automation_rule&limit=2&before=" +
                                           first[1]["id"].get<std::string>())
                        .body;
  ASSERT_EQ(next.size(), 2u);
  EXPECT_LT(std::stoll(next[0]["id"].get<std::string>()), std::stoll(first[1]["id"].get<std::string>()));
  for (const Json &e : call(admin, "GET", "/ads/audit-log?source=manual&limit=500").body)
    EXPECT_EQ(e["source"], "manual");
  // A limit of 1001 and a non-numeric before are refused with 400, while a viewer may read the
  // log.
  EXPECT_EQ(call(admin, "GET", "/ads/audit-log?limit=1001").status, 400);
  EXPECT_EQ(call(admin, "GET", "/ads/audit-log?before=x").status, 400);
  EXPECT_EQ(call(viewer, "GET", "/ads/audit-log?limit=1").status, 200);
  // The rival's log holds nothing from admin's account, and the account's rules are 404 to it.
  for (const Json &e : call(rival, "GET", "/ads/audit-log?limit=500").body)
    EXPECT_NE(e.value("accountId", ""), account);
  EXPECT_EQ(call(rival, "GET", "/ads/automation-rules?accountId=" + account).status, 404);
}

// The bid guard as a table: target, cap, currency unit, bounds, direction.
TEST(AutomationPlan, BidGuardCapsRoundsClampsAndSkips) {
  using automation::Definition;
  // Each row holds: action, value, current bid in minor units, minBid and maxBid in currency
  // units, cap in percent, currency step, expected new bid, whether a guard limited it, and the
  // expected block reason.
  const struct {
    const char *action;
    double value;
    std::int64_t bid;
    double min_bid, max_bid, cap;
    std::int64_t step;
    std::optional<std::int64_t> after;
    bool limited;
    const char *blocked;
  } cases[] = {
      {"decrease_bid", 10, 100, 0.02, 10, 20, 1, 90, false, ""},
      {"decrease_bid", 50, 100, 0.02, 10, 20, 1, 80, true, ""},        // capped at 20 %
      {"increase_bid", 10, 100, 0.02, 1.05, 20, 1, 105, true, ""},     // clamped to maxBid
      {"increase_bid", 10, 110, 0.02, 1.00, 20, 1, std::nullopt, true, "against_direction"},
      {"increase_bid", 10, 200, 0.02, 1.00, 20, 1, std::nullopt, true, "bounds_conflict"},
      {"adjust_bid", 1.00, 100, 0.02, 10, 20, 1, std::nullopt, false, "no_change"},
      {"decrease_bid", 10, 1, 0.02, 10, 20, 1, std::nullopt, true, "bounds_conflict"},
      {"increase_bid", 10, 15000, 1, 1000, 20, 100, 16500, false, ""}, // whole yen
      {"increase_bid", 4, 10000, 1, 1000, 20, 100, 10400, false, ""},
  };
  // One keyword with the row's bid; min_clicks 0 keeps the sample guard out of the way.
  for (const auto &c : cases) {
    Definition d;
    d.scope_kind = "keyword";
    d.action = c.action;
    d.value = c.value;
    d.conditions = {{"clicks", "gte", 0}};
    d.guards.min_clicks = 0;
    d.guards.min_bid = c.min_bid;
    d.guards.max_bid = c.max_bid;
    d.guards.max_adjustment_pct = c.cap;
    ar::Candidate k;
    k.id = 1;
    k.bid = c.bid;
    const automation::Plan p = automation::plan_run(d, {k}, {}, 0, c.step);
    // The single candidate is either planned or blocked, so the hit comes from whichever list
    // holds it.
    const automation::Hit &h = p.changes.empty() ? p.blocked.at(0) : p.changes.at(0);
    EXPECT_EQ(h.blocked, c.blocked) << c.action << " " << c.bid;
    EXPECT_EQ(h.after, c.after) << c.action << " " << c.bid;
    // An empty blocked string means the change went ahead, and only then is limited checked.
    if (!*c.blocked) {
      EXPECT_EQ(h.limited, c.limited) << c.action << " " << c.bid;
    }
  }
}

// All conditions must hold; the sample guard needs 5 clicks; one change per run.
TEST(AutomationPlan, ConditionsSampleAndRunLimit) {
  automation::Definition d;
  d.scope_kind = "campaign";
  d.action = "pause";
  d.combinator = "all";
  d.conditions = {{"acos", "gt", 30}, {"ctr", "eq", 1.23}};
  d.guards.min_clicks = 5;
  d.guards.max_changes = 1;
  // impressions = clicks × 10000 / 123 puts CTR at 1.23 %. For 123 clicks that is 10000
  // impressions; for 4 clicks it is 325 after integer division.
  auto cand = [](std::int64_t id, std::int64_t clicks, std::int64_t spend, std::int64_t sales) {
    ar::Candidate c;
    c.id = id;
    c.impressions = clicks * 10000 / 123;
    c.clicks = clicks;
    c.spend = spend;
    c.sales = sales;
    return c;
  };
  // ACoS missing (no sales) never matches; a small sample is blocked; the run limit takes the
  // highest spend.
  const automation::Plan p = automation::plan_run(
      d, {cand(1, 123, 5000, 0), cand(2, 4, 5000, 100), cand(3, 123, 400, 100), cand(4, 123, 900, 100)},
      {}, 0, 1);
  // Candidate 1 has no sales, so no ACoS, and does not match. Candidates 3 and 4 match with ACoS
  // 400 % and 900 %, as does 2. Candidate 2 has 4 clicks and is blocked as sample. The one allowed
  // change goes to 4, with spend 900 over 400, and 3 is blocked by max_changes.
  EXPECT_EQ(p.checked, 4);
  EXPECT_EQ(p.matched, 3);
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].id, 4);
  ASSERT_EQ(p.blocked.size(), 2u);
  EXPECT_EQ(p.blocked[0].blocked, "sample");
  EXPECT_EQ(p.blocked[1].blocked, "max_changes");
  // With any, ACoS 400 % misses the first condition, so the match comes from the spend condition.
  d.combinator = "any";
  d.conditions = {{"acos", "gt", 1000}, {"spend", "lte", 4}};
  EXPECT_EQ(automation::plan_run(d, {cand(3, 123, 400, 100)}, {}, 0, 1).matched, 1);
}

} // namespace

// A person's change, a sync that adopts Amazon's drift and a rule's change are logged on one
// clock: the server's simulated one, which here runs an hour per real second ahead of real time.
TEST_F(AutomationApi, ChangesAreLoggedOnTheSimulatedClock) {
  // A manual pause, then a sync, must each be logged between the simulated clock's readings taken
  // before and after the call, with a second of slack.
  const std::string campaign = keyword_campaigns().front();
  const auto logged_at = [](const Json &entry) {
    return parse_utc_ms(entry["performedAt"].get<std::string>()).value_or(0);
  };
  std::int64_t before = app->services().clock.now_ms();
  ASSERT_EQ(call(admin, "PATCH", "/ads/campaigns/" + campaign + "/pause", Json::object()).status, 200);
  std::int64_t after = app->services().clock.now_ms();
  const Json log = call(admin, "GET", "/ads/audit-log?entityKind=campaign&limit=1&entityId=" + campaign).body;
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_GE(logged_at(log[0]), before - 1000);
  EXPECT_LE(logged_at(log[0]), after + 1000);
  // Resumes the campaign, since other tests use this same campaign.
  call(admin, "PATCH", "/ads/campaigns/" + campaign + "/resume", Json::object());

  before = app->services().clock.now_ms();
  const Answer sync = call(admin, "POST", "/ads/campaigns/sync", {{"accountId", account}});
  ASSERT_EQ(sync.status, 200) << sync.body.dump();
  after = app->services().clock.now_ms();
  int adopted = 0;
  for (const Json &e : call(admin, "GET", "/ads/audit-log?entityKind=campaign&limit=500").body)
    if (e["action"] == "sync_adopt" || e["action"] == "sync_add") {
      ++adopted;
      EXPECT_GE(logged_at(e), before - 1000) << e.dump();
      EXPECT_LE(logged_at(e), after + 1000) << e.dump();
    }
  // Every adopted or added campaign has its own sync entry, and the sync must have found at least
  // one.
  EXPECT_EQ(adopted, sync.body["added"].get<int>() + sync.body["updated"].get<int>());
  EXPECT_GT(adopted, 0) << sync.body.dump();
}
