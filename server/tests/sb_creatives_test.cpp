// SB creatives over HTTP: ads and their versions by type with token paging, the create checks,
// moderation on the simulated clock with its records, and an unknown outcome that is no success.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "entities_support.hpp"
#include "sim/scheduler.hpp"

namespace {

using namespace entities_test;
using talvex::Json;

// All tests share one demo server. Each test signs in again and picks its account and SB ad in
// SetUp.
class SbCreativesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new Server(demo_settings()); }
  static void TearDownTestSuite() { delete server_; }

  // Goes through the accounts. For each active account that has SB ads, it records the account and
  // its first ad, and stops at the first ad that has product-collection versions. Otherwise the
  // last matching account is kept.
  void SetUp() override {
    admin_ = server_->sign_in("demo", "admin");
    for (const Json &a : server_->call(admin_, "GET", "/ads/accounts").body) {
      const std::string id = a["id"];
      auto ads = server_->call(admin_, "GET", "/ads/creatives/sb-ads?accountId=" + id);
      // An account without an isActive field counts as active.
      if (ads.status == 200 && !ads.body.empty() && a.value("isActive", true)) {
        account_ = id;
        ad_ = ads.body[0]["adId"];
        // versions() reads account_ and ad_, so both are set before this call.
        if (versions("PRODUCT_COLLECTION").size() > 0)
          break;
      }
    }
    ASSERT_FALSE(ad_.empty());
  }

  // Reads every version of one creative type by following nextToken, for up to 100 pages. The
  // `seen` set spans all pages, so an id repeated anywhere in the listing fails the test.
  Json versions(const std::string &type, int max = 100) {
    Json all = Json::array();
    std::string token;
    std::set<std::string> seen;
    for (int page = 0; page < 100; ++page) {
      Json body = {{"accountId", account_},
                   {"adId", ad_},
                   {"creativeTypeFilter", {{"include", {type}}}},
                   {"maxResults", max}};
      if (!token.empty())
        body["nextToken"] = token;
      auto r = server_->call(admin_, "POST", "/ads/creatives/list-amazon", body);
      EXPECT_EQ(r.status, 200) << r.body.dump();
      for (const Json &v : r.body["creatives"]) {
        EXPECT_TRUE(seen.insert(v["id"].get<std::string>()).second) << "repeated on a page";
        all.push_back(v);
      }
      // A missing nextToken means the last page.
      token = r.body.value("nextToken", "");
      if (token.empty())
        break;
    }
    // A token still set after 100 pages means the paging never ended.
    EXPECT_TRUE(token.empty()) << "paging did not end";
    return all;
  }
  // Sets the fixture's account and ad on the body, overwriting any values the caller put there.
  Answer create(const std::string &path, Json body) {
    body["accountId"] = account_;
    body["adId"] = ad_;
    return server_->call(admin_, "POST", "/ads/creatives/" + path, body);
  }
  Json moderations() {
    return server_->call(admin_, "GET", "/ads/creatives/moderations?accountId=" + account_ + "&adId=" + ad_)
        .body["creativeModerations"];
  }
  // Moves the simulated clock 61 s forward and wakes the schedulers, so that moderation due by
  // then runs without waiting.
  void pass_review() {
    auto &clock = server_->app().services().clock;
    clock.set(clock.now_ms() + 61 * 1000);
    talvex::sim::wake_schedulers();
  }
  // Polls for up to 200 rounds, with a full listing and a 50 ms pause per round, until the version
  // has left PENDING_MODERATION. It returns a JSON null if that never happens.
  Json version_named(const std::string &type, const std::string &id) {
    for (int i = 0; i < 200; ++i) {
      for (const Json &v : versions(type))
        if (v["id"] == id && v["creativeStatus"] != "PENDING_MODERATION")
          return v;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  static Server *server_;
  Caller admin_;
  std::string account_, ad_;
};
Server *SbCreativesTest::server_ = nullptr;

TEST_F(SbCreativesTest, SeededVersionsCoverEveryTypeAndStateAndPageOneByOne) {
  // The type filter is given in several spellings, and each must return the same kinds of state.
  for (const char *type : {"BRAND_VIDEO", "productCollection", "store_spotlight", "Video"}) {
    const Json all = versions(type);
    std::set<std::string> states;
    for (const Json &v : all)
      states.insert(v["creativeStatus"].get<std::string>());
    EXPECT_EQ(states, (std::set<std::string>{"PUBLISHED", "REJECTED_BY_MODERATION",
                                             "APPROVED_BY_MODERATION", "PENDING_MODERATION"}))
        << type;
    // Paging one version at a time must return exactly as many versions as pages of 100.
    EXPECT_EQ(versions(type, 1).size(), all.size()) << type; // one per page, none lost
  }
}

// Each invalid body is refused with 422 and names the field at fault.
TEST_F(SbCreativesTest, CreateChecksAsTheDialogsDo) {
  struct Case {
    std::string path;
    Json body;
    std::string field;
  } cases[] = {
      {"product-collection",
       {{"brandName", "B"}, {"brandLogoAssetID", "L"}, {"asins", {"A1", "A2", "A3", "A4"}}},
       "asins"},
      {"product-collection", {{"brandName", " "}, {"brandLogoAssetID", "L"}, {"asins", {"A"}}}, "brandName"},
      {"brand-video", {{"brandName", "B"}, {"brandLogoAssetID", "L"}, {"asins", {"A"}}}, "videoAssetIds"},
      {"store-spotlight",
       {{"brandName", "B"},
        {"brandLogoAssetID", "L"},
        {"subpages", {{{"pageTitle", "a"}, {"storePageUrl", "u"}}, {{"pageTitle", "b"}, {"storePageUrl", "u"}}}}},
       "subpages"},
      {"video", {{"videoAssetIds", Json::array()}}, "videoAssetIds"},
  };
  // No moderation record may be added by refused creates, including one for an ad that is not in
  // the account.
  const std::size_t before = moderations().size();
  for (const Case &c : cases) {
    auto r = create(c.path, c.body);
    EXPECT_EQ(r.status, 422) << c.path << r.body.dump();
    EXPECT_EQ(r.body["field"], c.field) << c.path;
  }
  auto foreign = server_->call(admin_, "POST", "/ads/creatives/video",
                               {{"accountId", account_}, {"adId", "SBADnot-ours"}, {"videoAssetIds", {"V"}}});
  EXPECT_EQ(foreign.status, 422);
  EXPECT_EQ(moderations().size(), before); // nothing reached Amazon
}

TEST_F(SbCreativesTest, NewVersionsArePendingThenModeratedWithRecords) {
  // The new version's number is one above the count of existing versions of that type.
  const std::size_t existing = versions("PRODUCT_COLLECTION").size();
  auto ok = create("product-collection", {{"brandName", "Acme"},
                                          {"brandLogoAssetID", "L1"},
                                          {"headlineText", "Fresh picks for spring"},
                                          {"asins", {"B0A", "B0B"}}});
  ASSERT_EQ(ok.status, 201) << ok.body.dump();
  EXPECT_EQ(ok.body["creativeStatus"], "PENDING_MODERATION");
  EXPECT_EQ(ok.body["creativeVersion"], existing + 1);
  // A second version, whose headline the review is expected to reject.
  auto bad = create("product-collection", {{"brandName", "Acme"},
                                           {"brandLogoAssetID", "L1"},
                                           {"headlineText", "The best deals, guaranteed"},
                                           {"asins", {"B0A"}}});
  ASSERT_EQ(bad.status, 201);

  // Counts this version's moderation records that are still pending. Each comparison adds 1 when
  // true.
  auto pending_records = [&](const Json &v) {
    int n = 0;
    for (const Json &m : moderations())
      n += m["creativeVersionId"] == v["id"] && m["moderationStatus"] == "PENDING_MODERATION";
    return n;
  };
  EXPECT_EQ(pending_records(ok.body), 1);

  pass_review();
  const Json approved = version_named("PRODUCT_COLLECTION", ok.body["id"]);
  const Json rejected = version_named("PRODUCT_COLLECTION", bad.body["id"]);
  ASSERT_TRUE(approved.is_object());
  ASSERT_TRUE(rejected.is_object());
  EXPECT_EQ(approved["creativeStatus"], "APPROVED_BY_MODERATION");
  EXPECT_EQ(rejected["creativeStatus"], "REJECTED_BY_MODERATION");
  // A rejected version has a moderation record with the lower-case status "rejected" and a
  // non-empty reason.
  bool reason = false;
  for (const Json &m : moderations())
    reason = reason || (m["creativeVersionId"] == bad.body["id"] && m["moderationStatus"] == "rejected" &&
                        !m.value("rejectionReason", "").empty());
  EXPECT_TRUE(reason);
}

// An unknown outcome that was applied must come back as a non-success with status "unknown". The
// forced fault is then cleared, because this fixture's SetUp does not reset faults.
TEST_F(SbCreativesTest, LostAnswerIsNotASuccess) {
  server_->faults(forced("sbCreative.create", "unknown", true));
  auto r = create("video", {{"videoAssetIds", {"V1"}}});
  EXPECT_GE(r.status, 300) << r.body.dump();
  EXPECT_EQ(r.body["status"], "unknown");
  server_->faults(Json{{"forced", Json::array()}});
}

} // namespace
