// The shared write-safety machinery (versions, confirmation, idempotency ledger) and the fault
// settings, exercised through a small probe family over real HTTP.
#include <gtest/gtest.h>

#include <thread>

#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "server_fixture.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

using talvex::Json;
using namespace talvex::testing;
namespace ws = talvex::http::write_safety;
using talvex::http::ApiError;
using talvex::http::Ctx;
using talvex::http::Reply;

namespace {

// State of the probe family: widgets created through once(), and a gate that holds a creation
// half-way so a test can send a repeat while the first request still runs.
struct Probe {
  // Guards every field below; the handler and the test both lock it.
  std::mutex m;
  // Wakes the test when held is set and wakes the handler when hold is cleared.
  std::condition_variable cv;
  // Set by the test to pause the next creation inside once().
  bool hold = false;
  // Set by the handler once it is paused, so the test knows the first request is in flight.
  bool held = false;
  // Counts creations whose body actually ran, so replays must leave it unchanged.
  int created = 0;
  // Current version stamp per widget id, read and replaced by the PATCH route.
  std::map<std::string, std::string> versions;
};
// A function-local static shared by every TestServer in the process. Tests therefore compare
// created against a value read at their start, not against zero.
Probe &probe() {
  static Probe p;
  return p;
}

void probe_routes(talvex::http::Router &r, talvex::http::Services &s) {
  r.post("/test-probe/widgets", {}, [&s](Ctx &c) -> Reply {
    const Json &b = c.body();
    // Confirmation and key are checked before once(), so a missing confirmation or a malformed key
    // is refused before any ledger entry is made.
    ws::require_confirmed(b);
    std::string key = ws::require_request_key(b);
    // once() runs the lambda only for a key not seen before within the ledger kind
    // "widget.create". Otherwise it answers from the ledger.
    return ws::once(s, c, "widget.create", key, b, [&]() -> Reply {
      // A 422 thrown here leaves the key reusable, as the "bad" then "gamma" requests show.
      if (b.value("name", "") == "bad")
        throw ApiError(422, "invalid_field", "name is not acceptable");
      auto &p = probe();
      std::unique_lock lock(p.m);
      // While hold is set, the handler marks itself held and waits. The wait releases the lock so
      // the test can clear hold.
      if (p.hold) {
        p.held = true;
        p.cv.notify_all();
        p.cv.wait(lock, [&] { return !p.hold; });
      }
      std::string id = "w" + std::to_string(++p.created);
      // Each creation gets a fresh stamp from next_version, which is also returned as updatedAt.
      p.versions[id] = ws::next_version();
      return Reply::created(
          {{"id", id}, {"name", b.value("name", "")}, {"updatedAt", p.versions[id]}});
    });
  });
  // Looks up the widget under the lock, compares expectedVersion with its stored stamp, then
  // replaces the stamp.
  r.patch("/test-probe/widgets/{id}", {}, [](Ctx &c) -> Reply {
    auto &p = probe();
    std::lock_guard lock(p.m);
    auto it = p.versions.find(c.param("id"));
    if (it == p.versions.end())
      throw ApiError(404, "not_found", "no widget");
    // A missing or non-string expectedVersion gives 400. A mismatch gives 409 version_conflict,
    // carrying the current stamp.
    ws::require_expected_version(c.body(), it->second, "expectedVersion", "widget");
    it->second = ws::next_version();
    return Json{{"id", it->first}, {"updatedAt", it->second}};
  });
}

// Registers probe_routes as a family, so TestServer serves the probe routes.
TALVEX_FAMILY(write_safety_probe, .routes = probe_routes);

// A creation body that passes both the key check and the confirmation check.
Json widget(const std::string &key, const std::string &name) {
  return {{"requestKey", key}, {"name", name}, {"confirmed", true}};
}

TEST(WriteSafety, RepeatedRequestKeyAnswersTheFirstOutcome) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  // Read first because probe() outlives each TestServer.
  const int before = probe().created;
  const std::string key = "3f2b8c1e-6a4d-4e1f-9b7a-0c5d2e8f1a3b";

