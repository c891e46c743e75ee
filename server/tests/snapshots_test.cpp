// Snapshots over real HTTP against the demo world: capture refusals, field-wise restore with a
// colleague's change between preview and restore, the whole-campaign form's version and key
// rules, unknown outcomes and both reconciliation verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "entities_support.hpp"

namespace {

using entities_test::Answer;
using entities_test::Caller;
using entities_test::forced;
using entities_test::Server;
using talvex::Json;

// Each test gets a fresh demo server, with admin signed in before the test body runs.
struct SnapshotsTest : ::testing::Test {
  Server server{entities_test::demo_settings()};
  Caller admin = server.sign_in("demo", "admin");

  Json snapshots(const std::string &account = "1") {
    return server.call(admin, "GET", "/ads/snapshots?accountId=" + account).body;
  }
  // Looks up an account-1 snapshot by name; if none matches, it records a non-fatal failure and
  // returns null.
  Json named(const std::string &name) {
    for (const Json &s : snapshots())
      if (s["snapshotName"] == name)
        return s;
    ADD_FAILURE() << "no snapshot " << name;
    return nullptr;
  }
  Json preview(const Json &s) {
    return server.call(admin, "GET", "/ads/snapshots/" + s["id"].get<std::string>() + "/preview")
        .body;
  }
  // Returns status and body unchecked, so tests can assert refusals as well as successes.
  Answer restore(const Json &s, const Json &body) {
    return server.call(admin, "POST",
                       "/ads/snapshots/" + s["id"].get<std::string>() + "/restore", body);
  }
  // Searches account 1's full campaign list by id; null when absent.
  Json campaign(const std::string &id) {
    for (const Json &c : server.call(admin, "GET", "/ads/campaigns?accountId=1").body)
      if (c["id"] == id)
        return c;
    return nullptr;
  }
  // Searches account 1's full keyword list by id; null when absent.
  Json keyword(const std::string &id) {
    for (const Json &k : server.call(admin, "GET", "/ads/keywords?accountId=1").body)
      if (k["id"] == id)
        return k;
    return nullptr;
  }
  // Simulated Amazon's data for c, matched on platformCampaignId. Its budgetAmount is a whole
  // number of hundredths, so tests compare it with llround(local × 100): 12.5 becomes 1250.
  Json amazon_campaign(const Json &c) {
    for (const Json &e : server.on_amazon(1, "campaign"))
      if (e["platformId"] == c["platformCampaignId"])
        return e["data"];
    return nullptr;
  }
  // The row's version becomes expectedVersion, so the server can tell when the entity changed
  // after the preview.
  static Json item(const std::string &kind, const Json &entity_id, const Json &row) {
    return {{"entityKind", kind},
            {"entityId", entity_id},
            {"field", row["field"]},
            {"expectedVersion", row["version"]}};
  }
  // First row with that field name, or null.
  static Json row(const Json &rows, const std::string &field) {
    for (const Json &r : rows)
      if (r["field"] == field)
        return r;
    return nullptr;
  }
  // The changed, restorable rows of a campaign snapshot: budget, a default bid, keyword bids.
  Json field_items(const Json &p, int keywords) {
    // The budget item always comes first, changed or not. Then each changed ad-group defaultBid is
    // added, plus changed keyword bids until `keywords` of them are taken. With 3 on the autumn
    // snapshot this gives budget, one ad-group bid and three keyword bids: five items.
    Json items = Json::array({item("campaign", p["campaignId"], row(p["rows"], "budgetAmount"))});
    for (const Json &e : p["entities"]) {
      const Json bid = row(e["rows"], e["entityKind"] == "adGroup" ? "defaultBid" : "bid");
      // Entities with no bid row or an unchanged one are skipped before the keyword count is
      // touched.
      if (bid.is_null() || !bid["changed"].get<bool>())
        continue;
      // keywords-- > 0 tests and then decrements, so exactly `keywords` keyword items pass;
      // ad-group rows never use up the count.
      if (e["entityKind"] == "adGroup" || (e["entityKind"] == "keyword" && keywords-- > 0))
        items.push_back(item(e["entityKind"], e["entityId"], bid));
    }
    return items;
  }
};

// A name of 200 Chinese characters (600 bytes in UTF-8) is accepted while 201 ASCII characters are
// refused, so the length limit counts characters, not bytes.
TEST_F(SnapshotsTest, CreateCopiesTheSyncedConfigurationAndRefusesBadInput) {
  const Json c = campaign("2");
  const std::size_t before = snapshots().size();
  const std::string long_name(201, 'x');
  std::string chinese_200;
  for (int i = 0; i < 200; ++i)
    chinese_200 += "快";
  // The first campaign of account 2, used to show that another account's campaign is refused for
  // account 1.
  const Json foreign = server.call(admin, "GET", "/ads/campaigns?accountId=2").body[0]["id"];
  struct Case {
    Json body;
    int status;
  } cases[] = {
      {{{"snapshotName", "  "}, {"campaignId", "2"}, {"accountId", "1"}}, 422},
      {{{"snapshotName", long_name}, {"campaignId", "2"}, {"accountId", "1"}}, 422},
      {{{"snapshotName", "x"}, {"campaignId", foreign}, {"accountId", "1"}}, 422},
      {{{"snapshotName", "x"}, {"campaignId", "999999"}, {"accountId", "1"}}, 422},
      {{{"snapshotName", chinese_200}, {"campaignId", "2"}, {"accountId", "1"}}, 201},
  };
  // Only the last case succeeds, so exactly one snapshot is added.
  for (const Case &k : cases)
    EXPECT_EQ(server.call(admin, "POST", "/ads/snapshots", k.body).status, k.status)
        << k.body.dump();
  const Json all = snapshots();
  ASSERT_EQ(all.size(), before + 1);
  // all[0] is asserted to be the one just created, so the list puts the newest first.
  const Json &data = all[0]["snapshotData"];
  EXPECT_EQ(all[0]["snapshotName"], chinese_200);
  // sourceUpdatedAt records the campaign's updatedAt at capture time.
  EXPECT_EQ(data["sourceUpdatedAt"], c["updatedAt"]);
  for (const char *f : {"campaignName", "status", "budgetAmount", "budgetType", "targetingType",
                        "startDate", "endDate", "biddingStrategy", "placementBidding"})
    EXPECT_TRUE(data.contains(f)) << f;
  EXPECT_EQ(data["budgetAmount"], c["budgetAmount"]);
  EXPECT_FALSE(data["keywords"].empty());
  // Nothing changed since: every row reads unchanged.
  const Json p = preview(all[0]);
  for (const Json &r : p["rows"])
    EXPECT_FALSE(r["changed"].get<bool>()) << r.dump();

  // The preview is written without a JSON tree: its text is the JSON library's own form of its
  // values (key order, numbers, escaped Chinese reasons), for a changed snapshot too.
  httplib::Client cli("127.0.0.1", server.app().port());
  // A raw client keeps the body text, which the parsed helpers would lose; a changed snapshot is
  // checked too.
  for (const Json &s : {all[0], named("Before the autumn bid push")}) {
    auto r = cli.Get(("/api/v1/ads/snapshots/" + s["id"].get<std::string>() + "/preview").c_str(),
                     {{"Authorization", "Bearer " + admin.token}});
    ASSERT_TRUE(r && r->status == 200);
    EXPECT_EQ(r->body, Json::parse(r->body).dump());
    EXPECT_EQ(Json::parse(r->body)["snapshotId"], s["id"]);
  }
}

TEST_F(SnapshotsTest, AStaleItemIsSkippedAloneAndTheRestIsRestoredWithHistory) {
  const Json s = named("Before the autumn bid push");
  const Json p = preview(s);
  // Three keyword bids are asked for, so with the budget and the one ad-group bid five items are
  // expected.
  const Json items = field_items(p, 3);
  ASSERT_EQ(items.size(), 5u) << p.dump(); // budget, one default bid, three keyword bids
  // A colleague changes the third keyword's bid after the preview.
  const std::string stale_id = items[4]["entityId"];
  ASSERT_EQ(server.call(admin, "PATCH", "/ads/keywords/" + stale_id, {{"bid", 3.33}}).status, 200);

  // The restore as a whole still answers 200 and confirmed; only the stale item is
  // skipped_changed, with platformConfirmed false.
  const Answer a = restore(s, {{"items", items}, {"confirmed", true}, {"requestKey", "restore-items-0001"}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["status"], "confirmed");
  ASSERT_EQ(a.body["items"].size(), 5u);
  for (const Json &i : a.body["items"]) {
    const bool stale = i["entityId"] == stale_id && i["entityKind"] == "keyword";
    EXPECT_EQ(i["status"], stale ? "skipped_changed" : "confirmed") << i.dump();
    EXPECT_EQ(i["platformConfirmed"], !stale);
  }
  // Restored here and on Amazon; the colleague's bid stays.
  const Json c = campaign(p["campaignId"]);
  EXPECT_EQ(c["budgetAmount"], row(p["rows"], "budgetAmount")["saved"]);
  EXPECT_EQ(amazon_campaign(c)["budgetAmount"],
            std::llround(row(p["rows"], "budgetAmount")["saved"].get<double>() * 100));
  EXPECT_EQ(keyword(stale_id)["bid"], 3.33);
  // items[2] is the first keyword item; its bid must now equal that keyword's saved bid in the
  // preview.
  const Json restored = keyword(items[2]["entityId"]);
  for (const Json &e : p["entities"])
    if (e["entityId"] == items[2]["entityId"] && e["entityKind"] == "keyword")
      EXPECT_EQ(restored["bid"], row(e["rows"], "bid")["saved"]);

  // History lists the newest entry first. pushedFields names each field kind once, so three kinds
  // cover five items.
  const Json h = server.call(admin, "GET", "/ads/snapshots/history?accountId=1").body[0];
  EXPECT_EQ(h["afterData"]["status"], "confirmed");
  EXPECT_EQ(h["afterData"]["items"].size(), 5u);
  EXPECT_EQ(h["afterData"]["pushedFields"], Json::array({"budgetAmount", "adGroup.defaultBid", "keyword.bid"}));
  // The operation log names the snapshot.
  const Json log = server.call(admin, "GET",
                               "/ads/audit-log?accountId=1&entityKind=campaign&entityId=" +
                                   p["campaignId"].get<std::string>())
                       .body;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0]["afterData"]["snapshotName"], s["snapshotName"]);
}

