// Campaign endpoints over real HTTP against the server started in-process with the demo seed:
// figures that agree everywhere, changes through the change path (confirmed, rejected, unknown,
// local draft), bulk item by item, "check again", sync, and scopes.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "http/services.hpp"
#include "server_fixture.hpp"
#include "sim/time.hpp"
#include "store/database.hpp"

using namespace talvex;
using talvex::testing::json_of;

namespace {

// Account id, currency code and timezone, as the accounts list reports them. Rows are checked
// against the currency, and the timezone decides which days last_30_days covers.
struct Account {
  std::string id, currency, timezone;
};

// All tests share one server, so changes made by one test stay visible to later ones. That is why
// `used`, settling steps and fault clearing exist.
class CampaignsApi : public ::testing::Test {
protected:
  // Starts the suite's only server with the demo seed and logs in as the demo admin and viewer.
  // Their access tokens are kept for every test; most helpers default to the admin token.
  static void SetUpTestSuite() {
    Settings s = talvex::testing::test_settings();
    s.seed = "demo";
    server = new talvex::testing::TestServer(s);
    admin = server->login("demo", "admin").access;
    viewer = server->login("demo", "viewer").access;
  }
  // Runs once after the last test; the pointer is reset so no test can reach a deleted server.
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Clears every fault hook after each test. Without this, a forced outcome or added latency left
  // by a test that stopped midway would leak into the next test.
  void TearDown() override { faults(Json::object()); }

  static httplib::Headers auth(const std::string &token) {
    return {{"Authorization", "Bearer " + token}};
  }
  // Returns the status and the parsed body. Status is 0 when the client got no response, so a dead
  // server shows up as a failed status comparison.
  static std::pair<int, Json> get(const std::string &path, const std::string &token = admin) {
    auto r = server->client().Get(("/api/v1" + path).c_str(), auth(token));
    return {r ? r->status : 0, json_of(r)};
  }
  // Only the exact string "POST" posts; any other method string is sent as PATCH. The body always
  // goes as JSON.
  static std::pair<int, Json> send(const std::string &method, const std::string &path,
                                   const Json &body, const std::string &token = admin) {
    auto cli = server->client();
    const std::string url = "/api/v1" + path;
    auto r = method == "POST"
                 ? cli.Post(url.c_str(), auth(token), body.dump(), "application/json")
                 : cli.Patch(url.c_str(), auth(token), body.dump(), "application/json");
    return {r ? r->status : 0, json_of(r)};
  }
  // Replaces the server's whole fault configuration with j; an empty object clears every hook.
  static void faults(const Json &j) { ASSERT_EQ(server->put("/test-hooks/faults", j)->status, 200); }
  // Forces the next `count` calls of the named operation to end in `outcome`, with message "forced
  // <outcome>". `applied` decides what reconciliation later finds on the platform: in the
  // unknown-outcome test, true leads to reconciled_match and false to reconciled_different.
  static void force(const std::string &operation, const std::string &outcome, bool applied,
                    int count = 1) {
    faults({{"forced",
             {{{"operation", operation},
               {"outcome", outcome},
               {"applied", applied},
               {"count", count},
               {"message", "forced " + outcome}}}}});
  }