  auto first = server.post("/test-probe/widgets", widget(key, "alpha"), admin.access);
  ASSERT_EQ(first->status, 201) << first->body;
  auto repeat = server.post("/test-probe/widgets", widget(key, "alpha"), admin.access);
  ASSERT_EQ(repeat->status, 201);
  // A replay returns the first response body and adds the Idempotent-Replayed header.
  EXPECT_EQ(json_of(repeat), json_of(first));
  EXPECT_EQ(repeat->get_header_value("Idempotent-Replayed"), "true");
  EXPECT_EQ(probe().created, before + 1) << "a repeat must never make a second object";

  // The same key with a different name is refused as reuse, not replayed.
  auto other_payload = server.post("/test-probe/widgets", widget(key, "beta"), admin.access);
  EXPECT_EQ(other_payload->status, 422);
  EXPECT_EQ(json_of(other_payload)["code"], "request_key_reused");

  // Keys are per organisation: another company's identical key is its own intent.
  auto ticket = json_of(server.post("/test-hooks/launcher-tickets",
                                    {{"company", "sso-demo"}, {"username", "alice"}}))["ticket"];
  // Obtains a token for another company through a launcher ticket and handoff.
  std::string alice =
      json_of(server.post("/auth/launcher-handoff", {{"ticket", ticket}}))["access_token"];
  auto theirs = server.post("/test-probe/widgets", widget(key, "alpha"), alice);
  ASSERT_EQ(theirs->status, 201);
  // The same key and body under another company create a new widget with its own id.
  EXPECT_NE(json_of(theirs)["id"], json_of(first)["id"]);

  // A refusal means nothing happened: the same key works for the corrected request.
  const std::string key2 = "k-000000000002";
  EXPECT_EQ(server.post("/test-probe/widgets", widget(key2, "bad"), admin.access)->status, 422);
  EXPECT_EQ(server.post("/test-probe/widgets", widget(key2, "gamma"), admin.access)->status, 201);

  // Malformed keys and a missing confirmation are refused before any work.
  for (const std::string &bad :
       std::vector<std::string>{"short", "has space in it", std::string(129, 'a')})
    EXPECT_EQ(server.post("/test-probe/widgets", widget(bad, "x"), admin.access)->status, 400)
        << bad;
  // A valid key, but confirmed is false.
  Json unconfirmed = widget("k-000000000003", "x");
  unconfirmed["confirmed"] = false;
  auto refused = server.post("/test-probe/widgets", unconfirmed, admin.access);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(json_of(refused)["code"], "confirmation_required");
}

TEST(WriteSafety, RepeatWhileTheFirstRunsIsRefusedNotRunTwice) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  const std::string key = "k-inflight-0001";
  {
    // hold is set before the thread starts, so the first request is sure to pause.
    std::lock_guard lock(probe().m);
    probe().hold = true;
    probe().held = false;
  }
  int first_status = 0;
  Json first_body;
  // Sends the first request on its own thread. A missing response is recorded as -1.
  std::thread t([&] {
    auto r = server.post("/test-probe/widgets", widget(key, "slow"), admin.access);
    first_status = r ? r->status : -1;
    first_body = json_of(r);
  });
  // Waits until the handler is paused inside once(), so the repeat arrives while the first request
  // is running.
  ASSERT_TRUE(wait_for(probe().m, probe().cv, [] { return probe().held; }));

  // The repeat finds the key in progress and is refused with 409 request_in_progress.
  auto during = server.post("/test-probe/widgets", widget(key, "slow"), admin.access);
  EXPECT_EQ(during->status, 409);
  EXPECT_EQ(json_of(during)["code"], "request_in_progress");
  {
    std::lock_guard lock(probe().m);
    probe().hold = false;
  }
  // Notifies after releasing the lock, so the woken handler can take it at once.
  probe().cv.notify_all();
  t.join();
  ASSERT_EQ(first_status, 201);
  // Once the first request finishes, a repeat replays its body.
  EXPECT_EQ(json_of(server.post("/test-probe/widgets", widget(key, "slow"), admin.access)),
            first_body);

  // An intent whose process ended mid-way is reported as unknown, never run again.
  auto &services = server.app().services();
  // Inserts a pending ledger row directly. payload_hash is the sha256 of the same body dump, so
  // the later request matches it.
  services.db.write([&](talvex::store::Connection &c) {
    c.exec("INSERT INTO idempotency_keys (company_id, kind, request_key, payload_hash, state, "
           "created_at) "
           "VALUES (?, 'widget.create', 'k-crashed-0001', ?, 'pending', 0)",
           std::stoll(admin.org), talvex::crypto::sha256_hex(widget("k-crashed-0001", "x").dump()));
  });
  // Turns pending rows into interrupted ones, so the next request gets 409 outcome_unknown instead
  // of running.
  ws::mark_interrupted(services);
  auto crashed = server.post("/test-probe/widgets", widget("k-crashed-0001", "x"), admin.access);
  EXPECT_EQ(crashed->status, 409);
  EXPECT_EQ(json_of(crashed)["code"], "outcome_unknown");
}

