// The simulated platform: outcomes follow the fault settings, Amazon's own rules reject bad
// changes, and an unknown outcome is settled by reading the platform afterwards.
#include <gtest/gtest.h>

#include <set>

#include "ads_support.hpp"
#include "sim/platform.hpp"
#include "store/fault_settings.hpp"

using namespace talvex;
using namespace ads_test;

namespace {

// Each test gets a fresh database from open_db, its own FaultControl and a Platform bound to both;
// the platform member is declared after db and faults because members are initialised in
// declaration order and it is built from them.
struct AdsPlatform : ::testing::Test {
  std::unique_ptr<store::Database> db = open_db();
  store::FaultControl faults;
  sim::Platform platform{*db, faults};

  // Seeds two campaigns in the platform table: ...001 is enabled with a budget of 5000, and ...002
  // is archived, which the rules test relies on.
  void SetUp() override {
    db->write([](store::Connection &c) {
      sim::Platform::put(c, {"campaign", "100000000000000001", 1,
                             Json{{"name", "Spring"}, {"state", "enabled"}, {"budgetAmount", 5000}},
                             1, 1});
      sim::Platform::put(c, {"campaign", "100000000000000002", 1,
                             Json{{"name", "Old"}, {"state", "archived"}, {"budgetAmount", 900}}, 1,
                             1});
    });
  }
  // Parses the JSON into fault settings and hands them to the platform's FaultControl; tests pass
  // an empty object to get plain confirmed outcomes again.
  void set(const Json &j) { faults.set(store::fault_settings_from_json(j)); }
  // Reads the budget back from the platform itself rather than from an update's answer; it
  // dereferences without a check because SetUp always puts campaign ...001.
  Json budget() { return platform.read("campaign", "100000000000000001")->data["budgetAmount"]; }
};

} // namespace

TEST_F(AdsPlatform, OutcomesFollowTheSettings) {
  struct Case {
    const char *settings;
    store::PlatformOutcome outcome;
    bool applied;
  } cases[] = {
      {R"({})", store::PlatformOutcome::Confirmed, true},
      {R"({"rejectRate": 1})", store::PlatformOutcome::Rejected, false},
      {R"({"unknownRate": 1, "unknownAppliedRate": 1})", store::PlatformOutcome::Unknown, true},
      {R"({"unknownRate": 1, "unknownAppliedRate": 0})", store::PlatformOutcome::Unknown, false},
      {R"({"forced": [{"operation": "campaign.*", "outcome": "rejected", "message": "budget locked"}]})",
       store::PlatformOutcome::Rejected, false},
  };
  // Starts at the seeded 5000 and rises by 100 per case, so each update asks for a value the
  // campaign does not already hold; for example, case one writes 5100, and a rejected case two
  // asks for 5200 but leaves 5100.
  std::int64_t amount = 5000;
  for (const Case &c : cases) {
    set(Json::parse(c.settings));
    // Captured before the update so that cases that do not apply can prove the stored value is
    // unchanged.
    const std::int64_t before = budget().get<std::int64_t>();
    amount += 100;
    const sim::PlatformResult r =
        platform.update("campaign", "100000000000000001", Json{{"budgetAmount", amount}});
    EXPECT_EQ(r.outcome, c.outcome) << c.settings;
    // A result carries an entity exactly when it is confirmed; rejected and unknown answers have
    // none.
    EXPECT_EQ(r.entity.has_value(), r.confirmed()) << c.settings;
    if (!r.confirmed())
      EXPECT_FALSE(r.message.empty()) << c.settings;
    // Reading the platform tells what really happened, whatever the answer said.
    EXPECT_EQ(budget().get<std::int64_t>(), c.applied ? amount : before) << c.settings;
  }
  set(Json::parse(
      R"({"forced": [{"operation": "campaign.update", "outcome": "rejected", "message": "budget locked"}]})"));
  // A forced entry naming the exact operation is checked as well as the wildcard campaign.* used
  // above; its message becomes the result's message.
  EXPECT_EQ(platform.update("campaign", "100000000000000001", Json{{"budgetAmount", 7000}}).message,
            "budget locked");

  // Rates over many calls, repeatable with a seed.
  set(Json{{"rejectRate", 0.3}, {"unknownRate", 0.2}, {"seed", 42}});
  int rejected = 0, unknown = 0;
  // With rejectRate 0.3, about 0.3 × 400 = 120 of the 400 calls are expected to be rejected; the
  // bounds leave wide room, and seed 42 makes the counts repeatable.
  for (int i = 0; i < 400; ++i) {
    const auto r =
        platform.update("campaign", "100000000000000001", Json{{"budgetAmount", 6000 + i}});
    rejected += r.rejected();
    unknown += r.unknown();
  }
  EXPECT_GT(rejected, 80);
  EXPECT_LT(rejected, 160);
  EXPECT_GT(unknown, 45);
  EXPECT_LT(unknown, 120);
}