  // The first account of a marketplace with the given authorization state.
  static Account account(const std::string &marketplace, bool usable = true) {
    // A missing authStatus counts as active. An account is usable only when authStatus is active
    // and isActive is true; usable=false returns the first account that fails either check, for
    // example authStatus "expired" with isActive true.
    auto [_, all] = get("/ads/accounts");
    for (const Json &a : all)
      if (a["marketplaceId"] == marketplace &&
          (a.value("authStatus", "active") == "active" && a["isActive"] == true) == usable)
        return {a["id"], a["currencyCode"], a["timezone"]};
    // A non-fatal failure: the caller still gets an Account with an empty id and carries on.
    ADD_FAILURE() << "no account in " << marketplace;
    return {};
  }
  // `extra` is appended as it is, so it must start with "&".
  static Json campaigns(const Account &a, const std::string &type = "sp",
                        const std::string &extra = "") {
    auto [status, list] = get("/ads/campaigns?accountId=" + a.id + "&campaignType=" + type + extra);
    EXPECT_EQ(status, 200);
    return list;
  }
  // `n` campaigns of the account in a state, in list order.
  static std::vector<Json> pick(const Account &a, const std::string &state, std::size_t n,
                                std::set<std::string> *taken = nullptr) {
    std::vector<Json> out;
    // The state filter is applied by the server; this loop only filters out campaigns that are
    // busy or already taken.
    for (const Json &c : campaigns(a, "sp", "&state=" + state)) {
      // Checked before skipping, so the loop stops as soon as n campaigns are collected.
      if (out.size() == n)
        break;
      // Campaigns with an open unconfirmed change refuse changes, so they are skipped. With
      // `taken`, insert fails for an id handed out before, and each picked id is recorded. Later
      // tests therefore never reuse a campaign an earlier test changed.
      if (c.contains("unconfirmedChange") || (taken && !taken->insert(c["id"]).second))
        continue;
      out.push_back(c);
    }
    // Finding fewer than n is a non-fatal failure. Callers that use .at(0) on an empty result then
    // throw and end the test.
    EXPECT_EQ(out.size(), n) << state;
    return out;
  }
  // Drops the status; for an unknown id the body is null, as the reads test shows.
  static Json campaign(const std::string &id) { return get("/ads/campaigns/" + id).second; }
  // The last 30 local days of the account, as a query.
  static std::string last_30_days(const Account &a, const std::string &window) {
    // Today's day number in the account's zone, falling back to UTC. The range from today-29 to
    // today is inclusive, so it covers 30 days, which is why the chart must have 30 points.
    const std::int64_t today = sim::zone_or_utc(a.timezone).local(store::now_ms()).day;
    return "attributionWindow=" + window + "&from=" + sim::format_day(today - 29) +
           "&to=" + sim::format_day(today);
  }