TEST(WriteSafety, StaleVersionIsRefusedWith409) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  Json w = json_of(server.post("/test-probe/widgets", widget("k-version-0001", "v"), admin.access));
  std::string path = "/test-probe/widgets/" + w["id"].get<std::string>();
  // Sends a PATCH through the raw client with the admin token and the /api/v1 prefix.
  auto patch = [&](const Json &body) {
    return server.client().Patch(("/api/v1" + path).c_str(),
                                 {{"Authorization", "Bearer " + admin.access}}, body.dump(),
                                 "application/json");
  };
  auto ok = patch({{"expectedVersion", w["updatedAt"]}});
  ASSERT_EQ(ok->status, 200);
  std::string current = json_of(ok)["updatedAt"];
  EXPECT_NE(current, w["updatedAt"]);

  // Reusing the first stamp after it was replaced gives 409, along with the stamp now current.
  auto stale = patch({{"expectedVersion", w["updatedAt"]}});
  EXPECT_EQ(stale->status, 409);
  EXPECT_EQ(json_of(stale)["code"], "version_conflict");
  EXPECT_EQ(json_of(stale)["currentVersion"], current);
  // An empty body or an array-valued expectedVersion is malformed input, so the answer is 400
  // rather than 409.
  EXPECT_EQ(patch(Json::object())->status, 400);
  EXPECT_EQ(patch({{"expectedVersion", Json::array()}})->status, 400);
}

TEST(WriteSafety, VersionStampsAndBulkComparison) {
  std::string prev;
  // 20,000 stamps must compare strictly increasing as strings.
  for (int i = 0; i < 20000; ++i) {
    std::string v = ws::next_version();
    ASSERT_GT(v, prev) << "stamps must differ and sort in issue order";
    prev = v;
  }
  // "1" matches. "2" differs. "9" is not among the ids, so it is unknown. "3" has no expected
  // value, so it is missing. "4" is the number 7 against the string "7", and it is not reported as
  // stale.
  Json expected = {{"1", "a"}, {"2", "old"}, {"9", "x"}, {"4", 7}};
  auto v = ws::compare_versions(expected, {"1", "2", "3", "4", "9"},
                                {{"1", "a"}, {"2", "new"}, {"3", "c"}, {"4", "7"}});
  EXPECT_EQ(v.stale, std::vector<std::string>({"2"}));
  EXPECT_EQ(v.missing, std::vector<std::string>({"3"}));
  EXPECT_EQ(v.unknown, std::vector<std::string>({"9"}));
  EXPECT_FALSE(v.all_fresh());

  // A 21-character id is accepted. A 20-character string, a 22-character string containing 'g',
  // and a number are each refused.
  Json body = {{"requestId", "0123456789abcdefABCDE"}};
  EXPECT_EQ(ws::require_request_id(body), "0123456789abcdefABCDE");
  for (Json bad : {Json("0123456789abcdef0123"), Json("0123456789abcdef01234g"), Json(12)})
    EXPECT_THROW(ws::require_request_id({{"requestId", bad}}), ApiError) << bad;
}