TEST_F(SnapshotsTest, WholeCampaignFormChecksVersionConfirmationFieldsAndKey) {
  const Json s = named("Weekend budget test");
  const Json p = preview(s);
  const Json c = campaign(p["campaignId"]);
  Json fields = Json::array();
  // Only rows that are both changed and restorable may be requested; budgetAmount must be among
  // them for the checks below.
  for (const Json &r : p["rows"])
    if (r["changed"].get<bool>() && r["restorable"].get<bool>())
      fields.push_back(r["field"]);
  ASSERT_TRUE(std::find(fields.begin(), fields.end(), "budgetAmount") != fields.end());
  const Json body = {{"fields", fields},
                     {"expectedVersion", p["expectedVersion"]},
                     {"confirmed", true},
                     {"requestKey", "restore-fields-0001"}};
  // Copies the valid body with one key replaced, to build each refusal.
  auto with = [&](const char *k, const Json &v) {
    Json b = body;
    b[k] = v;
    return b;
  };
  struct Case {
    Json body;
    int status;
  } refusals[] = {
      {with("confirmed", false), 422},
      {with("expectedVersion", "2020-01-01T00:00:00.000Z"), 409},
      {with("fields", {"budgetType"}), 422},   // the platform cannot take it
      {with("fields", {"campaignName"}), 422}, // unchanged
      {with("fields", {"nonsense"}), 422},
  };
  for (const Case &k : refusals)
    EXPECT_EQ(restore(s, k.body).status, k.status) << k.body.dump();
  // None of the refusals may leave a trace, either locally or in Amazon's copy.
  EXPECT_EQ(campaign(p["campaignId"]), c); // nothing changed
  EXPECT_EQ(amazon_campaign(c)["budgetAmount"],
            std::llround(c["budgetAmount"].get<double>() * 100));

  // A second call with the same requestKey and body returns the first restore's id instead of
  // running again. The same key with a different body is refused with 422.
  const Answer first = restore(s, body);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const Answer again = restore(s, body);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["restoreId"], first.body["restoreId"]);
  EXPECT_EQ(restore(s, with("fields", {"campaignName"})).status, 422); // same key, other body
  EXPECT_EQ(campaign(p["campaignId"])["budgetAmount"], row(p["rows"], "budgetAmount")["saved"]);
  // The newest history entry is the first restore's record.
  EXPECT_EQ(server.call(admin, "GET", "/ads/snapshots/history?accountId=1").body[0]["id"],
            first.body["restoreId"]);
  // A stale version after the restore: the campaign moved on.
  EXPECT_EQ(restore(s, with("requestKey", "restore-fields-0002")).status, 409);
}

