// GET /ads/accounts, /ads/profiles and /ads/stores over real HTTP against the server started
// in-process with the demo seed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <httplib.h>

#include <set>

#include "core/json.hpp"
#include "app/app.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

using namespace talvex;

namespace {

// The credentials of one signed-in user. get() sends the token as a bearer token and the org as
// X-Enterprise-Id on every request.
struct Caller {
  std::string token;
  std::string org;
};

// One App serves every test in the suite. It is started once before the first test and deleted
// after the last, so all tests share its seeded in-memory database.
class AdsApi : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Settings s;
    // Port 0 lets the server choose a free port, which get() reads back through app->port(). A low
    // PBKDF2 iteration count keeps session setup cheap.
    s.listen_port = 0;
    s.db_path = ":memory:";
    s.seed = "demo";
    s.quiet = true;
    s.pbkdf2_iterations = 1000;
    app = new app::App(s);
    app->start();
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }

  // Finds the company and user and starts a session inside one write transaction. The lookups are
  // dereferenced directly, so the named company and user must exist in the demo seed.
  static Caller sign_in(const std::string &company, const std::string &user) {
    auto &svc = app->services();
    return svc.db.write([&](store::Connection &c) {
      auto co = store::find_company(c, company);
      auto u = store::find_user(c, co->id, user);
      auto t = svc.tokens.start_session(c, *u, "test");
      return Caller{t.access_token, t.org_id};
    });
  }

  // Opens a fresh client for each call and prefixes the path with /api/v1. A failed request
  // returns status 0 and a null body, so a later status assertion fails instead of crashing.
  static std::pair<int, Json> get(const Caller &who, const std::string &path) {
    httplib::Client cli("127.0.0.1", app->port());
    httplib::Headers h = {{"Authorization", "Bearer " + who.token}, {"X-Enterprise-Id", who.org}};
    auto res = cli.Get(("/api/v1" + path).c_str(), h);
    if (!res)
      return {0, nullptr};
    return {res->status, Json::parse(res->body, nullptr, false)};
  }

  static app::App *app;
};
app::App *AdsApi::app = nullptr;

} // namespace

TEST_F(AdsApi, AccountsAndProfilesBuildAWorkspaceScope) {
  const Caller admin = sign_in("demo", "admin");
  auto [status, accounts] = get(admin, "/ads/accounts");
  ASSERT_EQ(status, 200);
  ASSERT_TRUE(accounts.is_array());
  ASSERT_GE(accounts.size(), 6u);
  std::set<std::string> currencies;
  bool unbound = false;
  for (const Json &a : accounts) {
    for (const char *f :
         {"id", "shopId", "accountName", "marketplaceId", "currencyCode", "timezone", "updatedAt"})
      EXPECT_TRUE(a.at(f).is_string()) << f << " " << a.dump();
    EXPECT_TRUE(a.at("isActive").is_boolean());
    currencies.insert(a["currencyCode"]);
    if (!a.contains("profileId")) {
      unbound = true;
      continue;
    }
    // The bound profile is among the account's profiles, and gives the scope its marketplace,
    // currency and time zone.
    auto [ps, profiles] = get(admin, "/ads/profiles?accountId=" + a["id"].get<std::string>());
    ASSERT_EQ(ps, 200);
    bool found = false;
    for (const Json &p : profiles) {
      EXPECT_EQ(p["accountId"], a["id"]);
      for (const char *f :
           {"id", "countryCode", "marketplaceId", "type", "currencyCode", "timezone"})
        EXPECT_TRUE(p.at(f).is_string()) << f;
      // Each profile's accountInfo.marketplaceStringId must repeat its own marketplaceId.
      EXPECT_EQ(p["accountInfo"]["marketplaceStringId"], p["marketplaceId"]);
      if (p["id"] == a["profileId"]) {
        found = true;
        EXPECT_EQ(p["currencyCode"], a["currencyCode"]);
        EXPECT_EQ(p["timezone"], a["timezone"]);
        // 9007199254740992 is 2^53. Ids above it cannot be held exactly as a JSON double, which is
        // why the id must arrive as a string. std::stoull also throws if the id is not numeric.
        EXPECT_GT(std::stoull(p["id"].get<std::string>()), 9007199254740992ULL); // beyond a double
      }
    }
    EXPECT_TRUE(found) << a.dump();
  }
  EXPECT_TRUE(unbound);
  for (const char *c : {"USD", "EUR", "GBP", "JPY"})
    EXPECT_TRUE(currencies.count(c)) << c;

  // All profiles of the enterprise without an account.
  auto [all_status, all] = get(admin, "/ads/profiles");
  EXPECT_EQ(all_status, 200);
  // Strictly more profiles than accounts, so the enterprise-wide list holds profiles beyond the
  // one bound to each account.
  EXPECT_GT(all.size(), accounts.size());
}

