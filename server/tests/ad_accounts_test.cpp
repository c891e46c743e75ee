// The Amazon authorization round trip, disconnect, profile sync and the account and store reads,
// over real HTTP against the server started in-process with the demo seed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

using namespace talvex;

namespace {

// Holds only the bearer token of a session started straight in the database by Server::sign_in, so
// tests never go through a login route.
struct Caller {
  std::string token;
};

// Stays at status 0 with a null body and empty location when the HTTP request fails outright,
// because call returns a default Answer in that case.
struct Answer {
  int status = 0;
  Json body;
  std::string location;
};

// Starts the whole app in-process with the demo seed and drives it over real HTTP. Each helper
// opens its own httplib client against app->port(), so helpers can be called from several threads
// at once, as ParallelApprovesConnectOneAccount does.
class Server {
public:
  // ttl_s becomes the lifetime of an authorization request: the default 900 s gives the expiresAt
  // check in the first test its margin, and the expiry test passes 1. Port 0 and ":memory:" give
  // each Server its own port and its own empty database, which the demo seed then fills;
  // test_hooks is set because faults() drives the test-hooks route.
  explicit Server(std::int64_t ttl_s = 900) {
    Settings s;
    s.listen_port = 0;
    s.db_path = ":memory:";
    s.seed = "demo";
    s.quiet = true;
    s.test_hooks = true;
    s.pbkdf2_iterations = 1000;
    s.clock_speed = 60;
    s.auth_request_ttl_s = ttl_s;
    app = std::make_unique<app::App>(s);
    app->start();
  }

  // Looks up the user of the "demo" company and starts a session inside one write. The returned
  // optionals are dereferenced without a check, so the name must be one the demo seed creates,
  // such as "admin" or "viewer".
  Caller sign_in(const std::string &user) {
    auto &svc = app->services();
    return svc.db.write([&](store::Connection &c) {
      auto co = store::find_company(c, "demo");
      auto u = store::find_user(c, co->id, user);
      return Caller{svc.tokens.start_session(c, *u, "test").access_token};
    });
  }

  // Any method other than "GET" is sent as a POST with a JSON body, which is empty when there is
  // none. Parsing without exceptions turns a non-JSON or empty body, such as a 204, into a
  // discarded value instead of throwing.
  Answer call(const char *method, const std::string &path, const Caller *who,
              const std::optional<Json> &body = std::nullopt) {
    httplib::Client cli("127.0.0.1", app->port());
    cli.set_read_timeout(20, 0);
    httplib::Headers h;
    if (who)
      h.emplace("Authorization", "Bearer " + who->token);
    const std::string full = "/api/v1" + path;
    httplib::Result res =
        std::string(method) == "GET"
            ? cli.Get(full.c_str(), h)
            : cli.Post(full.c_str(), h, body ? body->dump() : "", "application/json");
    // A transport failure, such as a read timeout after 20 s, comes back as status 0 so the status
    // assertion fails with a readable value.
    if (!res)
      return {};
    return {res->status, Json::parse(res->body, nullptr, false),
            res->get_header_value("Location")};
  }
  Answer get(const std::string &path, const Caller &who) { return call("GET", path, &who); }
  // The body defaults to an empty object, so a POST with no fields still sends "{}". The
  // disconnect test relies on this to show that a missing confirmation is refused.
  Answer post(const std::string &path, const Caller &who, const Json &body = Json::object()) {
    return call("POST", path, &who, body);
  }

  // The browser's side of Amazon's consent page.
  httplib::Result page(const std::string &url) {
    httplib::Client cli("127.0.0.1", app->port());
    // The consent URL is absolute; cutting it at "/api/v1" keeps the path and query and sends them
    // to the local server, whatever host the URL names.
    return cli.Get(url.substr(url.find("/api/v1")).c_str());
  }
  // Posts the form the consent page submits. The state goes in exactly as it appears in the URL
  // query, so it needs no further encoding.
  httplib::Result decide(const std::string &state, const std::string &decision) {
    httplib::Client cli("127.0.0.1", app->port());
    return cli.Post("/api/v1/ads/auth/amazon/consent", "state=" + state + "&decision=" + decision,
                    "application/x-www-form-urlencoded");
  }
  // Approves on the consent page and follows the redirect to the callback, as a browser does.
  int approve(const std::string &url) {
    auto form = decide(state_of(url), "approve");
    if (!form || form->status != 303)
      return form ? form->status : 0;
    httplib::Client cli("127.0.0.1", app->port());
    auto cb = cli.Get(form->get_header_value("Location").c_str());
    return cb ? cb->status : 0;
  }
  static std::string state_of(const std::string &url) {
    // Takes everything after "state=", so state must be the last query parameter: for
    // "...consent?shop=7&state=abc" the result is "abc".
    return url.substr(url.find("state=") + 6);
  }