TEST_F(SnapshotsTest, UnknownOutcomesAreNeverResentAndReconcileOnlyReads) {
  const Json s = named("Before the autumn bid push");
  // Runs twice, once with the forced update landing on Amazon and once with it lost; both must
  // leave the outcome unknown.
  for (bool applied : {true, false}) {
    SCOPED_TRACE(applied ? "applied" : "not applied");
    const Json p = preview(s);
    const Json c = campaign(p["campaignId"]);
    // Forces campaign.update to report an unknown outcome, passing the loop's flag; the reconcile
    // verdict expected below follows that flag.
    server.faults(forced("campaign.update", "unknown", applied));
    const Json body = {{"items", Json::array({item("campaign", p["campaignId"],
                                                   row(p["rows"], "budgetAmount"))})},
                       {"confirmed", true},
                       {"requestKey", applied ? "unknown-applied-01" : "unknown-lost-0001"}};
    const Answer a = restore(s, body);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["status"], "unknown");
    EXPECT_EQ(a.body["items"][0]["status"], "unknown");
    // Faults are cleared before the replay, so an identical answer cannot come from the fault
    // firing again.
    server.faults(Json::object());
    const Json on_amazon = amazon_campaign(c);
    // The same key answers the first outcome and sends nothing.
    EXPECT_EQ(restore(s, body).body, a.body);
    EXPECT_EQ(amazon_campaign(c), on_amazon);

    const std::string path = "/ads/snapshots/" + s["id"].get<std::string>() + "/restores/" +
                             a.body["restoreId"].get<std::string>() + "/reconcile";
    // Reconcile without confirmed is refused with 422. With confirmed it gives a verdict, and
    // reconciling the same restore again gives 409.
    EXPECT_EQ(server.call(admin, "POST", path, Json::object()).status, 422);
    const Answer r = server.call(admin, "POST", path, {{"confirmed", true}});
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["status"], applied ? "reconciled_match" : "reconciled_different");
    EXPECT_EQ(amazon_campaign(c), on_amazon); // reading only
    // The local copy follows Amazon either way.
    EXPECT_EQ(std::llround(campaign(p["campaignId"])["budgetAmount"].get<double>() * 100),
              on_amazon["budgetAmount"]);
    EXPECT_EQ(server.call(admin, "POST", path, {{"confirmed", true}}).status, 409);
    if (applied) { // put the budget back so the second round has a difference again
      server.call(admin, "PATCH", "/ads/campaigns/" + p["campaignId"].get<std::string>(),
                  {{"budgetAmount", c["budgetAmount"]}});
    }
  }
}

