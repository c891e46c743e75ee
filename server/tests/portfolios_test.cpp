// Portfolios and placement adjustments over real HTTP against the demo-seeded server: request ids
// under lost answers, stale versions, per-item move results and the adjustment history.
#include <gtest/gtest.h>

#include <random>

#include "entities_support.hpp"

using namespace entities_test;

namespace {

// Builds 21 random hex characters from a 64-bit Mersenne Twister that is seeded once per process.
// Each call gives a new request id, so a request id is repeated only where a test reuses one on
// purpose.
std::string request_id() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 21; ++i)
    out += hex[rng() % 16];
  return out;
}

// One server is created in SetUpTestSuite and deleted in TearDownTestSuite. Its data therefore
// carries over from test to test in declaration order, and the placement test relies on this.
class Portfolios : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server = new Server(demo_settings()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    admin = server->sign_in("demo", "admin");
    // Clears any forced outcome before each test, so an outcome one test forces does not reach the
    // next test.
    server->faults(Json::object());
    // Picks the lowest-id ads account of the demo company. The result is dereferenced, so the seed
    // data must contain such an account.
    account = server->db().read([](store::Connection &c) {
      return *c.scalar_int("SELECT a.id FROM ads_accounts a JOIN companies co ON co.id = "
                           "a.enterprise_id WHERE co.slug = 'demo' ORDER BY a.id LIMIT 1");
    });
  }

  // Enabled SP campaigns of the account.
  std::vector<std::string> sp_campaigns(int n) {
    // Returns up to n ids in id order, as strings. Callers check the size before using them.
    return server->db().read([&](store::Connection &c) {
      std::vector<std::string> out;
      auto q = c.query("SELECT id FROM ads_campaigns WHERE account_id = ? AND campaign_type = "
                       "'sponsoredProducts' AND status = 'enabled' ORDER BY id LIMIT ?",
                       account, n);
      while (q.step())
        out.push_back(std::to_string(q.int64(0)));
      return out;
    });
  }

  // Counts the portfolio entries recorded by on_amazon under this name. A count of 1 means it was
  // created exactly once, and 0 means it was never sent.
  int named_on_amazon(const std::string &name) {
    int n = 0;
    for (const Json &e : server->on_amazon(account, "portfolio"))
      n += e["data"]["name"] == name ? 1 : 0;
    return n;
  }

  // Base body for creating or editing a portfolio; callers override or erase fields. The amount
  // 250.5 checks that a fractional budget comes back unchanged.
  Json portfolio(const std::string &name, const std::string &rid) {
    return {{"accountId", std::to_string(account)},
            {"portfolioName", name},
            {"budgetPolicy", "MONTHLY_RECURRING"},
            {"budgetAmount", 250.5},
            {"confirmed", true},
            {"requestId", rid}};
  }

  // Finds the campaign as the list endpoint shows it, which is the view a user acts on. Returns
  // null if the campaign is not listed.
  Json campaign_row(const std::string &id) {
    auto list = server->call(admin, "GET",
                             "/ads/portfolios/campaigns?accountId=" + std::to_string(account));
    for (const Json &row : list.body["items"])
      if (row["campaignId"] == id)
        return row;
    return nullptr;
  }

  static Server *server;
  Caller admin;
  std::int64_t account = 0;
};
Server *Portfolios::server = nullptr;

TEST_F(Portfolios, ARequestIdNeverMakesASecondPortfolio) {
  // Confirmed: the repeat replays the first answer.
  const std::string rid = request_id();
  const Answer made = server->call(admin, "POST", "/ads/portfolios", portfolio("Confirmed one", rid));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  EXPECT_EQ(made.body["id"], made.body["portfolioId"]);
  EXPECT_EQ(made.body["budgetAmount"], 250.5);
  // The repeat also answers 201, yet only one such portfolio is recorded, so the first answer was
  // replayed instead of creating a second portfolio.
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios", portfolio("Confirmed one", rid)).status,
            201);
  EXPECT_EQ(named_on_amazon("Confirmed one"), 1);

  // Lost answer, applied on Amazon: the repeat is refused, never sent again.
  const std::string lost = request_id();
  // Forces the create to report an unknown outcome. The later count of 1 shows the portfolio was
  // still recorded on the remote side.
  server->faults(forced("portfolio.create", "unknown", true));
  const Answer first = server->call(admin, "POST", "/ads/portfolios", portfolio("Lost one", lost));
  EXPECT_EQ(first.status, 409);
  EXPECT_EQ(first.body["status"], "unknown");
  server->faults(Json::object());
  // Even after the forced outcome is cleared, the same request id is refused with 409 instead of
  // being sent again, so the count stays 1.
  const Answer again = server->call(admin, "POST", "/ads/portfolios", portfolio("Lost one", lost));
  EXPECT_EQ(again.status, 409) << again.body.dump();
  EXPECT_EQ(named_on_amazon("Lost one"), 1);

  // The dialog's rules.
  Json range = portfolio("Range", request_id());
  // With DATE_RANGE, an end before the start is refused with 422, and an equal start and end is
  // accepted with a fresh request id.
  range["budgetPolicy"] = "DATE_RANGE";
  range["startDate"] = "2024-06-10";
  range["endDate"] = "2024-06-09";
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios", range).status, 422);
  range["endDate"] = "2024-06-10";
  range["requestId"] = request_id();
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios", range).status, 201);
  Json no_cap = portfolio("No cap", request_id());
  no_cap["budgetPolicy"] = "NO_CAP";
  // NO_CAP is accepted without any budgetAmount.
  no_cap.erase("budgetAmount");
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios", no_cap).status, 201);
  Json unconfirmed = portfolio("Unconfirmed", request_id());
  unconfirmed.erase("confirmed");
  // Without confirmed the create is refused with 422, and nothing is recorded remotely.
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios", unconfirmed).status, 422);
  EXPECT_EQ(named_on_amazon("Unconfirmed"), 0);
}