  // The PUT replaces the whole fault setting, so an empty object clears every forced outcome and
  // flag.
  void faults(const Json &settings) {
    httplib::Client cli("127.0.0.1", app->port());
    cli.Put("/api/v1/test-hooks/faults", settings.dump(), "application/json");
  }

  // Returns an empty string when no shop has that name, which tests guard against with
  // ASSERT_FALSE.
  std::string shop_id(const Caller &who, const std::string &name) {
    for (const Json &s : get("/ads/auth/amazon/shops", who).body)
      if (s["shopName"] == name)
        return s["id"];
    return "";
  }
  std::vector<Json> accounts_of(const Caller &who, const std::string &shop) {
    std::vector<Json> out;
    for (const Json &a : get("/ads/accounts", who).body)
      if (a["shopId"] == shop)
        out.push_back(a);
    return out;
  }

  Json start(const Caller &who, const std::string &shop) {
    return get("/ads/auth/amazon?shopId=" + shop, who).body;
  }
  std::string progress_path(const std::string &shop, const std::string &request) {
    return "/ads/auth/amazon/shops/" + shop + "/requests/" + request;
  }
  std::string consent_url(const Caller &who, const std::string &shop, const std::string &req) {
    return get(progress_path(shop, req), who).body.value("url", "");
  }
  // Polls until the request ends (the exchange runs in the background).
  Json wait_end(const Caller &who, const std::string &shop, const std::string &req) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Json p;
    while (std::chrono::steady_clock::now() < deadline) {
      p = get(progress_path(shop, req) + "/status", who).body;
      const std::string st = p.value("status", "");
      if (st == "completed" || st == "failed" || st == "expired")
        return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return p;
  }

  std::unique_ptr<app::App> app;
};

// One Server is shared by the whole suite, so the database state of one test carries into the
// next. Tests therefore mostly work on different demo shops, and each one checks the state it
// needs before changing it.
class AdAccounts : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server = new Server(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // Clearing faults before each test keeps a fault forced by an earlier test, such as the
    // profile sync rejection, from leaking into the next one.
    server->faults(Json::object());
    admin = server->sign_in("admin");
  }
  static Server *server;
  Caller admin;
};
Server *AdAccounts::server = nullptr;

} // namespace