TEST_F(SnapshotsTest, SeededHistoryHasEveryStatusAndPendingEntriesReconcile) {
  const Json h = server.call(admin, "GET", "/ads/snapshots/history?accountId=1").body;
  std::set<std::string> statuses;
  bool legacy = false;
  // Entries whose afterData has no status set legacy. At least one of them must exist alongside
  // all five statuses.
  for (const Json &e : h) {
    if (e["afterData"].contains("status"))
      statuses.insert(e["afterData"]["status"].get<std::string>());
    else
      legacy = true;
  }
  EXPECT_TRUE(legacy);
  EXPECT_EQ(statuses, (std::set<std::string>{"pending", "unknown", "confirmed",
                                             "reconciled_match", "reconciled_different"}));
  // Reconciles every seeded pending and unknown entry. Unknown ones must match Amazon and pending
  // ones must differ.
  for (const Json &e : h) {
    const std::string st = e["afterData"].value("status", "");
    if (st != "pending" && st != "unknown")
      continue;
    const Answer r = server.call(admin, "POST",
                                 "/ads/snapshots/" + e["afterData"]["snapshotId"].get<std::string>() +
                                     "/restores/" + e["id"].get<std::string>() + "/reconcile",
                                 {{"confirmed", true}});
    EXPECT_EQ(r.body["status"], st == "unknown" ? "reconciled_match" : "reconciled_different");
  }
  // A viewer may read but not restore.
  const Caller viewer = server.sign_in("demo", "viewer");
  const Json s = named("Weekend budget test");
  EXPECT_EQ(server.call(viewer, "GET", "/ads/snapshots?accountId=1").status, 200);
  // expectedVersion "x" is no real version, so a 403 shows the role refusal comes before any
  // version check.
  EXPECT_EQ(server.call(viewer, "POST", "/ads/snapshots/" + s["id"].get<std::string>() + "/restore",
                        {{"fields", {"budgetAmount"}}, {"confirmed", true},
                         {"requestKey", "viewer-key-0001"}, {"expectedVersion", "x"}})
                .status,
            403);
}