  // Created in SetUpTestSuite and owned by the fixture until TearDownTestSuite.
  static talvex::testing::TestServer *server;
  // Access tokens of the demo admin and viewer; the viewer token is used to check that writes are
  // refused.
  static std::string admin, viewer;
  static std::set<std::string> used; // campaigns a test changed; others pick fresh ones
};
talvex::testing::TestServer *CampaignsApi::server = nullptr;
std::string CampaignsApi::admin, CampaignsApi::viewer;
std::set<std::string> CampaignsApi::used;

// Marketplace ids used as they stand; the account under kJP is expected to bill in JPY.
constexpr const char *kUS = "ATVPDKIKX0DER";
constexpr const char *kJP = "A1VC38T7YXB528";

// A null amount counts as zero, so days or rows without spend add nothing to the sums.
double money(const Json &v) { return v.is_null() ? 0 : v.get<double>(); }
// Compares money in whole cents so that float noise cannot fail exact checks. For example, 0.1 +
// 0.2 gives 0.30000000000000004, which rounds to 30 cents.
long long cents(double v) { return std::llround(v * 100); }

TEST_F(CampaignsApi, ListDetailAndChartAgreeToTheCent) {
  const Account us = account(kUS);
  // Each case is a campaign type, an attribution window, and whether that pair is expected to
  // deliver sales. In these cases sp 7d and sb 14d deliver sales; sb 7d and sd 30d do not.
  struct Case {
    std::string type, window;
    bool sales;
  };
  for (const Case &k : {Case{"sp", "7d", true}, Case{"sb", "14d", true}, Case{"sb", "7d", false},
                        Case{"sd", "30d", false}}) {
    SCOPED_TRACE(k.type + " " + k.window);
    const std::string period = last_30_days(us, k.window);
    const Json list = campaigns(us, k.type, "&" + period);
    ASSERT_FALSE(list.empty());
    int with_spend = 0;
    for (const Json &row : list) {
      EXPECT_EQ(row["currencyCode"], us.currency);
      const Json &m = row.at("metrics");
      // Conversions outside the delivered window are absent, never 0.
      EXPECT_EQ(m.contains("sales"), k.sales) << m.dump();
      // acos appears only when sales exist and are positive, and ctr only when impressions are
      // positive, so neither ratio ever divides by zero.
      EXPECT_EQ(m.contains("acos"), m.contains("sales") && money(m["sales"]) > 0) << m.dump();
      EXPECT_EQ(m.contains("ctr"), m["impressions"].get<long long>() > 0) << m.dump();
      // Only the first three rows with spend get the detail and chart checks, which keeps the
      // number of requests bounded.
      if (money(m["spend"]) <= 0 || with_spend >= 3)
        continue;
      ++with_spend;
      const std::string id = row["id"];
      auto [ds, detail] = get("/ads/campaigns/" + id + "?" + period);
      ASSERT_EQ(ds, 200);
      // The detail, read for the same period, must carry exactly the row's metrics object and
      // version.
      EXPECT_EQ(detail["metrics"], m);
      EXPECT_EQ(detail["updatedAt"], row["updatedAt"]);
      auto [cs, chart] = get("/ads/campaigns/" + id + "/chart?" + period);
      ASSERT_EQ(cs, 200);
      // One point per local day of the 30-day range.
      ASSERT_EQ(chart.size(), 30u);
      long long spend = 0, sales = 0;
      for (const Json &p : chart) {
        spend += cents(money(p["spend"]));
        EXPECT_EQ(p.contains("sales"), k.sales);
        // The default of 0 is needed because sales are absent on every point when the window does
        // not deliver them.
        sales += cents(money(p.value("sales", Json(0))));
      }
      // The daily spends, summed in cents, must equal the list total. Rounding each day first
      // keeps the sum exact.
      EXPECT_EQ(spend, cents(money(m["spend"])));
      if (k.sales) {
        EXPECT_EQ(sales, cents(money(m["sales"])));
      }
    }
    // Guards against the per-row checks never running because no row had any spend.
    EXPECT_GT(with_spend, 0);
  }
}

// The list writes its records itself and sums figures in its own pass; each row must be the
// detail's record exactly: the same fields and the same number forms (5 and 5.0 differ in a dump).
TEST_F(CampaignsApi, EveryListRowIsItsDetailRecord) {
  const Account us = account(kUS);
  // One row with an open unknown change and a name that needs escaping.
  const std::string odd = pick(us, "enabled", 1, &used)[0]["id"];
  // The name mixes quotes, a backslash and non-ASCII text, so both the list and detail writers
  // must escape it the same way.
  ASSERT_EQ(send("PATCH", "/ads/campaigns/" + odd, {{"campaignName", "Bé \"q\" \\ ½"}}).first, 200);
  // The forced unknown outcome makes the pause answer 409 and leaves an unconfirmedChange on the
  // campaign, which both writers must then render.
  force("campaign.update", "unknown", false);
  ASSERT_EQ(send("PATCH", "/ads/campaigns/" + odd + "/pause", Json::object()).first, 409);
  // Cleared before the reads, so the comparisons below run without hooks.
  faults(Json::object());

  // One list with no filter, one over a 7d period, and one sb list over a 30d period. The same
  // query is sent to each detail, so both sides compute the same figures.
  for (const std::string query : {std::string(""), "?" + last_30_days(us, "7d"),
                                  "?campaignType=sb&" + last_30_days(us, "30d")}) {
    SCOPED_TRACE(query);
    auto [status, list] = get("/ads/campaigns" + query);
    ASSERT_EQ(status, 200);
    ASSERT_FALSE(list.empty());
    bool saw_odd = false;
    for (const Json &row : list) {
      const std::string id = row["id"];
      saw_odd = saw_odd || id == odd;
      auto [ds, detail] = get("/ads/campaigns/" + id + (query.empty() ? "" : query));
      ASSERT_EQ(ds, 200);
      // An ASSERT, so the comparison stops at the first row that differs; the dump shows where the
      // two writers disagree.
      ASSERT_EQ(row.dump(), detail.dump());
    }
    // The odd campaign was picked from the sp list, so it must appear in both lists without a type
    // filter and must be missing from the sb list.
    EXPECT_EQ(saw_odd, query.find("sb") == std::string::npos);
  }
  // Settle the unknown change so that later tests can pick the campaign's account freely.
  ASSERT_EQ(send("POST", "/ads/campaigns/reconcile", {{"ids", {odd}}, {"confirmed", true}}).first, 200);
}

// Unknown ids answer 200 with a null body or an empty list, not 404. Malformed filters answer 400.
TEST_F(CampaignsApi, ReadsAnswerNullOrEmptyForWhatTheEnterpriseDoesNotHold) {
  auto [s1, missing] = get("/ads/campaigns/999999");
  EXPECT_EQ(s1, 200);
  EXPECT_TRUE(missing.is_null());
  auto [s2, none] = get("/ads/campaigns?accountId=999999");
  EXPECT_EQ(s2, 200);
  EXPECT_TRUE(none.empty());
  // Cases: an unknown type, an unknown state, month 13, from after to, and an unsupported window.
  for (const char *bad : {"?campaignType=tv", "?state=gone", "?from=2024-13-01&to=2024-12-01",
                          "?from=2024-05-02&to=2024-05-01", "?attributionWindow=2d&from=2024-05-01&to=2024-05-02"})
    EXPECT_EQ(get(std::string("/ads/campaigns") + bad).first, 400) << bad;
}

TEST_F(CampaignsApi, ViewerReadsButCannotChangeAnything) {
  const Account us = account(kUS);
  const Json c = pick(us, "enabled", 1, &used).at(0);
  const std::string id = c["id"];
  EXPECT_EQ(get("/ads/campaigns/" + id, viewer).first, 200);
  // Each write route, whether a patch, pause, bulk, sync or reconcile, must refuse the viewer
  // token with 403.
  EXPECT_EQ(send("PATCH", "/ads/campaigns/" + id, {{"budgetAmount", 42}}, viewer).first, 403);
  EXPECT_EQ(send("PATCH", "/ads/campaigns/" + id + "/pause", Json::object(), viewer).first, 403);
  EXPECT_EQ(send("POST", "/ads/campaigns/bulk",
                 {{"ids", {id}},
                  {"action", "pause"},
                  {"payload", {{"expectedVersions", {{id, c["updatedAt"]}}}}}},
                 viewer)
                .first,
            403);
  EXPECT_EQ(send("POST", "/ads/campaigns/sync", {{"accountId", us.id}}, viewer).first, 403);
  EXPECT_EQ(send("POST", "/ads/campaigns/reconcile", {{"ids", {id}}, {"confirmed", true}}, viewer)
                .first,
            403);
  // An unchanged updatedAt shows that none of the refused requests touched the record.
  EXPECT_EQ(campaign(id)["updatedAt"], c["updatedAt"]);
}

TEST_F(CampaignsApi, PatchPushesConfirmedFieldsAndRefusesArchivedOrImpreciseBudgets) {
  const Account us = account(kUS);
  const Json c = pick(us, "enabled", 1, &used).at(0);
  const std::string id = c["id"];
  // Counts the audit entries for this campaign.
  const auto history = [&] {
    return get("/ads/audit-log?entityKind=campaign&entityId=" + id).second.size();
  };
  const std::size_t logged = history(); // the demo's own history of the campaign
  auto [s, after] = send("PATCH", "/ads/campaigns/" + id,
                         {{"campaignName", "  Renamed campaign  "}, {"budgetAmount", 37.5}});
  ASSERT_EQ(s, 200) << after.dump();
  EXPECT_EQ(after["campaignName"], "Renamed campaign");
  EXPECT_EQ(after["budgetAmount"], 37.5);
  // pushedFields lists the fields sent to the platform; here both changed fields went out.
  EXPECT_EQ(std::set<std::string>(after["pushedFields"].begin(), after["pushedFields"].end()),
            (std::set<std::string>{"campaignName", "budgetAmount"}));
  EXPECT_NE(after["updatedAt"], c["updatedAt"]);

  // Together with the patch above, this pause and the following resume should add three entries to
  // the audit log.
  auto [ps, paused] = send("PATCH", "/ads/campaigns/" + id + "/pause", Json::object());
  ASSERT_EQ(ps, 200);
  EXPECT_EQ(paused["status"], "paused");
  auto [rs, resumed] = send("PATCH", "/ads/campaigns/" + id + "/resume", Json::object());
  ASSERT_EQ(rs, 200);
  EXPECT_EQ(resumed["status"], "enabled");

  // Every change is in the operation log.
  EXPECT_EQ(history(), logged + 3);

  // Refused cases: 10.505 has a third decimal, 0 and 5000000 are out of range, a blank name trims
  // to empty, and an empty object changes nothing.
  for (const Json &bad : {Json{{"budgetAmount", 10.505}}, Json{{"budgetAmount", 0}},
                          Json{{"budgetAmount", 5000000}}, Json{{"campaignName", "   "}},
                          Json::object()})
    EXPECT_EQ(send("PATCH", "/ads/campaigns/" + id, bad).first, 400) << bad.dump();

  // Picked without `used` because it is only read and refused, never changed.
  const Json archived = pick(us, "archived", 1).at(0);
  auto [as, refusal] =
      send("PATCH", "/ads/campaigns/" + archived["id"].get<std::string>() + "/resume", Json::object());
  // An archived campaign cannot be resumed; the refusal carries a code the client can branch on.
  EXPECT_EQ(as, 409);
  EXPECT_EQ(refusal["code"], "campaign_archived");

  // JPY has no minor unit: whole yen only.
  const Account jp = account(kJP);
  const Json yen = pick(jp, "enabled", 1, &used).at(0);
  const std::string yid = yen["id"];
  // 1500.5 has a fraction of a yen, so it is refused with invalid_budget; 1500 is accepted.
  auto [js, jerr] = send("PATCH", "/ads/campaigns/" + yid, {{"budgetAmount", 1500.5}});
  EXPECT_EQ(js, 400);
  EXPECT_EQ(jerr["code"], "invalid_budget");
  auto [jok, jrec] = send("PATCH", "/ads/campaigns/" + yid, {{"budgetAmount", 1500}});
  EXPECT_EQ(jok, 200);
  EXPECT_EQ(jrec["budgetAmount"], 1500);
  EXPECT_EQ(jrec["currencyCode"], "JPY");
}

TEST_F(CampaignsApi, RejectionIsA422AndChangesNothing) {
  const Account us = account(kUS);
  const Json c = pick(us, "enabled", 1, &used).at(0);
  const std::string id = c["id"];
  // With a forced rejection, the PATCH answers 422 with the platform's message. The stored record
  // keeps its old version and budget.
  force("campaign.update", "rejected", false);
  auto [s, err] = send("PATCH", "/ads/campaigns/" + id, {{"budgetAmount", 55}});
  EXPECT_EQ(s, 422);
  EXPECT_EQ(err["message"], "forced rejected");
  const Json now = campaign(id);
  EXPECT_EQ(now["updatedAt"], c["updatedAt"]);
  EXPECT_EQ(now["budgetAmount"], c["budgetAmount"]);
}

TEST_F(CampaignsApi, UnknownOutcomeBlocksRepeatsUntilCheckedWithoutResending) {
  const Account us = account(kUS);
  // Two campaigns, one per case, because a campaign with an unsettled unknown change cannot be
  // reused until it is checked.
  const std::vector<Json> two = pick(us, "enabled", 2, &used);
  for (bool applied : {true, false}) {
    SCOPED_TRACE(applied ? "applied on Amazon" : "not applied");
    const Json &c = two[applied ? 0 : 1];
    const std::string id = c["id"];
    // applied=true means the platform did pause even though the answer was unknown; false means it
    // did not.
    force("campaign.update", "unknown", applied);
    auto [s, err] = send("PATCH", "/ads/campaigns/" + id + "/pause", Json::object());
    ASSERT_EQ(s, 409);
    EXPECT_EQ(err["code"], "outcome_unknown");
    // Locally the status stays enabled, and the requested status is recorded under
    // unconfirmedChange.
    Json held = campaign(id);
    EXPECT_EQ(held["status"], "enabled");
    ASSERT_TRUE(held.contains("unconfirmedChange"));
    EXPECT_EQ(held["unconfirmedChange"]["requested"]["status"], "paused");

    // Neither a repeat nor a bulk reaches Amazon (a forced rejection would show if it did).
    force("campaign.update", "rejected", false, 5);
    auto [rs, repeat] = send("PATCH", "/ads/campaigns/" + id + "/pause", Json::object());
    EXPECT_EQ(rs, 409);
    EXPECT_EQ(repeat["code"], "outcome_unknown");
    // Even with the current version, the bulk item is skipped rather than failed or sent.
    auto [bs, bulk] = send("POST", "/ads/campaigns/bulk",
                           {{"ids", {id}},
                            {"action", "pause"},
                            {"payload", {{"expectedVersions", {{id, held["updatedAt"]}}}}}});
    ASSERT_EQ(bs, 200);
    EXPECT_EQ(bulk["items"][0]["status"], "skipped");

    // Reconciling reads the platform state. If the change was applied, the result is a match and
    // the record is paused; if not, the result differs and the record stays enabled. Either way
    // unconfirmedChange is removed.
    auto [cs, checked] = send("POST", "/ads/campaigns/reconcile", {{"ids", {id}}, {"confirmed", true}});
    ASSERT_EQ(cs, 200) << checked.dump();
    const Json &item = checked["items"][0];
    EXPECT_EQ(item["reconcileResult"], applied ? "reconciled_match" : "reconciled_different");
    EXPECT_EQ(item["record"]["status"], applied ? "paused" : "enabled");
    EXPECT_FALSE(item["record"].contains("unconfirmedChange"));
    // Cleared so the next PATCH reaches the platform with no forced outcome.
    faults(Json::object());
    // Settled: the campaign takes changes again.
    EXPECT_EQ(send("PATCH", "/ads/campaigns/" + id, {{"budgetAmount", 21}}).first, 200);
  }
  EXPECT_EQ(send("POST", "/ads/campaigns/reconcile", {{"ids", {"1"}}}).first, 422); // unconfirmed
}

TEST_F(CampaignsApi, AccountThatNeedsAuthorizationKeepsALocalDraft) {
  // usable=false picks an account that needs authorization.
  const Account lapsed = account(kUS, false);
  const Json c = pick(lapsed, "enabled", 1, &used).at(0);
  const std::string id = c["id"];
  // The change is saved locally and answers 200. pushedFields is empty because nothing was sent to
  // the platform.
  auto [s, rec] = send("PATCH", "/ads/campaigns/" + id, {{"budgetAmount", 64}});
  ASSERT_EQ(s, 200) << rec.dump();
  EXPECT_TRUE(rec["pushedFields"].empty());
  EXPECT_EQ(rec["budgetAmount"], 64);
  // Uses the version from the PATCH response, since the draft changed updatedAt. The item succeeds
  // but reports platformConfirmed false.
  auto [bs, bulk] = send("POST", "/ads/campaigns/bulk",
                         {{"ids", {id}},
                          {"action", "pause"},
                          {"payload", {{"expectedVersions", {{id, rec["updatedAt"]}}}}}});
  ASSERT_EQ(bs, 200);
  EXPECT_EQ(bulk["items"][0]["status"], "succeeded");
  EXPECT_EQ(bulk["items"][0]["platformConfirmed"], false);
  // Sync needs a usable authorization, so it is refused with 409.
  EXPECT_EQ(send("POST", "/ads/campaigns/sync", {{"accountId", lapsed.id}}).first, 409);
}

TEST_F(CampaignsApi, BulkReportsEachItemAndAStaleOneFailsAlone) {
  const Account us = account(kUS);
  const std::vector<Json> three = pick(us, "enabled", 3, &used);
  const Json archived = pick(us, "archived", 1).at(0);
  Json ids = Json::array(), versions = Json::object();
  for (const Json &c : three) {
    ids.push_back(c["id"]);
    versions[c["id"].get<std::string>()] = c["updatedAt"];
  }
  const std::string stale = three[1]["id"];
  // An old timestamp makes the second campaign's expected version stale.
  versions[stale] = "2020-01-01T00:00:00.000Z";
  ids.push_back(archived["id"]);
  versions[archived["id"].get<std::string>()] = archived["updatedAt"];
  // An unknown id with no expected version; it must still get its own item.
  ids.push_back("999999");
  auto [s, r] = send("POST", "/ads/campaigns/bulk",
                     {{"ids", ids},
                      {"action", "updateBudget"},
                      {"payload", {{"budget", 48.25}, {"expectedVersions", versions}}}});
  ASSERT_EQ(s, 200) << r.dump();
  ASSERT_EQ(r["items"].size(), 5u);
  // Items 0 and 2 apply. The stale item, the archived one and the unknown id fail, each on its
  // own.
  EXPECT_EQ(r["updated"], 2);
  EXPECT_EQ(r["failed"], 3);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(r["items"][i]["id"], ids[i]); // request order, one item per id
  EXPECT_EQ(r["items"][0]["status"], "succeeded");
  EXPECT_EQ(r["items"][0]["platformConfirmed"], true);
  EXPECT_EQ(r["items"][1]["code"], "version_conflict");
  // The item reports the stored version, which the client can resend to retry.
  EXPECT_EQ(r["items"][1]["currentVersion"], three[1]["updatedAt"]);
  EXPECT_EQ(r["items"][3]["code"], "campaign_archived");
  EXPECT_EQ(r["items"][4]["code"], "not_found");
  EXPECT_EQ(campaign(three[0]["id"])["budgetAmount"], 48.25);
  // The stale campaign keeps its old budget.
  EXPECT_EQ(campaign(stale)["budgetAmount"], three[1]["budgetAmount"]);

  // The same request again: the new versions are needed, so nothing applies twice; a no-op with
  // fresh versions is skipped.
  Json fresh = Json::object();
  // Versions are read after the first request. Sending the same budget to three[0], which already
  // has 48.25, is then skipped.
  for (const Json &c : three)
    fresh[c["id"].get<std::string>()] = campaign(c["id"])["updatedAt"];
  auto [s2, again] = send("POST", "/ads/campaigns/bulk",
                          {{"ids", {three[0]["id"]}},
                           {"action", "updateBudget"},
                           {"payload", {{"budget", 48.25}, {"expectedVersions", fresh}}}});
  ASSERT_EQ(s2, 200);
  EXPECT_EQ(again["items"][0]["status"], "skipped");
}

TEST_F(CampaignsApi, BadBulkRequestIs400AndChangesNothing) {
  const Account us = account(kUS);
  const Json c = pick(us, "enabled", 1, &used).at(0);
  const std::string id = c["id"];
  const Json versions = {{id, c["updatedAt"]}};
  // Cases: empty ids, a duplicate id, an unknown action, updateBudget without a budget, a negative
  // budget, and a non-string version.
  for (const Json &bad : {
           Json{{"ids", Json::array()}, {"action", "pause"}},
           Json{{"ids", {id, id}}, {"action", "pause"}, {"payload", {{"expectedVersions", versions}}}},
           Json{{"ids", {id}}, {"action", "explode"}, {"payload", {{"expectedVersions", versions}}}},
           Json{{"ids", {id}}, {"action", "updateBudget"}, {"payload", {{"expectedVersions", versions}}}},
           Json{{"ids", {id}},
                {"action", "updateBudget"},
                {"payload", {{"budget", -3}, {"expectedVersions", versions}}}},
           Json{{"ids", {id}}, {"action", "pause"}, {"payload", {{"expectedVersions", {{id, 7}}}}}},
       })
    EXPECT_EQ(send("POST", "/ads/campaigns/bulk", bad).first, 400) << bad.dump();
  // The whole request is refused before any item applies, so the version is unchanged.
  EXPECT_EQ(campaign(id)["updatedAt"], c["updatedAt"]);
}

TEST_F(CampaignsApi, ConcurrentBulksHoldingOneVersionApplyOnce) {
  const Account us = account(kUS);
  const std::vector<Json> four = pick(us, "enabled", 4, &used);
  Json ids = Json::array(), versions = Json::object();
  for (const Json &c : four) {
    ids.push_back(c["id"]);
    versions[c["id"].get<std::string>()] = c["updatedAt"];
  }
  const auto history = [&](std::size_t i) {
    return get("/ads/audit-log?entityKind=campaign&entityId=" + ids[i].get<std::string>())
        .second.size();
  };
  std::vector<std::size_t> logged;
  for (std::size_t i = 0; i < four.size(); ++i)
    logged.push_back(history(i));
  // Latency of 40 ms on each platform call makes the two concurrent requests overlap.
  faults({{"latencyMs", 40}});
  const Json body = {{"ids", ids}, {"action", "pause"}, {"payload", {{"expectedVersions", versions}}}};
  // Both requests run on their own threads with the same expected versions.
  auto a = std::async(std::launch::async, [&] { return send("POST", "/ads/campaigns/bulk", body); });
  auto b = std::async(std::launch::async, [&] { return send("POST", "/ads/campaigns/bulk", body); });
  const auto ra = a.get(), rb = b.get();
  ASSERT_EQ(ra.first, 200);
  ASSERT_EQ(rb.first, 200);
  for (std::size_t i = 0; i < four.size(); ++i) {
    // Each campaign must succeed in exactly one response; the other loses on its version. The
    // audit log grows by exactly one entry.
    const int wins = (ra.second["items"][i]["status"] == "succeeded") +
                     (rb.second["items"][i]["status"] == "succeeded");
    EXPECT_EQ(wins, 1) << ra.second.dump() << rb.second.dump();
    EXPECT_EQ(history(i), logged[i] + 1);
  }
}

TEST_F(CampaignsApi, KeywordBulkReturnsItemsUnlessTheFaultFlagDropsThem) {
  // Three live keywords of a connected USD account, straight from the database.
  std::vector<std::string> ids = server->app().services().db.read([](store::Connection &c) {
    std::vector<std::string> out;
    auto s = c.query("SELECT k.id FROM ads_keywords k JOIN ads_accounts a ON a.id = k.account_id "
                     "JOIN companies co ON co.id = k.enterprise_id WHERE co.slug = 'demo' "
                     "AND a.currency_code = 'USD' AND a.auth_status = 'active' "
                     "AND k.is_negative = 0 AND k.state = 'enabled' ORDER BY k.id LIMIT 3");
    while (s.step())
      out.push_back(std::to_string(s.int64(0)));
    return out;
  });
  ASSERT_EQ(ids.size(), 3u);
  const Json body = {{"ids", ids}, {"action", "updateBid"}, {"payload", {{"bid", 0.81}}},
                     {"returnItems", true}};
  // The flag makes the response leave out items even though returnItems is true; the updated count
  // still says 3.
  faults({{"flags", {{"keywordBulkOmitItems", true}}}});
  auto [s, r] = send("POST", "/ads/keywords/bulk", body);
  ASSERT_EQ(s, 200);
  EXPECT_FALSE(r.contains("items"));
  EXPECT_EQ(r["updated"], 3);
  faults(Json::object());
  // With the flag cleared, items come back, and each one is skipped because the bid is already
  // 0.81.
  auto [s2, r2] = send("POST", "/ads/keywords/bulk", body);
  ASSERT_EQ(s2, 200);
  ASSERT_EQ(r2["items"].size(), 3u);
  for (const Json &i : r2["items"])
    EXPECT_EQ(i["status"], "skipped") << i.dump(); // the first request applied 0.81 already
  // A 0.011 bid is refused per item with invalid_bid while the request itself still answers 200.
  auto [s3, r3] = send("POST", "/ads/keywords/bulk",
                       {{"ids", ids}, {"action", "updateBid"}, {"payload", {{"bid", 0.011}}}});
  ASSERT_EQ(s3, 200);
  EXPECT_EQ(r3["items"][0]["code"], "invalid_bid");
}

TEST_F(CampaignsApi, SyncAddsAmazonOnlyCampaignsAndAdoptsDrift) {
  const Account us = account(kUS);
  // Checks the seed first: more than 50 sp campaigns, all three statuses, and at least one
  // campaign without a budget.
  const Json before = campaigns(us);
  ASSERT_GT(before.size(), 50u);
  std::set<std::string> states;
  bool unbudgeted = false;
  for (const Json &c : before) {
    states.insert(c["status"].get<std::string>());
    unbudgeted |= !c.contains("budgetAmount");
  }
  EXPECT_EQ(states, (std::set<std::string>{"enabled", "paused", "archived"}));
  EXPECT_TRUE(unbudgeted);

  // Sync should add at least one campaign and update at least two. synced counts every type of the
  // account, so it is compared with a list that has no type filter.
  auto [s, r] = send("POST", "/ads/campaigns/sync", {{"accountId", us.id}});
  ASSERT_EQ(s, 200) << r.dump();
  EXPECT_GE(r["added"], 1);
  EXPECT_GE(r["updated"], 2);
  EXPECT_EQ(r["synced"], get("/ads/campaigns?accountId=" + us.id).second.size()); // every type
  const Json after = campaigns(us);
  EXPECT_EQ(after.size(), before.size() + r["added"].get<std::size_t>());
  int differing = 0;
  // Counts campaigns whose status or budget changed; each of them must have a new version, and the
  // count must equal `updated`.
  for (const Json &b : before)
    for (const Json &a : after)
      if (a["id"] == b["id"] && (a["status"] != b["status"] ||
                                 a.value("budgetAmount", Json()) != b.value("budgetAmount", Json()))) {
        ++differing;
        EXPECT_NE(a["updatedAt"], b["updatedAt"]);
      }
  EXPECT_EQ(differing, r["updated"].get<int>());
  // Reads up to 1000 audit entries. The sync_add and sync_adopt entries must cover at least this
  // sync's added and updated campaigns.
  auto [ls, log] = get("/ads/audit-log?entityKind=campaign&limit=1000");
  int adopted = 0;
  for (const Json &e : log)
    adopted += e["action"] == "sync_adopt" || e["action"] == "sync_add";
  EXPECT_GE(adopted, r["added"].get<int>() + r["updated"].get<int>());

  // Nothing left to change.
  auto [s2, again] = send("POST", "/ads/campaigns/sync", {{"accountId", us.id}});
  ASSERT_EQ(s2, 200);
  EXPECT_EQ(again["added"], 0);
  EXPECT_EQ(again["updated"], 0);
}

} // namespace