TEST_F(AdAccounts, SellerLaunchConsentAndExchangeConnectANewShop) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Maple Goods");
  ASSERT_FALSE(shop.empty());
  ASSERT_TRUE(s.accounts_of(admin, shop).empty());

  const Json req = s.start(admin, shop);
  const std::string id = req.value("requestId", "");
  // expiresAt is in milliseconds: with the default 900 s lifetime it is about now + 900,000, above
  // the now + 800,000 bound.
  ASSERT_EQ(id.size(), 43u) << req.dump();
  EXPECT_EQ(req["status"], "awaiting_seller");
  EXPECT_GT(req["expiresAt"].get<std::int64_t>(), store::now_ms() + 800 * 1000);
  EXPECT_FALSE(req.contains("mode"));

  // The seller program could not open the bound browser, then could.
  auto failed = s.post(s.progress_path(shop, id) + "/seller-report", admin,
                       {{"outcome", "launch_failed"}});
  // A launch_failed report does not end the request. The later "launched" report still moves it to
  // awaiting_consent and returns the consent URL.
  EXPECT_EQ(failed.body["status"], "launch_failed");
  auto launched =
      s.post(s.progress_path(shop, id) + "/seller-report", admin, {{"outcome", "launched"}});
  ASSERT_EQ(launched.status, 200);
  EXPECT_EQ(launched.body["status"], "awaiting_consent");
  const std::string url = launched.body["url"];

  auto consent = s.page(url);
  ASSERT_EQ(consent->status, 200);
  EXPECT_NE(consent->body.find("Maple Goods"), std::string::npos);
  EXPECT_EQ(s.approve(url), 200);

  const Json end = s.wait_end(admin, shop, id);
  ASSERT_EQ(end["status"], "completed") << end.dump();
  const auto accounts = s.accounts_of(admin, shop);
  ASSERT_EQ(accounts.size(), 1u);
  const Json &a = accounts[0];
  EXPECT_EQ(a["id"], end["accountId"]);
  EXPECT_EQ(a["isActive"], true);
  EXPECT_EQ(a["authStatus"], "active");
  EXPECT_EQ(a["marketplaceId"], "ATVPDKIKX0DER");
  EXPECT_EQ(a["currencyCode"], "USD");
  // Account ids come back as strings, hence get<std::string>() when building the query.
  const Json profiles = s.get("/ads/profiles?accountId=" + a["id"].get<std::string>(), admin).body;
  ASSERT_EQ(profiles.size(), 2u);
  bool bound = false;
  for (const Json &p : profiles)
    bound = bound || p["id"] == a["profileId"];
  EXPECT_TRUE(bound);
  const Json detail = s.get("/ads/accounts/" + a["id"].get<std::string>(), admin).body;
  EXPECT_NE(detail.value("platformAccountName", ""), "");
  // No key or value in the serialized account detail may contain "grant", so authorization grant
  // data never reaches the client.
  EXPECT_EQ(detail.dump().find("grant"), std::string::npos);

  // The link is spent: its page now says the request ended, and a second approve changes nothing.
  EXPECT_EQ(s.page(url)->status, 410);
  EXPECT_EQ(s.decide(Server::state_of(url), "approve")->status, 410);
}

// Lakeside Pets is seeded with one account needing reauthorization. Approving again must reuse
// that account's id rather than add a new one, and must log exactly one audit entry.
TEST_F(AdAccounts, ReauthorizingALapsedAccountKeepsItsIdAndCampaigns) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Lakeside Pets");
  const auto before = s.accounts_of(admin, shop);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before[0]["authStatus"], "reauth_required");
  const Json req = s.start(admin, shop);
  const std::string url = s.consent_url(admin, shop, req["requestId"]);
  ASSERT_EQ(s.approve(url), 200);
  const Json end = s.wait_end(admin, shop, req["requestId"]);
  ASSERT_EQ(end["status"], "completed");
  EXPECT_EQ(end["accountId"], before[0]["id"]);
  const auto after = s.accounts_of(admin, shop);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["authStatus"], "active");
  EXPECT_EQ(after[0]["isActive"], true);
  // The operation log names the repair, with the lapsed state before it.
  const Json log = s.get("/ads/audit-log?entityKind=ad_account&entityId=" +
                             before[0]["id"].get<std::string>(),
                         admin)
                       .body;
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_EQ(log[0]["action"], "reauthorize");
  EXPECT_EQ(log[0]["source"], "manual");
  EXPECT_EQ(log[0]["beforeData"]["authStatus"], "reauth_required");
  EXPECT_EQ(log[0]["afterData"]["authStatus"], "active");
}

TEST_F(AdAccounts, DeclineAndExchangeOutcomesEndTheRequest) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Vista Beauté");
  struct Case {
    const char *name;
    Json faults;
    bool decline;
    const char *status;
  };
  // Builds a forced "unknown" outcome for the exchange, where the answer is lost. The applied flag
  // decides the result: false ends the request as failed, true as completed.
  auto unknown = [](bool applied) {
    return Json{{"forced", {{{"operation", "authorization.exchange"},
                             {"outcome", "unknown"},
                             {"applied", applied}}}}};
  };
  const std::vector<Case> cases = {
      {"declined at Amazon", Json::object(), true, "failed"},
      {"exchange rejected",
       {{"forced",
         {{{"operation", "authorization.exchange"}, {"outcome", "rejected"}, {"message", "bad code"}}}}},
       false,
       "failed"},
      {"exchange answer lost, not applied", unknown(false), false, "failed"},
      {"exchange answer lost, applied", unknown(true), false, "completed"},
  };
  // All four cases reuse one shop, and each start replaces whatever request is still waiting.
  // SCOPED_TRACE names the failing case.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.faults(c.faults);
    const Json req = s.start(admin, shop);
    const std::string url = s.consent_url(admin, shop, req["requestId"]);
    if (c.decline)
      EXPECT_EQ(s.decide(Server::state_of(url), "decline")->status, 200);
    else
      EXPECT_EQ(s.approve(url), 200);
    const Json end = s.wait_end(admin, shop, req["requestId"]);
    EXPECT_EQ(end["status"], c.status) << end.dump();
    // Every failed ending must carry a message. In the rejected case that message is the
    // exchange's own text, "bad code".
    if (std::string(c.status) == "failed")
      EXPECT_FALSE(end.value("message", "").empty());
    if (std::string(c.name) == "exchange rejected")
      EXPECT_EQ(end["message"], "bad code");
  }
  // Whatever the four outcomes did, the shop ends with exactly one account.
  EXPECT_EQ(s.accounts_of(admin, shop).size(), 1u);
}