TEST_F(Portfolios, EditsNeedTheCurrentVersion) {
  const Answer made =
      server->call(admin, "POST", "/ads/portfolios", portfolio("Versioned", request_id()));
  ASSERT_EQ(made.status, 201);
  const std::string path = "/ads/portfolios/" + made.body["id"].get<std::string>();
  Json edit = portfolio("Versioned renamed", request_id());
  // Each edit must send the expectedVersion from the latest answer. A successful edit returns a
  // new version, so resending the old one is refused with 409 and nothing is sent.
  edit["expectedVersion"] = made.body["expectedVersion"];
  const Answer ok = server->call(admin, "PATCH", path, edit);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_NE(ok.body["expectedVersion"], made.body["expectedVersion"]);
  Json stale = portfolio("Versioned stale", request_id());
  stale["expectedVersion"] = made.body["expectedVersion"];
  EXPECT_EQ(server->call(admin, "PATCH", path, stale).status, 409);
  EXPECT_EQ(named_on_amazon("Versioned stale"), 0);
}

TEST_F(Portfolios, MovesCheckEachCampaignAgainstWhatTheUserSaw) {
  const Answer dest =
      server->call(admin, "POST", "/ads/portfolios", portfolio("Destination", request_id()));
  const Answer elsewhere =
      server->call(admin, "POST", "/ads/portfolios", portfolio("Elsewhere", request_id()));
  ASSERT_EQ(dest.status, 201);
  const auto ids = sp_campaigns(3);
  ASSERT_EQ(ids.size(), 3u);
  std::vector<Json> seen;
  for (const auto &id : ids)
    seen.push_back(campaign_row(id));
  // Returns the portfolio the user saw the campaign in, or null if it was in none. It is sent as
  // expectedPortfolioId so the server can skip campaigns that changed since then.
  auto expected = [](const Json &row) {
    return row.contains("portfolioId") ? row["portfolioId"] : Json(nullptr);
  };
  // Someone moves the second campaign first.
  const Json meanwhile = {
      {"accountId", std::to_string(account)}, {"confirmed", true}, {"requestId", request_id()},
      {"portfolioId", elsewhere.body["id"]},
      {"items", Json::array({{{"type", "sp"}, {"campaignId", ids[1]},
                              {"expectedPortfolioId", expected(seen[1])}}})}};
  // Moving ids[1] to Elsewhere first makes seen[1] out of date before the main move.
  ASSERT_EQ(server->call(admin, "POST", "/ads/portfolios/move-campaigns", meanwhile)
                .body["items"][0]["status"],
            "success");

  Json move = {{"accountId", std::to_string(account)}, {"confirmed", true},
               {"requestId", request_id()}, {"portfolioId", dest.body["id"]},
               {"items", Json::array()}};
  for (int i = 0; i < 3; ++i)
    move["items"].push_back(
        {{"type", "sp"}, {"campaignId", ids[i]}, {"expectedPortfolioId", expected(seen[i])}});
  // This id is not in the account and has no expected portfolio. It fails as a single item while
  // the request as a whole still answers 200.
  move["items"].push_back({{"type", "sp"}, {"campaignId", "999999999"}});
  const Answer moved = server->call(admin, "POST", "/ads/portfolios/move-campaigns", move);
  ASSERT_EQ(moved.status, 200) << moved.body.dump();
  const Json &items = moved.body["items"];
  // Results follow item order. Items 0 and 2 move, item 1 is skipped because it now sits in
  // Elsewhere, and item 3 fails.
  EXPECT_EQ(items[0]["status"], "success");
  EXPECT_EQ(items[1]["status"], "skipped");
  EXPECT_NE(items[1]["message"].get<std::string>().find(elsewhere.body["id"].get<std::string>()),
            std::string::npos)
      << "the skip names where it is now";
  EXPECT_EQ(items[2]["status"], "success");
  EXPECT_EQ(items[3]["status"], "failed");
  EXPECT_EQ(campaign_row(ids[0])["portfolioId"], dest.body["id"]);
  EXPECT_EQ(campaign_row(ids[1])["portfolioId"], elsewhere.body["id"]);

  // The same request id again answers the same results and moves nothing.
  const Answer repeat = server->call(admin, "POST", "/ads/portfolios/move-campaigns", move);
  // The same request id returns the identical body, and ids[1] stays in Elsewhere.
  EXPECT_EQ(repeat.body, moved.body);
  // Already there.
  move["requestId"] = request_id();
  // ids[0] already sits in the destination and matches its expected portfolio, so it is skipped
  // instead of being moved again.
  move["items"] = Json::array({{{"type", "sp"}, {"campaignId", ids[0]},
                                {"expectedPortfolioId", dest.body["id"]}}});
  EXPECT_EQ(server->call(admin, "POST", "/ads/portfolios/move-campaigns", move)
                .body["items"][0]["status"],
            "skipped");
  // A lost answer is a failed item that says so.
  server->faults(forced("campaign.update", "unknown", true));
  move["requestId"] = request_id();
  // A null portfolioId moves the campaign out of any portfolio. With the update's outcome forced
  // to unknown, the item fails and its message says "unconfirmed".
  move["portfolioId"] = nullptr;
  const Answer lost = server->call(admin, "POST", "/ads/portfolios/move-campaigns", move);
  EXPECT_EQ(lost.body["items"][0]["status"], "failed");
  EXPECT_NE(lost.body["items"][0]["message"].get<std::string>().find("unconfirmed"),
            std::string::npos);
}

