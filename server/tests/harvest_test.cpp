// Search-term harvesting over real HTTP against the demo-seeded server: every refusal creates
// nothing, and a key, an existing keyword or an open creation keep a term from being created
// twice, locally or on the simulated Amazon.
#include <gtest/gtest.h>

#include <random>

#include "entities_support.hpp"

using namespace entities_test;

namespace {

// A harvest destination: the numeric account id, used to count keywords on the simulated remote
// side, plus campaign and ad-group ids as decimal strings, which is how the route expects them. An
// empty ad_group means campaign level, and request() then leaves adGroupId out.
struct Dest {
  std::int64_t account = 0;
  std::string campaign, ad_group;
};

// One Server is shared by every test in this suite and is never reset between tests. Each test
// therefore harvests its own term into its own campaign (manual_sp with a different skip), so that
// no test sees another's keywords.
class Harvest : public ::testing::Test {
protected:
  // Builds the shared server once, before the first test; TearDownTestSuite deletes it and nulls
  // the pointer after the last test.
  static void SetUpTestSuite() { server = new Server(demo_settings()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Signs in afresh for each test, then clears forced faults by passing an empty object. Without
  // this, a fault forced in one test would still be active in the next.
  void SetUp() override {
    admin = server->sign_in("demo", "admin");
    server->faults(Json::object());
  }

  // The first campaign (with its first ad group, if any) of the demo enterprise matching `where`.
  static Dest find(const std::string &where, int skip = 0) {
    // Picks the account, the campaign and the smallest id among the campaign's enabled ad groups,
    // which is NULL when it has none. `where` is pasted into the SQL text, so only fixed test
    // strings belong there. `skip` binds to OFFSET, so skip = 1 returns the second match in
    // campaign-id order.
    return server->db().read([&](store::Connection &c) {
      auto q = c.query("SELECT c.account_id, c.id, (SELECT MIN(g.id) FROM ads_ad_groups g "
                       "WHERE g.campaign_id = c.id AND g.state = 'enabled') FROM ads_campaigns c "
                       "JOIN ads_accounts a ON a.id = c.account_id "
                       "JOIN companies co ON co.id = c.enterprise_id WHERE " +
                           where + " ORDER BY c.id LIMIT 1 OFFSET ?",
                       skip);
      // A missing row throws, so the test fails with the condition in the message instead of going
      // on with an empty destination.
      if (!q.step())
        throw std::runtime_error("no demo campaign where " + where);
      // A NULL ad group becomes an empty string, which request() treats as a campaign-level
      // destination.
      return Dest{q.int64(0), std::to_string(q.int64(1)),
                  q.is_null(2) ? "" : std::to_string(q.int64(2))};
    });
  }
  // Enabled manual Sponsored Products campaigns that have an enabled ad group and are not in JPY.
  // In these, request()'s default bid of 0.75 is valid, so any refusal comes from the field a case
  // patches.
  static Dest manual_sp(int skip = 0) {
    return find("co.slug = 'demo' AND c.campaign_type = 'sponsoredProducts' AND c.status = "
                "'enabled' AND c.targeting_type = 'manual' AND a.currency_code <> 'JPY' AND "
                "EXISTS (SELECT 1 FROM ads_ad_groups g WHERE g.campaign_id = c.id AND g.state = "
                "'enabled')",
                skip);
  }

  // Each call draws from one 64-bit engine, seeded once, so every request gets its own key.
  // Reusing a key would make the server replay an earlier outcome instead of handling the new
  // request.
  static std::string fresh_key() {
    static std::mt19937_64 rng{std::random_device{}()};
    return "harvest-" + std::to_string(rng());
  }

  // Builds a body that should succeed. The keyword form uses exact match and a 0.75 bid. The
  // negative form uses negativeExact and sends no bid at all.
  static Json request(const Dest &d, const std::string &term, bool negative = false) {
    Json b = {{"searchTerm", term},   {"campaignId", d.campaign},
              {"asNegative", negative}, {"matchType", negative ? "negativeExact" : "exact"},
              {"requestKey", fresh_key()}};
    if (!d.ad_group.empty())
      b["adGroupId"] = d.ad_group;
    if (!negative)
      b["bid"] = 0.75;
    return b;
  }

  // Keywords with that text (any case) locally and on Amazon.
  static std::pair<int, int> counts(const Dest &d, const std::string &text) {
    // Counts matching rows case-insensitively across all of ads_keywords, not only the
    // destination's. That is enough here because every test uses a term of its own. value_or(0)
    // turns a missing scalar into zero.
    const int local = static_cast<int>(
        server->db()
            .read([&](store::Connection &c) {
              return c.scalar_int("SELECT COUNT(*) FROM ads_keywords WHERE lower(keyword_text) = "
                                  "lower(?)",
                                  text);
            })
            .value_or(0));
    // The remote count compares keywordText exactly, with case and spacing as given, over the
    // account's keyword entities only.
    int amazon = 0;
    for (const Json &e : server->on_amazon(d.account, "keyword"))
      amazon += e["data"].value("keywordText", "") == text ? 1 : 0;
    return {local, amazon};
  }

  Answer harvest(const Json &body) {
    return server->call(admin, "POST", "/ads/keywords/search-term-harvest", body);
  }

  static Server *server;
  Caller admin;
};
Server *Harvest::server = nullptr;

// Each case starts from a valid keyword body and breaks one thing through a patch. The server must
// refuse it with the listed status and code, and must create nothing anywhere.
TEST_F(Harvest, RefusalsCreateNothing) {
  const Dest d = manual_sp();
  // The second matching campaign. Its ad group is what the "ad group of another campaign" case
  // sends; the assertion below guarantees the two campaigns differ.
  const Dest other = manual_sp(1);
  const Dest auto_sp = find("co.slug = 'demo' AND c.campaign_type = 'sponsoredProducts' AND "
                            "c.status = 'enabled' AND c.targeting_type = 'auto'");
  // lower() lets the archived status match whatever its stored case.
  const Dest archived = find("co.slug = 'demo' AND lower(c.status) = 'archived' AND "
                             "c.campaign_type = 'sponsoredProducts'");
  const Dest display = find("co.slug = 'demo' AND c.campaign_type = 'sponsoredDisplay'");
  // A campaign of some enterprise other than demo. The demo admin is expected to get 404 not_found
  // for it, not a permission error.
  const Dest foreign = find("co.slug <> 'demo' AND c.campaign_type = 'sponsoredProducts'");
  // The same filter as manual_sp, but limited to JPY accounts, where a fractional bid such as 12.5
  // is refused.
  const Dest yen = find("co.slug = 'demo' AND a.currency_code = 'JPY' AND c.campaign_type = "
                        "'sponsoredProducts' AND c.status = 'enabled' AND c.targeting_type = "
                        "'manual' AND EXISTS (SELECT 1 FROM ads_ad_groups g WHERE g.campaign_id "
                        "= c.id AND g.state = 'enabled')");
  ASSERT_NE(d.campaign, other.campaign);

  struct Case {
    const char *label;
    Dest dest;
    Json patch; // merged into a valid keyword harvest
    int status;
    const char *code;
  };
  const std::string term = "refused harvest term";
  // merge_patch deletes a key whose patch value is null. So {"bid", nullptr} sends no bid, and
  // {"adGroupId", nullptr} sends a campaign-level request. A missing requestKey is the only case
  // answered 400; every other refusal here is 422, or 404 for the foreign campaign.
  const std::vector<Case> cases = {
      {"blank term", d, {{"searchTerm", "   "}}, 422, "invalid_search_term"},
      {"81 characters", d, {{"searchTerm", std::string(81, 'a')}}, 422, "invalid_search_term"},
      {"bid 0", d, {{"bid", 0}}, 422, "invalid_bid"},
      {"negative bid", d, {{"bid", -1}}, 422, "invalid_bid"},
      {"three decimals", d, {{"bid", 1.234}}, 422, "invalid_bid"},
      {"bid as text", d, {{"bid", "abc"}}, 422, "invalid_bid"},
      {"fractional yen", yen, {{"bid", 12.5}}, 422, "invalid_bid"},
      {"negative match on a keyword", d, {{"matchType", "negativeExact"}}, 422, "invalid_match_type"},
      {"keyword match on a negative", d, {{"asNegative", true}, {"bid", nullptr}}, 422, "invalid_match_type"},
      {"broad negative", d, {{"asNegative", true}, {"matchType", "broad"}, {"bid", nullptr}}, 422, "invalid_match_type"},
      {"keyword without ad group", d, {{"adGroupId", nullptr}}, 422, "invalid_field"},
      {"ad group of another campaign", d, {{"adGroupId", other.ad_group}}, 422, "ad_group_mismatch"},
      {"keyword into auto targeting", auto_sp, {{"adGroupId", auto_sp.ad_group}}, 422, "auto_targeting"},
      {"archived destination", archived, {{"adGroupId", nullptr}, {"asNegative", true},
                                          {"matchType", "negativeExact"}}, 422, "destination_archived"},
      {"display destination", display, {{"adGroupId", nullptr}, {"asNegative", true},
                                        {"matchType", "negativePhrase"}}, 422, "unsupported"},
      {"other enterprise", foreign, {{"adGroupId", nullptr}, {"asNegative", true},
                                     {"matchType", "negativeExact"}}, 404, "not_found"},
      {"no request key", d, {{"requestKey", nullptr}}, 400, "invalid_field"},
  };
  // Every case harvests the same term, so each check after a case also proves that no earlier case
  // left a keyword behind.
  for (const Case &c : cases) {
    Json body = request(c.dest, term);
    body.merge_patch(c.patch);
    const Answer a = harvest(body);
    EXPECT_EQ(a.status, c.status) << c.label << ": " << a.body.dump();
    EXPECT_EQ(a.body.value("code", ""), c.code) << c.label;
    // (0, 0) means no local row with this text in any campaign, and none on the destination
    // account's remote side.
    EXPECT_EQ(counts(c.dest, term), std::make_pair(0, 0)) << c.label;
  }
  // The same refusals leave no open attempt behind: a valid harvest still goes through.
  EXPECT_EQ(harvest(request(d, term)).body["harvested"], true);
}

// Covers the two ways a term is kept from being created twice: replaying the same request key, and
// finding an existing keyword under a new key.
TEST_F(Harvest, KeyAndExistingKeywordCreateOnce) {
  const Dest d = manual_sp(2);
  const std::string term = "wireless charger stand";
  // The term is padded with spaces on both sides; the response must echo it trimmed. The body is
  // kept so the exact same request key can be sent again.
  Json first = request(d, "  " + term + " ");
  const Answer created = harvest(first);
  ASSERT_EQ(created.status, 200) << created.body.dump();
  EXPECT_EQ(created.body["harvested"], true);
  EXPECT_EQ(created.body["keyword"]["keywordText"], term) << "the term is trimmed";

  // The same key answers the first outcome; another key finds the keyword (any case).
  const Answer repeat = harvest(first);
  // The same key replays the first answer, harvested true, rather than reporting that the keyword
  // now exists.
  EXPECT_EQ(repeat.status, 200);
  EXPECT_EQ(repeat.body["harvested"], true);
  // A fresh key with different letter case and a doubled inner space still finds the keyword, and
  // the server answers harvested false.
  const Answer again = harvest(request(d, "Wireless Charger  Stand"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["harvested"], false);
  // Exactly one local row and one remote keyword after three harvests.
  EXPECT_EQ(counts(d, term), std::make_pair(1, 1));

  // The keyword shows in the ad group's list, and a negative of the same text is another slot.
  const Answer list = server->call(admin, "GET", "/ads/keywords?accountId=" +
                                                     std::to_string(d.account) +
                                                     "&adGroupId=" + d.ad_group);
  // Counts listed keywords whose text matches the trimmed term exactly.
  int listed = 0;
  for (const Json &k : list.body)
    listed += k["keywordText"] == term ? 1 : 0;
  EXPECT_EQ(listed, 1);
  // A campaign-level copy of the destination. With asNegative, request() then sends neither
  // adGroupId nor a bid.
  Dest campaign_level = d;
  campaign_level.ad_group.clear();
  // A negative keyword with the same text is a separate slot from the positive one, so the first
  // attempt creates it.
  const Answer negative = harvest(request(campaign_level, term, true));
  EXPECT_EQ(negative.body["harvested"], true) << negative.body.dump();
  EXPECT_EQ(negative.body["keyword"]["level"], "campaign");
  // A repeat under a fresh key finds that campaign-level negative and answers harvested false.
  EXPECT_EQ(harvest(request(campaign_level, term, true)).body["harvested"], false);
}

TEST_F(Harvest, UnknownOutcomeBlocksTheTermUntilChecked) {
  const Dest d = manual_sp(3);
  const std::string term = "lost answer term";
  // The forced fault lets the create reach the remote side but loses its answer. The counts below
  // bear this out: the remote side holds the keyword, the local store does not.
  server->faults(forced("keyword.create", "unknown", true));
  // Kept so that its request key can be sent again later to settle the outcome.
  Json first = request(d, term);
  const Answer lost = harvest(first);
  // An unknown outcome is answered 409 with status "unknown" and a message, not as success or
  // failure.
  EXPECT_EQ(lost.status, 409) << lost.body.dump();
  EXPECT_EQ(lost.body["status"], "unknown");
  EXPECT_TRUE(lost.body.contains("message"));

  // A new key for the same term and destination is refused; Amazon holds the one keyword.
  const Answer other_key = harvest(request(d, term));
  // While the creation is unsettled, a new key for the same term and destination is also refused.
  // Otherwise a second remote keyword could be created.
  EXPECT_EQ(other_key.status, 409);
  EXPECT_EQ(other_key.body["status"], "unknown");
  EXPECT_EQ(counts(d, term), std::make_pair(0, 1));

  // The first key settles it from Amazon's state; afterwards the keyword simply exists.
  const Answer checked = harvest(first);
  // Resending the first key settles the creation from the remote state and answers harvested true.
  // The counts that follow, (1, 1), show no second remote create happened.
  EXPECT_EQ(checked.status, 200) << checked.body.dump();
  EXPECT_EQ(checked.body["harvested"], true);
  // Once settled, a fresh key finds the keyword and answers harvested false.
  EXPECT_EQ(harvest(request(d, term)).body["harvested"], false);
  EXPECT_EQ(counts(d, term), std::make_pair(1, 1));
}

// A definite rejection from the remote side must not block the term the way an unknown outcome
// does.
TEST_F(Harvest, RejectionLeavesTheTermFree) {
  const Dest d = manual_sp(4);
  const std::string term = "rejected then fine";
  // With this fault the create is refused outright, so nothing exists locally or remotely
  // afterwards.
  server->faults(forced("keyword.create", "rejected", false));
  const Answer rejected = harvest(request(d, term));
  EXPECT_EQ(rejected.status, 422) << rejected.body.dump();
  EXPECT_EQ(counts(d, term), std::make_pair(0, 0));
  // A retry with a fresh key goes through and creates exactly one keyword.
  EXPECT_EQ(harvest(request(d, term)).body["harvested"], true);
  EXPECT_EQ(counts(d, term), std::make_pair(1, 1));
}

} // namespace