TEST_F(AdAccounts, ParallelApprovesConnectOneAccount) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Sakura Craft");
  const auto before = s.accounts_of(admin, shop);
  ASSERT_EQ(before.size(), 1u);
  const Json req = s.start(admin, shop);
  const std::string url = s.consent_url(admin, shop, req["requestId"]);
  // Four threads approve the same link at once; only one may see the callback succeed, and the
  // shop must keep its single account with the same id.
  std::atomic<int> approved{0};
  std::vector<std::thread> browsers;
  for (int i = 0; i < 4; ++i)
    browsers.emplace_back([&] {
      if (s.approve(url) == 200)
        ++approved;
    });
  for (auto &t : browsers)
    t.join();
  EXPECT_EQ(approved.load(), 1);
  const Json end = s.wait_end(admin, shop, req["requestId"]);
  ASSERT_EQ(end["status"], "completed");
  const auto after = s.accounts_of(admin, shop);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["id"], before[0]["id"]);
  EXPECT_EQ(after[0]["isActive"], true);
}

TEST_F(AdAccounts, ANewerRequestReplacesTheWaitingOne) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Northwind Home");
  const Json first = s.start(admin, shop);
  const std::string old_url = s.consent_url(admin, shop, first["requestId"]);
  const Json second = s.start(admin, shop);
  ASSERT_NE(first["requestId"], second["requestId"]);
  // Starting a second request fails the first with a fixed message and makes its consent link
  // answer 410, while the new request waits for the seller.
  const Json old = s.get(s.progress_path(shop, first["requestId"]) + "/status", admin).body;
  EXPECT_EQ(old["status"], "failed");
  EXPECT_EQ(old["message"], "replaced by a newer request");
  EXPECT_EQ(s.page(old_url)->status, 410);
  EXPECT_EQ(s.get(s.progress_path(shop, second["requestId"]) + "/status", admin).body["status"],
            "awaiting_seller");
}

TEST_F(AdAccounts, RefusalsNameTheProblemAndChangeNothing) {
  Server &s = *server;
  const std::string maple = s.shop_id(admin, "Maple Goods");
  const std::string northwind = s.shop_id(admin, "Northwind Home");
  const std::string harbor = s.shop_id(admin, "Harbor Tools");
  const std::string id = s.start(admin, northwind)["requestId"];
  // Has the 43-character length of a real request id but matches no request, so it gets 404 where
  // "short" gets 400. Maple's path with Northwind's request id also gets 404, so a request can
  // only be read through its own shop.
  const std::string other(43, 'A');
  const Caller viewer = s.sign_in("viewer");
  struct Case {
    std::string path;
    const Caller *who;
    int status;
  };
  const std::vector<Case> cases = {
      {"/ads/auth/amazon", &admin, 400},
      {"/ads/auth/amazon?shopId=999999", &admin, 404},
      {"/ads/auth/amazon?shopId=" + harbor, &admin, 409},
      {"/ads/auth/amazon?shopId=" + northwind, &viewer, 403},
      {s.progress_path(northwind, "short") + "/status", &admin, 400},
      {s.progress_path(northwind, other) + "/status", &admin, 404},
      {s.progress_path(maple, id) + "/status", &admin, 404},
      {"/ads/accounts/999999", &admin, 404},
      {"/ads/reports/tasks", &admin, 400},
      {"/ads/reports/tasks?accountId=999999", &admin, 404},
  };
  for (const Case &c : cases) {
    auto r = s.get(c.path, *c.who);
    EXPECT_EQ(r.status, c.status) << c.path;
    // Every refusal must explain itself in a "message" field.
    EXPECT_TRUE(r.body.contains("message")) << c.path;
  }
  // The amazonAdsUnconfigured flag makes the status route report configured false and any start
  // answer 409; clearing faults restores it.
  s.faults({{"flags", {{"amazonAdsUnconfigured", true}}}});
  EXPECT_EQ(s.get("/ads/auth/amazon/status", admin).body["configured"], false);
  EXPECT_EQ(s.get("/ads/auth/amazon?shopId=" + maple, admin).status, 409);
  s.faults(Json::object());
  EXPECT_EQ(s.get("/ads/auth/amazon/status", admin).body["configured"], true);
  // The refused start left Northwind's request waiting.
  EXPECT_EQ(s.get(s.progress_path(northwind, id) + "/status", admin).body["status"],
            "awaiting_seller");
}