TEST_F(Portfolios, PlacementChangesAreVersionedAndKeptInHistory) {
  // Not one the move test left with an unconfirmed change (which blocks further changes).
  const std::string id = sp_campaigns(4).back();
  const std::string path = "/ads/campaigns/" + id + "/placements";
  const Answer config = server->call(admin, "GET", path);
  ASSERT_EQ(config.status, 200) << config.body.dump();
  // Exactly three placements are returned, with the top of search first and the product page last.
  ASSERT_EQ(config.body["placements"].size(), 3u);
  EXPECT_EQ(config.body["placements"][0]["placement"], "PLACEMENT_TOP");
  EXPECT_EQ(config.body["placements"][2]["placement"], "PLACEMENT_PRODUCT_PAGE");
  const Json version = config.body["expectedVersion"];
  const int before = config.body["placements"][0]["percentage"];
  // The new value always differs from the old: 55, or 56 when the old value is already 55. This
  // way the change and its history entry are real.
  const int wanted = before == 55 ? 56 : 55;

  auto change = [&](const Json &pct, const Json &v) {
    return server->call(admin, "POST", path,
                        {{"confirmed", true},
                         {"expectedVersion", v},
                         {"changes", Json::array({{{"placement", "PLACEMENT_TOP"},
                                                   {"percentage", pct}}})}});
  };
  // A fraction, 901 and a negative value are each refused with 422 while the version is still
  // current.
  EXPECT_EQ(change(12.5, version).status, 422);
  EXPECT_EQ(change(901, version).status, 422);
  EXPECT_EQ(change(-1, version).status, 422);
  const Answer ok = change(wanted, version);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_EQ(ok.body["placements"][0]["percentage"], wanted);
  EXPECT_NE(ok.body["expectedVersion"], version);
  // The old version is refused with 409 after the successful change, and the GET that follows
  // still shows the wanted value.
  EXPECT_EQ(change(0, version).status, 409) << "stale version";
  EXPECT_EQ(server->call(admin, "GET", path).body["placements"][0]["percentage"], wanted);

  const Answer history = server->call(admin, "GET", path + "/history");
  ASSERT_EQ(history.status, 200);
  ASSERT_FALSE(history.body.empty());
  // The first history entry is the change just made. It records the before and after percentages
  // for the top placement and a non-empty performer.
  const Json &newest = history.body[0];
  EXPECT_EQ(newest["beforeData"]["dynamicBidding"]["placementBidding"][0]["percentage"], before);
  EXPECT_EQ(newest["afterData"]["dynamicBidding"]["placementBidding"][0]["percentage"], wanted);
  EXPECT_FALSE(newest["performedBy"].get<std::string>().empty());
}

} // namespace
