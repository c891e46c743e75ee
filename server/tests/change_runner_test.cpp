// The change path (change/runner.hpp) over real HTTP, against a small "gadget" family that this
// test binary registers: versions, platform rejections, unknown outcomes and their reconciliation,
// a crash between the platform and the store, the audit log, and bulk changes item by item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "change/http_change.hpp"
#include "http/family.hpp"
#include "http/services.hpp"
#include "server_fixture.hpp"
#include "sim/platform.hpp"
#include "store/database.hpp"

using talvex::Json;
using namespace talvex::testing;
namespace change = talvex::change;
namespace store = talvex::store;
namespace sim = talvex::sim;
using talvex::http::Ctx;
using talvex::http::Reply;

namespace {

// Account id put on every gadget's Current and platform entity; the audit filter below expects
// hits for accountId=7 and none for accountId=8.
constexpr std::int64_t kAccount = 7;

// Version 1 of the "test_gadgets" migration. The version column starts at 1 on insert and is
// bumped by each stored change; it is the value clients see as "updatedAt".
const store::MigrationRegistrar gadget_schema("test_gadgets", {{1, "gadgets", R"sql(
CREATE TABLE test_gadgets (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  budget INTEGER NOT NULL,
  platform_id TEXT NOT NULL,
  version INTEGER NOT NULL
);
)sql"}});

// Expects the column order id, name, budget, platform_id, version. Column 4 (version) goes out as
// "updatedAt", so a fresh gadget answers "1", and that string is what callers send back as
// expectedVersion. platform_id is never exposed.
Json gadget_json(store::Statement &s) {
  return {{"id", std::to_string(s.int64(0))},
          {"name", s.text(1)},
          {"budgetAmount", s.int64(2)},
          {"updatedAt", std::to_string(s.int64(4))}};
}

// Budget changes of a gadget, the way a feature family declares them.
const change::EntityOps kBudget{
    .entity_kind = "gadget",
    .action = "update_budget",
    .load = [](store::Connection &c, const change::Item &item) -> std::optional<change::Current> {
      // A missing row gives nullopt, which the runner reports per item as not_found (the 999999 id
      // in the bulk and batch tests).
      auto s = c.query("SELECT id, name, budget, platform_id, version FROM test_gadgets WHERE "
                       "id = ?",
                       item.entity_id);
      if (!s.step())
        return std::nullopt;
      // The Current holds the version as a string, which is compared with expectedVersion: a stale
      // "0" yields 409 with this value as currentVersion. Next come the before-data (name and
      // budget, as audit beforeData shows them), the platform id the call and observe steps use,
      // and the account.
      return change::Current{std::to_string(s.int64(4)),
                             {{"name", s.text(1)}, {"budgetAmount", s.int64(2)}},
                             s.text(3),
                             kAccount};
    },
    .call =
        [](sim::Platform &p, const change::Current &current, const change::Item &item) {
          // Sends the validated request JSON unchanged to the platform copy named by the loaded
          // platform id. Forced faults keyed "gadget.update" hit this call.
          return p.update("gadget", current.platform_id, item.request);
        },
    .store =
        [](store::Connection &c, const change::Current &, const change::Item &item,
           const sim::PlatformResult &) {
          // Runs only after the platform accepted: writes the requested budget and bumps the
          // version, so any earlier expectedVersion now conflicts.
          c.exec("UPDATE test_gadgets SET budget = ?, version = version + 1 WHERE id = ?",
                 item.request["budgetAmount"].get<std::int64_t>(), item.entity_id);
          // Re-reads the row so the returned record has the same shape as GET. The Stored carries
          // the new version as "updatedAt", the after-data the audit shows as afterData, and the
          // record sent back as the 200 body or bulk "record".
          auto s = c.query("SELECT id, name, budget, platform_id, version FROM test_gadgets "
                           "WHERE id = ?",
                           item.entity_id);
          s.step();
          Json answer = gadget_json(s);
          return change::Stored{
              "",
              answer["updatedAt"],
              {{"name", answer["name"]}, {"budgetAmount", answer["budgetAmount"]}},
              answer};
        },
    .observe =
        [](sim::Platform &p, const change::Current &current, const change::Item &item) {
          // Used by reconciliation. It reads the platform's copy and confirms only if its
          // budgetAmount equals the requested one; an unreadable entity or a missing field
          // (compared as null) counts as rejected. Example: requested 400 with platform at 400
          // gives Confirmed, so the audit entry is "reconciled". Requested 450 with platform still
          // at 400 gives Rejected, logged as "not_applied".
          sim::PlatformResult r;
          auto seen = p.read("gadget", current.platform_id);
          const bool there =
              seen && seen->data.value("budgetAmount", Json()) == item.request["budgetAmount"];
          r.outcome = there ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
          r.entity = seen;
          return r;
        },
};

// Validates budgetAmount as an integer with bounds 0 and 1000000, so 5 passes here and is refused
// only by the platform's own minimum. expectedVersion and requestKey are optional strings bounded
// by 64. Without a version no conflict check is asked for, and without a key no intent is recorded
// for replay.
change::Item budget_item(const std::string &id, const Json &b) {
  change::Item item{
      .entity_id = id,
      .request = {{"budgetAmount", talvex::http::field::integer(b, "budgetAmount", 0, 1000000)}}};
  if (b.contains("expectedVersion"))
    item.expected_version = talvex::http::field::string(b, "expectedVersion", 64);
  if (b.contains("requestKey"))
    item.intent_key = talvex::http::field::string(b, "requestKey", 64);
  return item;
}

// Test-only routes for the gadget family. Only PATCH, bulk, batch and reconcile go through the
// change path; create and GET touch the table directly.
void gadget_routes(talvex::http::Router &r, talvex::http::Services &s) {
  // Set-up only: a gadget as both sides hold it, without the change path.
  r.post("/test-probe/gadgets", {}, [&s](Ctx &c) -> Reply {
    // Body fields are optional: name defaults to empty and budgetAmount to 100.
    const Json &b = c.body();
    // Writes the platform entity and the local row in one write callback, so both sides start
    // equal at version 1. The platform id is "p-", the current time in ms, then the name.
    // company_id comes from the caller's organisation.
    return s.db.write([&](store::Connection &conn) {
      sim::PlatformEntity e{"gadget", "p-" + std::to_string(store::now_ms()) + b.value("name", ""),
                            kAccount, Json{{"budgetAmount", b.value("budgetAmount", 100)}}};
      sim::Platform::put(conn, e);
      conn.exec("INSERT INTO test_gadgets (company_id, name, budget, platform_id, version) "
                "VALUES (?, ?, ?, ?, 1)",
                c.auth().org_id, b.value("name", ""), b.value("budgetAmount", 100), e.platform_id);
      // Reads the inserted row back by last_insert_rowid to answer 201 in the GET shape.
      auto q = conn.query("SELECT id, name, budget, platform_id, version FROM test_gadgets WHERE "
                          "id = ?",
                          conn.last_insert_rowid());
      q.step();
      return Reply::created(gadget_json(q));
    });
  });
  r.get("/test-probe/gadgets/{id}", {}, [&s](Ctx &c) -> Reply {
    return s.db.read([&](store::Connection &conn) -> Reply {
      auto q = conn.query("SELECT id, name, budget, platform_id, version FROM test_gadgets WHERE "
                          "id = ?",
                          c.param("id"));
      // A missing id is a 404 ApiError rather than an empty body.
      if (!q.step())
        throw talvex::http::ApiError(404, "not_found", "no gadget");
      return gadget_json(q);
    });
  });
  r.patch("/test-probe/gadgets/{id}", {}, [](Ctx &c) -> Reply {
    // One change through run_one. The tests see 200 stored, 202 unknown, 409 conflict or blocked,
    // and 422 rejected.
    return change::run_one(c, kBudget, budget_item(c.param("id"), c.body()));
  });
  r.post("/test-probe/gadgets/bulk", {}, [](Ctx &c) -> Reply {
    std::vector<change::Item> items;
    // Each element needs an "id" (at() throws without it). run_each answers 200 with per-item
    // results and succeeded/failed counts, even when items fail.
    for (const Json &i : c.body().at("items"))
      items.push_back(budget_item(i.at("id"), i));
    return change::run_each(c, kBudget, items);
  });
  // Batches: an item marked "skip" is left out by the opening hook after it wrote something.
  r.post("/test-probe/gadgets/batch", {}, [&s](Ctx &c) -> Reply {
    // Each BatchItem pairs kBudget with the calling actor and an item; skip is kept in a parallel
    // vector by index.
    std::vector<change::BatchItem> items;
    std::vector<bool> skip;
    for (const Json &i : c.body().at("items")) {
      items.push_back({&kBudget, change::actor_of(c), budget_item(i.at("id"), i)});
      skip.push_back(i.value("skip", false));
    }
    Json settled = Json::array();
    change::BatchHooks hooks;
    // Runs before an item opens, writing name='touched' first and then returning false for skipped
    // items. The test shows that write is dropped for a skipped item but kept for an opened one,
    // even one later refused by a version conflict.
    hooks.before_open = [&](store::Connection &conn, std::size_t i) {
      conn.exec("UPDATE test_gadgets SET name = 'touched' WHERE id = ?", items[i].item.entity_id);
      return !skip[i];
    };
    // Records every settled item as index and status name. The EXPECT checks the hook runs inside
    // an open transaction, so its writes land together with the item's outcome.
    hooks.settled = [&](store::Connection &conn, std::size_t i, const change::Outcome &o) {
      EXPECT_TRUE(conn.in_transaction());
      settled.push_back({{"index", i}, {"status", o.status_name()}});
    };
    Json out = Json::array();
    // Results come back in input order, each through outcome_json; "settled" shows the order in
    // which the hook fired.
    for (const change::Outcome &o : change::apply_batch(s.db, s.faults, items, hooks))
      out.push_back(change::outcome_json(o));
    return Json{{"results", out}, {"settled", settled}};
  });
  r.post("/test-probe/gadget-changes/{id}/reconcile", {}, [](Ctx &c) -> Reply {
    // The id is the changeId from a 202 or a blocking 409 body; stoll throws on non-numeric text.
    // A change already settled answers 409.
    return change::reconcile_one(c, kBudget, std::stoll(c.param("id")));
  });
}

// Registers the family so the test server mounts gadget_routes.
TALVEX_FAMILY(test_gadgets, .routes = gadget_routes);

// Test helper bound to one server and one logged-in user's tokens; every request carries that
// user's access token.
struct Client {
  TestServer &server;
  Tokens who;

  // Builds the full /api/v1 path and bearer header itself and sends the body as JSON.
  httplib::Result patch(const std::string &id, const Json &body) const {
    return server.client().Patch(("/api/v1/test-probe/gadgets/" + id).c_str(),
                                 {{"Authorization", "Bearer " + who.access}}, body.dump(),
                                 "application/json");
  }
  Json gadget(const std::string &id) const {
    return json_of(server.get("/test-probe/gadgets/" + id, who.access));
  }
  Json create(const std::string &name, int budget = 100) const {
    return json_of(
        server.post("/test-probe/gadgets", {{"name", name}, {"budgetAmount", budget}}, who.access));
  }
  Json audit(const std::string &id) const {
    return json_of(server.get("/ads/audit-log?entityKind=gadget&entityId=" + id, who.access));
  }
  // Forces the next "gadget.update" platform call to report the given outcome. applied says
  // whether the platform still keeps the change: the reconcile tests find the budget present with
  // true and absent with false.
  void force(const std::string &outcome, bool applied = false) const {
    auto r = server.put("/test-hooks/faults", {{"forced",
                                                {{{"operation", "gadget.update"},
                                                  {"outcome", outcome},
                                                  {"applied", applied},
                                                  {"message", "forced " + outcome}}}}});
    ASSERT_EQ(r->status, 200) << r->body;
  }
  // Reads the platform's own copy outside HTTP, through a Platform built on the app's database and
  // fault set. The budget comes back as its JSON dump, e.g. "250".
  std::string platform_budget(const std::string &id) const {
    return server.app().services().db.read([&](store::Connection &c) {
      auto pid = c.scalar_text("SELECT platform_id FROM test_gadgets WHERE id = ?", id);
      return sim::Platform(server.app().services().db, server.app().services().faults)
          .read("gadget", *pid)
          ->data["budgetAmount"]
          .dump();
    });
  }
};

TEST(ChangeRunner, ASuccessIsStoredWithExactlyOneAuditEntry) {
  // A stored change must appear in the platform and the store and be audited exactly once with
  // before and after data.
  TestServer server;
  Client c{server, server.login("demo", "admin")};
  const Json g = c.create("alpha", 100);
  const std::string id = g["id"];

  auto r = c.patch(id, {{"budgetAmount", 250}, {"expectedVersion", g["updatedAt"]}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json_of(r)["budgetAmount"], 250);
  EXPECT_EQ(c.gadget(id)["budgetAmount"], 250);
  EXPECT_EQ(c.platform_budget(id), "250");

  const Json log = c.audit(id);
  ASSERT_EQ(log.size(), 1u) << log.dump();
  const Json &e = log[0];
  EXPECT_EQ(e["entityKind"], "gadget");
  EXPECT_EQ(e["entityId"], id);
  EXPECT_EQ(e["action"], "update_budget");
  EXPECT_EQ(e["source"], "manual");
  EXPECT_EQ(e["result"], "succeeded");
  EXPECT_EQ(e["beforeData"], (Json{{"name", "alpha"}, {"budgetAmount", 100}}));
  EXPECT_EQ(e["afterData"], (Json{{"name", "alpha"}, {"budgetAmount", 250}}));
  EXPECT_FALSE(e["performedBy"].get<std::string>().empty());
  EXPECT_TRUE(e["performedAt"].is_string());

  // Filters: by account, newest first, limit; another organisation sees nothing.
  c.patch(id, {{"budgetAmount", 300}});
  // The log is newest first: with limit=1 only the second change (300) is listed.
  Json by_account = json_of(server.get("/ads/audit-log?accountId=7&limit=1", c.who.access));
  ASSERT_EQ(by_account.size(), 1u);
  EXPECT_EQ(by_account[0]["afterData"]["budgetAmount"], 300);
  EXPECT_TRUE(json_of(server.get("/ads/audit-log?accountId=8", c.who.access)).empty());
  // limit=0 is refused as a bad request.
  EXPECT_EQ(server.get("/ads/audit-log?limit=0", c.who.access)->status, 400);
}

TEST(ChangeRunner, RefusalsAndRejectionsStoreNothing) {
  TestServer server;
  Client c{server, server.login("demo", "admin")};
  const Json g = c.create("beta", 100);
  const std::string id = g["id"];

  // A stale version: 409 with the current one; Amazon is not asked.
  auto stale = c.patch(id, {{"budgetAmount", 200}, {"expectedVersion", "0"}});
  EXPECT_EQ(stale->status, 409);
  EXPECT_EQ(json_of(stale)["code"], "version_conflict");
  EXPECT_EQ(json_of(stale)["currentVersion"], g["updatedAt"]);
  EXPECT_EQ(c.platform_budget(id), "100");

  // Amazon rejects: 422, nothing stored, and the key is free for a corrected retry.
  c.force("rejected");
  // The forced rejection answers 422 with the forced message and leaves the key unused.
  auto rejected = c.patch(id, {{"budgetAmount", 200}, {"requestKey", "key-rejected-1"}});
  EXPECT_EQ(rejected->status, 422);
  EXPECT_EQ(json_of(rejected)["code"], "platform_rejected");
  EXPECT_EQ(json_of(rejected)["message"], "forced rejected");

  // Amazon's own rule (a budget below the minimum) takes the same way.
  EXPECT_EQ(c.patch(id, {{"budgetAmount", 5}})->status, 422);

  // Rejections store nothing: the gadget still equals its creation answer, version included.
  EXPECT_EQ(c.gadget(id), g);
  EXPECT_EQ(c.platform_budget(id), "100");
  // The log keeps both rejections (not the refused stale one), with the request as sent.
  const Json log = c.audit(id);
  ASSERT_EQ(log.size(), 2u) << log.dump();
  for (const Json &e : log) {
    EXPECT_EQ(e["result"], "rejected");
    EXPECT_EQ(e["beforeData"], (Json{{"name", "beta"}, {"budgetAmount", 100}}));
  }
  // Newest first: log[0] is the budget-5 request and log[1] the forced one; afterData holds the
  // request as sent.
  EXPECT_EQ(log[0]["afterData"], (Json{{"budgetAmount", 5}}));
  EXPECT_EQ(log[1]["afterData"], (Json{{"budgetAmount", 200}}));
  // The same requestKey that was rejected now goes through, because a rejection leaves no answer
  // to replay.
  EXPECT_EQ(c.patch(id, {{"budgetAmount", 200}, {"requestKey", "key-rejected-1"}})->status, 200);
  EXPECT_EQ(c.audit(id)[0]["result"], "succeeded");
}

TEST(ChangeRunner, AnUnknownOutcomeBlocksRepeatsUntilReconciled) {
  TestServer server;
  Client c{server, server.login("demo", "admin")};
  const std::string id = c.create("gamma", 100)["id"];

  // The platform reports unknown but keeps the budget of 400, so reconciliation will confirm it.
  c.force("unknown", /*applied=*/true);
  const Json body = {{"budgetAmount", 400}, {"requestKey", "key-unknown-1"}};
  auto first = c.patch(id, body);
  // 202 carries the changeId needed to reconcile; the local budget stays 100.
  ASSERT_EQ(first->status, 202) << first->body;
  const Json answer = json_of(first);
  EXPECT_EQ(answer["status"], "unknown");
  const std::string change_id = answer["changeId"];
  EXPECT_EQ(c.gadget(id)["budgetAmount"], 100); // not stored as a success
  const Json open = c.audit(id);
  ASSERT_EQ(open.size(), 1u) << open.dump();
  EXPECT_EQ(open[0]["result"], "unknown");
  EXPECT_EQ(open[0]["beforeData"]["budgetAmount"], 100);
  EXPECT_EQ(open[0]["afterData"], (Json{{"budgetAmount", 400}}));

  // Neither the same intent nor another change of the entity is sent while it is open.
  auto repeat = c.patch(id, body);
  EXPECT_EQ(repeat->status, 409);
  EXPECT_EQ(json_of(repeat)["code"], "outcome_unknown");
  auto other = c.patch(id, {{"budgetAmount", 500}});
  EXPECT_EQ(other->status, 409);
  EXPECT_EQ(json_of(other)["changeId"], change_id);

  // Reconciling reads Amazon (which did apply it): stored and audited, once.
  auto settled = server.post("/test-probe/gadget-changes/" + change_id + "/reconcile",
                             Json::object(), c.who.access);
  // observe finds 400 on the platform, so the change is stored and logged once more as
  // "reconciled".
  ASSERT_EQ(settled->status, 200) << settled->body;
  EXPECT_EQ(json_of(settled)["status"], "succeeded");
  EXPECT_EQ(c.gadget(id)["budgetAmount"], 400);
  const Json log = c.audit(id);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["result"], "reconciled");
  EXPECT_EQ(log[0]["afterData"]["budgetAmount"], 400);
  EXPECT_EQ(server
                .post("/test-probe/gadget-changes/" + change_id + "/reconcile", Json::object(),
                      c.who.access)
                ->status,
            409);

  // Now the intent has an answer: the repeat replays it.
  auto replayed = c.patch(id, body);
  // With the intent settled, the repeat replays the stored answer, marked by the header, and adds
  // no audit entry.
  EXPECT_EQ(replayed->status, 200);
  EXPECT_EQ(replayed->get_header_value("Idempotent-Replayed"), "true");
  EXPECT_EQ(c.audit(id).size(), 2u);

  // A check that finds the change absent on Amazon is logged too, and frees the entity.
  c.force("unknown", /*applied=*/false);
  // applied=false: the platform drops 450 although the answer is unknown.
  auto lost = c.patch(id, {{"budgetAmount", 450}});
  ASSERT_EQ(lost->status, 202) << lost->body;
  const std::string lost_id = json_of(lost)["changeId"];
  auto absent = server.post("/test-probe/gadget-changes/" + lost_id + "/reconcile",
                            Json::object(), c.who.access);
  EXPECT_EQ(json_of(absent)["status"], "failed");
  const Json after = c.audit(id);
  // Newest first: not_applied, unknown, reconciled, unknown. The local budget stays 400 and a new
  // change of the entity is accepted.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0]["result"], "not_applied");
  EXPECT_EQ(after[1]["result"], "unknown");
  EXPECT_EQ(c.gadget(id)["budgetAmount"], 400);
  EXPECT_EQ(c.patch(id, {{"budgetAmount", 450}})->status, 200);
}

TEST(ChangeRunner, ACrashBetweenPlatformAndStoreIsUnknownAfterRestart) {
  // The database lives in a file so the open change outlives the first server. The pid keeps
  // parallel test processes from sharing a file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("talvex-change-crash-" + std::to_string(::getpid()) + ".db"))
                               .string();
  talvex::Settings settings = test_settings();
  settings.db_path = path;
  std::string id;
  const Json body = {{"budgetAmount", 600}, {"requestKey", "key-crash-0001"}};
  {
    TestServer server(settings);
    Client c{server, server.login("demo", "admin")};
    id = c.create("delta", 100)["id"];
    // The crash flag stops the runner after the platform call and before the store step, so the
    // PATCH answers 500 while the platform already holds 600.
    ASSERT_EQ(
        server.put("/test-hooks/faults", {{"flags", {{change::kCrashAfterPlatformFlag, true}}}})
            ->status,
        200);
    EXPECT_EQ(c.patch(id, body)->status, 500);
    EXPECT_EQ(c.platform_budget(id), "600"); // Amazon has it; this server never stored it
  }
  {
    // A second server opens the same file. The audit log is empty, yet the repeat and a different
    // change are both blocked as outcome_unknown, so the open change was kept in the database.
    TestServer server(settings);
    Client c{server, server.login("demo", "admin")};
    EXPECT_EQ(c.gadget(id)["budgetAmount"], 100);
    EXPECT_TRUE(c.audit(id).empty());
    auto repeat = c.patch(id, body);
    EXPECT_EQ(repeat->status, 409);
    EXPECT_EQ(json_of(repeat)["code"], "outcome_unknown");
    auto other = c.patch(id, {{"budgetAmount", 700}});
    ASSERT_EQ(other->status, 409);
    const std::string change_id = json_of(other)["changeId"];
    auto settled = server.post("/test-probe/gadget-changes/" + change_id + "/reconcile",
                               Json::object(), c.who.access);
    // Reconciling reads 600 on the platform and stores it.
    EXPECT_EQ(json_of(settled)["status"], "succeeded");
    EXPECT_EQ(c.gadget(id)["budgetAmount"], 600);
  }
  // Removes the database file and its WAL and shared-memory side files.
  for (const char *suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(path + suffix);
}

TEST(ChangeRunner, ABulkChangeAnswersPerItem) {
  TestServer server;
  Client c{server, server.login("demo", "admin")};
  // Items cover a success, a stale version, a second success and an unknown id; only the stale and
  // unknown ones fail.
  const Json a = c.create("a"), b = c.create("b"), d = c.create("d");
  auto r =
      server.post("/test-probe/gadgets/bulk",
                  {{"items",
                    {{{"id", a["id"]}, {"budgetAmount", 150}, {"expectedVersion", a["updatedAt"]}},
                     {{"id", b["id"]}, {"budgetAmount", 150}, {"expectedVersion", "0"}},
                     {{"id", d["id"]}, {"budgetAmount", 150}, {"expectedVersion", d["updatedAt"]}},
                     {{"id", "999999"}, {"budgetAmount", 150}}}}},
                  c.who.access);
  ASSERT_EQ(r->status, 200) << r->body;
  const Json out = json_of(r);
  EXPECT_EQ(out["succeeded"], 2);
  EXPECT_EQ(out["failed"], 2);
  const Json &results = out["results"];
  EXPECT_EQ(results[0]["status"], "succeeded");
  EXPECT_EQ(results[0]["record"]["budgetAmount"], 150);
  EXPECT_EQ(results[1]["status"], "failed");
  EXPECT_EQ(results[1]["code"], "version_conflict");
  EXPECT_EQ(results[2]["status"], "succeeded");
  EXPECT_EQ(results[3]["code"], "not_found");
  // The refused item keeps its budget and leaves no audit entry.
  EXPECT_EQ(c.gadget(b["id"])["budgetAmount"], 100);
  EXPECT_EQ(c.audit(a["id"]).size(), 1u);
  EXPECT_TRUE(c.audit(b["id"]).empty());
}

// A batch takes the same path as single changes, item by item: refusals stop their own item only,
// a left-out item keeps nothing its hook wrote, every outcome is recorded with its hook, and an
// unknown outcome blocks the entity as before.
TEST(ChangeRunner, ABatchSettlesEachItemOnTheSamePath) {
  TestServer server;
  Client c{server, server.login("demo", "admin")};
  const Json a = c.create("a"), b = c.create("b"), d = c.create("d"), e = c.create("e");
  // Posts a batch and returns its JSON, checking the request itself answered 200.
  auto batch = [&](const Json &items) {
    auto r = server.post("/test-probe/gadgets/batch", {{"items", items}}, c.who.access);
    EXPECT_EQ(r->status, 200) << r->body;
    return json_of(r);
  };
  // Five items: success, stale version, skipped by the hook, unknown id, and a budget under the
  // platform minimum.
  const Json out =
      batch({{{"id", a["id"]}, {"budgetAmount", 150}, {"expectedVersion", a["updatedAt"]}},
             {{"id", b["id"]}, {"budgetAmount", 150}, {"expectedVersion", "0"}},
             {{"id", d["id"]}, {"budgetAmount", 150}, {"skip", true}},
             {{"id", "999999"}, {"budgetAmount", 150}},
             {{"id", e["id"]}, {"budgetAmount", 5}}});
  const Json &results = out["results"];
  ASSERT_EQ(results.size(), 5u) << out.dump();
  EXPECT_EQ(results[0]["status"], "succeeded");
  EXPECT_EQ(results[0]["record"]["budgetAmount"], 150);
  EXPECT_EQ(results[1]["code"], "version_conflict");
  EXPECT_EQ(results[2]["code"], "not_opened");
  EXPECT_EQ(results[3]["code"], "not_found");
  EXPECT_EQ(results[4]["code"], "platform_rejected"); // under Amazon's minimum
  // Every item but the left-out one reached the outcome hook, in order.
  EXPECT_EQ(out["settled"], (Json{{{"index", 1}, {"status", "failed"}},
                                  {{"index", 3}, {"status", "failed"}},
                                  {{"index", 0}, {"status", "succeeded"}},
                                  {{"index", 4}, {"status", "failed"}}}));
  // Only item 0 reached both the store and the platform.
  EXPECT_EQ(c.gadget(a["id"])["budgetAmount"], 150);
  EXPECT_EQ(c.platform_budget(a["id"]), "150");
  EXPECT_EQ(c.gadget(b["id"])["budgetAmount"], 100);
  // d's hook write was dropped with the skipped item, while b kept its "touched" name although its
  // change was refused.
  EXPECT_EQ(c.gadget(d["id"])["name"], "d"); // the hook's write went with the item
  EXPECT_EQ(c.gadget(b["id"])["name"], "touched");
  EXPECT_EQ(c.audit(a["id"]).size(), 1u);
  EXPECT_TRUE(c.audit(b["id"]).empty());
  EXPECT_TRUE(c.audit(d["id"]).empty());
  // The platform rejection is audited; the version conflict and the skipped item are not.
  ASSERT_EQ(c.audit(e["id"]).size(), 1u);
  EXPECT_EQ(c.audit(e["id"])[0]["result"], "rejected");

  // An unknown answer (forced for the first call) stays unknown, audited, and blocks later
  // changes of its entity; the next item goes on.
  c.force("unknown", /*applied=*/true);
  // Only the first platform call, for d, is forced unknown; a's call is normal and succeeds.
  const Json lost = batch({{{"id", d["id"]}, {"budgetAmount", 160}},
                           {{"id", a["id"]}, {"budgetAmount", 160}}})["results"];
  EXPECT_EQ(lost[0]["status"], "unknown") << lost.dump();
  EXPECT_EQ(lost[1]["status"], "succeeded") << lost.dump();
  EXPECT_EQ(c.gadget(d["id"])["budgetAmount"], 100);
  EXPECT_EQ(c.gadget(a["id"])["budgetAmount"], 160);
  // d stays at 100 with an open "unknown" entry, so a later PATCH of it is blocked with 409.
  EXPECT_EQ(c.audit(d["id"])[0]["result"], "unknown");
  auto blocked = c.patch(d["id"], {{"budgetAmount", 170}});
  EXPECT_EQ(blocked->status, 409);
  EXPECT_EQ(json_of(blocked)["code"], "outcome_unknown");
}

} // namespace