TEST_F(AdAccounts, DisconnectAsksFirstAndHappensOnce) {
  Server &s = *server;
  const std::string shop = s.shop_id(admin, "Alpine Outdoor");
  const Json account = s.accounts_of(admin, shop).at(0);
  const std::string path = "/ads/accounts/" + account["id"].get<std::string>();
  const Caller viewer = s.sign_in("viewer");
  // Disconnecting needs "confirmed": true. A missing or false value gets 422 and a viewer gets
  // 403, and none of these refusals change the account, which the equality check shows.
  EXPECT_EQ(s.post(path + "/disconnect", admin).status, 422);
  EXPECT_EQ(s.post(path + "/disconnect", admin, {{"confirmed", false}}).status, 422);
  EXPECT_EQ(s.post(path + "/disconnect", viewer, {{"confirmed", true}}).status, 403);
  EXPECT_EQ(s.get(path, admin).body, account);

  EXPECT_EQ(s.post(path + "/disconnect", admin, {{"confirmed", true}}).status, 204);
  const Json after = s.get(path, admin).body;
  EXPECT_EQ(after["isActive"], false);
  EXPECT_EQ(after["authStatus"], "disconnected");
  // A repeated disconnect still answers 204 but leaves updatedAt as it was, so nothing is written
  // twice.
  EXPECT_EQ(s.post(path + "/disconnect", admin, {{"confirmed", true}}).status, 204);
  EXPECT_EQ(s.get(path, admin).body["updatedAt"], after["updatedAt"]);
  // One log entry for the one real disconnect, none for the refusals or the repeat.
  const Json log =
      s.get("/ads/audit-log?entityKind=ad_account&entityId=" + account["id"].get<std::string>(),
            admin)
          .body;
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_EQ(log[0]["action"], "disconnect");
  EXPECT_EQ(log[0]["beforeData"]["isActive"], true);
  EXPECT_EQ(log[0]["afterData"]["authStatus"], "disconnected");
  EXPECT_NE(log[0].value("performedBy", ""), "");
  // Syncs stop with the grant.
  EXPECT_EQ(s.post("/ads/profiles/sync", admin, {{"accountId", account["id"]}}).status, 409);
}

TEST_F(AdAccounts, ProfileSyncAddsAmazonsNewProfilesOnce) {
  Server &s = *server;
  // Thames Kitchen gained European marketplaces on Amazon since its profiles were last synced.
  Json account;
  for (const Json &a : s.get("/ads/accounts", admin).body)
    if (a["accountName"].get<std::string>().rfind("Thames Kitchen", 0) == 0)
      account = a;
  ASSERT_TRUE(account.is_object());
  const std::string id = account["id"];
  const std::size_t held = s.get("/ads/profiles?accountId=" + id, admin).body.size();
  const auto first = s.post("/ads/profiles/sync", admin, {{"accountId", id}});
  ASSERT_EQ(first.status, 200);
  // The synced count must equal the growth of the profile list. A second sync then finds nothing
  // new and reports 0.
  EXPECT_EQ(held + first.body["synced"].get<std::size_t>(),
            s.get("/ads/profiles?accountId=" + id, admin).body.size());
  EXPECT_EQ(first.body["synced"], 2);
  EXPECT_EQ(s.post("/ads/profiles/sync", admin, {{"accountId", id}}).body["synced"], 0);

  // This forced rejection stays set until the next test's SetUp clears it.
  s.faults({{"forced", {{{"operation", "profiles.sync"}, {"outcome", "rejected"}}}}});
  EXPECT_EQ(s.post("/ads/profiles/sync", admin, {{"accountId", id}}).status, 422);
  EXPECT_EQ(s.post("/ads/profiles/sync", admin, {{"accountId", "999999"}}).status, 404);
}