TEST_F(SnapshotsTest, ALapsedAuthorizationChangesTheLocalCopyOnly) {
  const std::string account = "6"; // the demo's account that needs authorizing again
  Json s;
  for (const Json &x : snapshots(account))
    if (x["snapshotName"] == "Before the autumn bid push")
      s = x;
  ASSERT_FALSE(s.is_null());
  const Json p = preview(s);
  // The preview reports the lapsed account as not usable for reaching Amazon.
  EXPECT_EQ(p["accountUsable"], false);
  const Json budget = row(p["rows"], "budgetAmount");
  // Finds Amazon's budget for this campaign by joining account 6's Amazon campaigns to the local
  // list on platformCampaignId; null if nothing matches.
  auto amazon_budget = [&] {
    for (const Json &e : server.on_amazon(6, "campaign"))
      for (const Json &c : server.call(admin, "GET", "/ads/campaigns?accountId=6").body)
        if (c["id"] == p["campaignId"] && e["platformId"] == c["platformCampaignId"])
          return e["data"]["budgetAmount"];
    return Json(nullptr);
  };
  const Json before = amazon_budget();
  const Answer a = restore(s, {{"items", Json::array({item("campaign", p["campaignId"], budget)})},
                               {"confirmed", true},
                               {"requestKey", "lapsed-account-01"}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // The item is confirmed locally, but platformConfirmed is false and Amazon's budget is
  // unchanged. History lists budgetAmount under localOnlyFields, not pushedFields.
  EXPECT_EQ(a.body["items"][0]["status"], "confirmed");
  EXPECT_EQ(a.body["items"][0]["platformConfirmed"], false);
  EXPECT_EQ(amazon_budget(), before);
  const Json h = server.call(admin, "GET", "/ads/snapshots/history?accountId=6").body[0];
  EXPECT_EQ(h["afterData"]["localOnlyFields"], Json::array({"budgetAmount"}));
  EXPECT_EQ(h["afterData"]["pushedFields"], Json::array());
}

} // namespace