TEST_F(AdsPlatform, AnUnknownCreationIsFoundByALaterRead) {
  set(Json::parse(
      R"({"forced": [{"operation": "keyword.create", "outcome": "unknown", "applied": true}]})"));
  const Json fields{{"campaignId", "100000000000000001"},
                    {"keywordText", "bamboo organizer"},
                    {"matchType", "exact"},
                    {"bid", 85},
                    {"state", "paused"}};
  const sim::PlatformResult r = platform.create("keyword", 1, fields);
  ASSERT_TRUE(r.unknown());
  // An unknown creation returns no id, so the caller can only learn whether it happened through
  // find.
  EXPECT_TRUE(r.platform_id.empty());
  const auto found = platform.find(
      "keyword", 1, Json{{"keywordText", "bamboo organizer"}, {"matchType", "exact"}});
  ASSERT_EQ(found.size(), 1u);
  // The generated id is above 2^53, past the largest range of integers a double holds exactly, so
  // it is parsed with stoull rather than as a number.
  EXPECT_GT(std::stoull(found[0].platform_id), 9007199254740992ULL);
  EXPECT_EQ(platform.read("keyword", found[0].platform_id)->data, fields);

  // Lost and never applied: nothing to find. Confirmed: the id comes back.
  set(Json::parse(
      R"({"forced": [{"operation": "keyword.create", "outcome": "unknown", "applied": false}]})"));
  EXPECT_TRUE(platform.create("keyword", 1, Json{{"keywordText", "linen cover"}}).unknown());
  EXPECT_TRUE(platform.find("keyword", 1, Json{{"keywordText", "linen cover"}}).empty());
  set(Json::object());
  const auto ok = platform.create("keyword", 1, Json{{"keywordText", "linen cover"}});
  ASSERT_TRUE(ok.confirmed());
  EXPECT_EQ(platform.find("keyword", 1, Json{{"keywordText", "linen cover"}}).at(0).platform_id,
            ok.platform_id);
  EXPECT_TRUE(platform.list("keyword", 2).empty()); // another account sees none of it
}

TEST_F(AdsPlatform, AmazonRulesRejectWhateverTheSettings) {
  set(Json{{"unknownRate", 1}, {"unknownAppliedRate", 1}});
  struct Case {
    const char *id;
    Json changes;
    const char *reason;
  } cases[] = {
      {"100000000000000009", Json{{"state", "paused"}}, "ENTITY_NOT_FOUND"},
      {"100000000000000002", Json{{"state", "enabled"}}, "ENTITY_ARCHIVED"},
      {"100000000000000001", Json{{"budgetAmount", 50}}, "INVALID_ARGUMENT"},
      {"100000000000000001", Json{{"state", "running"}}, "INVALID_ARGUMENT"},
  };
  for (const Case &c : cases) {
    const auto r = platform.update("campaign", c.id, c.changes);
    EXPECT_TRUE(r.rejected()) << c.reason;
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the reason code.
    EXPECT_EQ(r.message.rfind(c.reason, 0), 0u) << r.message;
  }
  EXPECT_EQ(platform.read("campaign", "100000000000000002")->data["state"], "archived");
  // Archiving an archived entity again is allowed.
  set(Json::object());
  EXPECT_TRUE(
      platform.update("campaign", "100000000000000002", Json{{"state", "archived"}}).confirmed());
}

TEST_F(AdsPlatform, CallsInsideAWriteTransactionAreRefused) {
  // Amazon commits on its own: a change must not vanish with the caller's rollback.
  EXPECT_THROW(db->write([&](store::Connection &) {
    platform.update("campaign", "100000000000000001", Json{{"state", "paused"}});
  }),
               std::logic_error);
  EXPECT_EQ(platform.read("campaign", "100000000000000001")->data["state"], "enabled");
}

TEST_F(AdsPlatform, ABatchReadGivesWhatSingleReadsGive) {
  db->write([](store::Connection &c) {
    // Puts a keyword that shares the id of campaign ...001, so only the kind tells them apart.
    sim::Platform::put(c, {"keyword", "100000000000000001", 1, Json{{"bid", 125}}, 3, 7});
  });
  // Kinds keep apart entities that share an id; unknown ids and repeats add nothing.
  const auto many = platform.read_many({{"keyword", "100000000000000001"},
                                        {"campaign", "100000000000000002"},
                                        {"campaign", "100000000000000001"},
                                        {"campaign", "100000000000000001"},
                                        {"keyword", "100000000000000002"},
                                        {"adGroup", "100000000000000001"}});
  // Six requests give three entities: the duplicate campaign ...001 is dropped, and keyword ...002
  // and adGroup ...001 do not exist.
  ASSERT_EQ(many.size(), 3u);
  for (const auto &e : many) {
    // Each batch entity must equal a single read of the same kind and id, field by field.
    const auto one = platform.read(e.kind, e.platform_id);
    ASSERT_TRUE(one) << e.kind << e.platform_id;
    EXPECT_EQ(e.data, one->data);
    EXPECT_EQ(e.account_id, one->account_id);
    EXPECT_EQ(e.version, one->version);
    EXPECT_EQ(e.updated_at, one->updated_at);
  }
  std::set<std::string> found;
  for (const auto &e : many)
    found.insert(e.kind + "/" + e.platform_id);
  EXPECT_EQ(found, (std::set<std::string>{"campaign/100000000000000001",
                                          "campaign/100000000000000002",
                                          "keyword/100000000000000001"}));
  EXPECT_TRUE(platform.read_many({}).empty());
}