TEST_F(AdAccounts, ReportTasksAndStoreReads) {
  Server &s = *server;
  const Caller viewer = s.sign_in("viewer");
  const Json accounts = s.get("/ads/accounts", admin).body;
  bool failed_newest = false, empty = false;
  for (const Json &a : accounts) {
    const auto r = s.get("/ads/reports/tasks?accountId=" + a["id"].get<std::string>(), viewer);
    ASSERT_EQ(r.status, 200);
    // Tasks must come newest first, each updatedAt no earlier than the next one's. Across all
    // accounts, at least one account's newest task has failed and at least one account has no
    // tasks.
    for (std::size_t i = 1; i < r.body.size(); ++i)
      EXPECT_GE(r.body[i - 1]["updatedAt"], r.body[i]["updatedAt"]);
    empty = empty || r.body.empty();
    failed_newest = failed_newest || (!r.body.empty() && r.body[0]["status"] == "failed");
  }
  EXPECT_TRUE(failed_newest);
  EXPECT_TRUE(empty);

  const Json stores = s.get("/ads/stores", admin).body;
  std::string url;
  Json asins;
  bool without_url = false;
  for (const Json &p : stores) {
    without_url = without_url || !p.contains("storePageUrl");
    if (url.empty() && p.contains("storePageUrl") && !p["asins"].empty())
      url = p["storePageUrl"], asins = p["asins"];
  }
  EXPECT_TRUE(without_url);
  ASSERT_FALSE(url.empty());
  // Surrounding spaces and a trailing slash on the URL must not stop the lookup from finding the
  // same ASINs. An unknown https URL gets an empty list, while malformed or non-http schemes get
  // 400.
  const auto found = s.post("/ads/stores/asins-by-url", viewer, {{"url", "  " + url + "/ "}});
  ASSERT_EQ(found.status, 200);
  EXPECT_EQ(found.body["asins"], asins);
  EXPECT_EQ(s.post("/ads/stores/asins-by-url", viewer, {{"url", "https://example.com/x"}}).body,
            Json({{"asins", Json::array()}}));
  for (const char *bad : {"httpfoo", "javascript:alert(1)", "/stores/page", "ftp://x.example/"})
    EXPECT_EQ(s.post("/ads/stores/asins-by-url", viewer, {{"url", bad}}).status, 400) << bad;

  const Json brands = s.get("/ads/brands", viewer).body;
  ASSERT_FALSE(brands.empty());
  std::size_t logos = 0;
  // Every asset listed for a brand must be a LOGO of that same brand, and at least one must exist
  // in all.
  for (const Json &b : brands)
    for (const Json &l :
         s.get("/ads/creatives/assets/by-brand/" + b["brandEntityId"].get<std::string>(), viewer)
             .body) {
      EXPECT_EQ(l["assetSubType"], "LOGO");
      EXPECT_EQ(l["brandEntityId"], b["brandEntityId"]);
      ++logos;
    }
  EXPECT_GT(logos, 0u);
}

// Uses its own Server with a 1 s request lifetime instead of the shared one, so the expiry cannot
// disturb the suite. wait_end sees the request expire, the approve link then answers 410, and
// Maple Goods, fresh in this server, stays without accounts.
TEST(AdAccountsExpiry, AnExpiredRequestCannotBeApproved) {
  Server s(1);
  const Caller admin = s.sign_in("admin");
  const std::string shop = s.shop_id(admin, "Maple Goods");
  const Json req = s.start(admin, shop);
  const std::string url = s.consent_url(admin, shop, req["requestId"]);
  const Json end = s.wait_end(admin, shop, req["requestId"]);
  EXPECT_EQ(end["status"], "expired");
  EXPECT_EQ(s.approve(url), 410);
  EXPECT_TRUE(s.accounts_of(admin, shop).empty());
}