// The first account must carry a profileId. Converting first["profileId"] to a string fails
// otherwise.
TEST_F(AdsApi, StoresFromTheServerOrFreshFromAmazon) {
  const Caller admin = sign_in("demo", "admin");
  auto [_, accounts] = get(admin, "/ads/accounts");
  const Json &first = accounts.at(0);
  const std::string profile = first["profileId"], account = first["id"];
  auto [s1, held] = get(admin, "/ads/stores?profileId=" + profile);
  ASSERT_EQ(s1, 200);
  ASSERT_GE(held.size(), 3u);
  for (const Json &p : held) {
    for (const char *f : {"storeName", "entityId", "storePageId", "storePageName", "state"})
      EXPECT_TRUE(p.at(f).is_string()) << f;
    EXPECT_EQ(p["storePageUrl"].get<std::string>().rfind("https://", 0), 0u);
    EXPECT_EQ(p["profileId"], profile);
  }
  // With the account, Amazon's latest: a page published since the last fetch appears at once,
  // and the held copy catches up in the background (the read itself writes nothing).
  auto [s2, fresh] = get(admin, "/ads/stores?profileId=" + profile + "&accountId=" + account);
  ASSERT_EQ(s2, 200);
  // The fresh answer must hold exactly one page more than the held copy.
  EXPECT_EQ(fresh.size(), held.size() + 1);
  // Polls the held copy every 20 ms for up to 10 s until its size reaches the fresh count. The
  // assertion after the loop fails if the deadline passes first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t held_now = held.size();
  while (held_now != fresh.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held_now = get(admin, "/ads/stores?profileId=" + profile).second.size();
  }
  EXPECT_EQ(held_now, fresh.size());
  // Asked again at once, Amazon's latest is answered without writing anything.
  auto changes = [] {
    return app->services().db.read(
        [](store::Connection &c) { return c.scalar_int("SELECT total_changes()").value_or(-1); });
  };
  // SQLite's total_changes() counter is read before and after the repeated fetch. An unchanged
  // value is taken to mean the request wrote nothing.
  const std::int64_t before = changes();
  EXPECT_EQ(get(admin, "/ads/stores?profileId=" + profile + "&accountId=" + account).first, 200);
  EXPECT_EQ(changes(), before);

  // An account that must be authorized again cannot fetch from Amazon.
  for (const Json &a : accounts)
    if (a.value("authStatus", "active") != "active") {
      auto [s4, body] = get(admin, "/ads/stores?accountId=" + a["id"].get<std::string>());
      EXPECT_EQ(s4, 409);
      EXPECT_TRUE(body.contains("message"));
    }
}

// Two callers from different enterprises. Their account ids must not overlap. Naming the other
// enterprise's account gives 404, while naming its profile gives 200 with an empty list.
TEST_F(AdsApi, NobodySeesAnotherEnterprisesData) {
  const Caller admin = sign_in("demo", "admin");
  const Caller alice = sign_in("sso-demo", "alice");
  auto [s1, mine] = get(admin, "/ads/accounts");
  auto [s2, theirs] = get(alice, "/ads/accounts");
  ASSERT_EQ(s1, 200);
  ASSERT_EQ(s2, 200);
  ASSERT_FALSE(theirs.empty());
  std::set<std::string> my_ids;
  for (const Json &a : mine)
    my_ids.insert(a["id"]);
  for (const Json &a : theirs)
    EXPECT_FALSE(my_ids.count(a["id"])) << a.dump();

  const std::string my_account = mine.at(0)["id"], my_profile = mine.at(0)["profileId"];
  EXPECT_EQ(get(alice, "/ads/profiles?accountId=" + my_account).first, 404);
  EXPECT_EQ(get(alice, "/ads/stores?accountId=" + my_account).first, 404);
  auto [s3, stores] = get(alice, "/ads/stores?profileId=" + my_profile);
  EXPECT_EQ(s3, 200);
  EXPECT_TRUE(stores.empty());
  for (const Json &p : get(alice, "/ads/profiles").second)
    EXPECT_NE(p["id"], my_profile);
}

// The viewer may read. The outsider is refused with 403. Non-numeric, unknown, negative and
// quote-bearing ids all give 404, and every error body carries a message.
TEST_F(AdsApi, RightsAndBadInput) {
  const Caller viewer = sign_in("demo", "viewer");
  const Caller outsider = sign_in("demo", "outsider");
  EXPECT_EQ(get(viewer, "/ads/accounts").first, 200);
  EXPECT_EQ(get(viewer, "/ads/stores").first, 200);
  struct Case {
    const Caller *who;
    std::string path;
    int status;
  } cases[] = {
      {&outsider, "/ads/accounts", 403},
      {&outsider, "/ads/profiles", 403},
      {&outsider, "/ads/stores", 403},
      {&viewer, "/ads/profiles?accountId=abc", 404},
      {&viewer, "/ads/profiles?accountId=99999999", 404},
      {&viewer, "/ads/profiles?accountId=1%27%20OR%201%3D1", 404},
      {&viewer, "/ads/stores?accountId=-1", 404},
  };
  for (const Case &c : cases) {
    auto [status, body] = get(*c.who, c.path);
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_TRUE(body.contains("message")) << c.path;
  }
  // A token the server never issued, paired with a real org id, must give 401.
  Caller nobody{"not-a-token", viewer.org};
  EXPECT_EQ(get(nobody, "/ads/accounts").first, 401);
}