TEST(FaultSettings, ForcedOutcomesComeFirstThenTheRates) {
  talvex::store::FaultControl f;
  // Two forced entries: "campaign.*" matches by prefix and lasts for a count of 2, while
  // keyword.update is rejected with a message.
  f.set(talvex::store::fault_settings_from_json(Json::parse(R"({
    "forced": [{"operation": "campaign.*", "outcome": "unknown", "applied": true, "count": 2},
               {"operation": "keyword.update", "outcome": "rejected", "message": "bid too low"}],
    "rejectRate": 0.2, "unknownRate": 0.1, "seed": 7, "latencyMs": 5, "flags": {"omitItems": true}})")));
  using talvex::store::PlatformOutcome;
  // The forced entry wins over the rates. applied stays false when it is not given.
  auto a = f.decide("keyword.update");
  EXPECT_EQ(a.outcome, PlatformOutcome::Rejected);
  EXPECT_EQ(a.message, "bid too low");
  EXPECT_FALSE(a.applied);
  // Two campaign.update decisions use up the count of 2; latency comes from latencyMs.
  for (int i = 0; i < 2; ++i) {
    auto d = f.decide("campaign.update");
    EXPECT_EQ(d.outcome, PlatformOutcome::Unknown);
    EXPECT_TRUE(d.applied);
    EXPECT_EQ(d.latency_ms, 5);
  }
  // The list is empty because the count-2 entry was spent and the entry without a count was used
  // once.
  EXPECT_TRUE(f.get().forced.empty());
  EXPECT_TRUE(f.flag("omitItems"));
  EXPECT_FALSE(f.flag("other"));

  std::map<PlatformOutcome, int> counts;
  // 10,000 draws at rates of 0.2 and 0.1 must land within 0.03 of each rate.
  for (int i = 0; i < 10000; ++i)
    ++counts[f.decide("x").outcome];
  EXPECT_NEAR(counts[PlatformOutcome::Rejected] / 10000.0, 0.2, 0.03);
  EXPECT_NEAR(counts[PlatformOutcome::Unknown] / 10000.0, 0.1, 0.03);
  // The same seed gives the same sequence.
  auto seq = [](uint64_t seed) {
    talvex::store::FaultControl g;
    talvex::store::FaultSettings s;
    s.reject_rate = 0.5;
    s.seed = seed;
    g.set(s);
    std::string out;
    for (int i = 0; i < 64; ++i)
      out += g.decide("x").outcome == PlatformOutcome::Rejected ? 'r' : 'c';
    return out;
  };
  EXPECT_EQ(seq(42), seq(42));

  // Refused settings: a rate above 1, rates summing above 1, an unknown outcome, a negative
  // latency, an unknown key, and a non-object.
  for (const char *bad :
       {R"({"rejectRate": 1.5})", R"({"rejectRate": 0.6, "unknownRate": 0.6})",
        R"({"forced": [{"outcome": "maybe"}]})", R"({"latencyMs": -1})", R"({"typo": 1})", "[]"})
    EXPECT_THROW(talvex::store::fault_settings_from_json(Json::parse(bad)), std::invalid_argument)
        << bad;
}

TEST(FaultSettings, TestHookSetsAndResetsThem) {
  TestServer server;
  // Sets an unknown rate of 0.25 together with one forced rejection.
  auto put = server.put("/test-hooks/faults",
                        {{"unknownRate", 0.25}, {"forced", {{{"outcome", "rejected"}}}}});
  ASSERT_EQ(put->status, 200) << put->body;
  EXPECT_EQ(json_of(put)["unknownRate"], 0.25);
  EXPECT_EQ(server.app().services().faults.get().unknown_rate, 0.25);
  // A string rate gives 400, and the settings already in force are kept.
  auto bad = server.put("/test-hooks/faults", {{"rejectRate", "lots"}});
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(server.app().services().faults.get().unknown_rate, 0.25)
      << "a refused change changes nothing";
  // An empty object resets everything to defaults: the rate becomes 0 and no forced entries
  // remain.
  EXPECT_EQ(server.put("/test-hooks/faults", Json::object())->status, 200);
  EXPECT_EQ(server.app().services().faults.get().unknown_rate, 0);
  EXPECT_TRUE(json_of(server.get("/test-hooks/faults"))["forced"].empty());

  // Without --test-hooks the hooks do not exist.
  auto settings = test_settings();
  // With test hooks off, both hook routes answer 404.
  settings.test_hooks = false;
  TestServer plain(settings);
  EXPECT_EQ(plain.put("/test-hooks/faults", Json::object())->status, 404);
  EXPECT_EQ(
      plain.post("/test-hooks/launcher-tickets", {{"company", "demo"}, {"username", "admin"}})
          ->status,
      404);
}

} // namespace
