// Entity lists, edits and guarded creation over real HTTP against the demo-seeded server, counting
// what exists locally and on the simulated Amazon after every outcome.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <random>

#include "entities_support.hpp"
#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_metrics.hpp"
#include "store/ads_store.hpp"

using namespace entities_test;

namespace {

// Ad group and campaign ids are kept as strings because requests and answers carry them that way,
// while the account stays numeric for SQL and query strings.
struct Parent {
  std::int64_t account = 0;
  std::string ad_group;
  std::string campaign;
};

// All tests share one server, so keywords, archived groups and users made by earlier tests remain,
// and each test uses its own keyword texts and fresh request keys.
class Entities : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server = new Server(demo_settings()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Clearing faults before each test stops a forced outcome that a previous test left unused from
  // hitting this one.
  void SetUp() override {
    admin = server->sign_in("demo", "admin");
    server->faults(Json::object());
  }

  // An enabled SP ad group under an enabled campaign of the demo enterprise.
  static Parent sp_group(Server &s, int skip = 0) {
    // Picks by ascending id, so the same call returns the same group throughout the run; skip
    // moves to a later match, and skip 1 gives the second-lowest id.
    return s.db().read([&](store::Connection &c) {
      auto q = c.query(
          "SELECT g.account_id, g.id, g.campaign_id FROM ads_ad_groups g "
          "JOIN ads_campaigns c ON c.id = g.campaign_id JOIN companies co ON co.id = g.enterprise_id "
          "WHERE co.slug = 'demo' AND c.campaign_type = 'sponsoredProducts' AND c.status = 'enabled' "
          "AND g.state = 'enabled' ORDER BY g.id LIMIT 1 OFFSET ?",
          skip);
      q.step();
      return Parent{q.int64(0), std::to_string(q.int64(1)), std::to_string(q.int64(2))};
    });
  }

  static std::string fresh_key() {
    // Seeded once per process, each call yields a new 64-bit number, so every request key differs
    // and starts its own guarded creation.
    static std::mt19937_64 rng{std::random_device{}()};
    return "key-" + std::to_string(rng());
  }

  // How many keywords with that text exist locally and on Amazon.
  static std::pair<int, int> keyword_counts(Server &s, const Parent &p, const std::string &text) {
    // The local count spans every account while the Amazon count covers p's account only, so
    // keyword texts must be unique across the whole run.
    const int local = static_cast<int>(
        s.db()
            .read([&](store::Connection &c) {
              return c.scalar_int("SELECT COUNT(*) FROM ads_keywords WHERE keyword_text = ?", text);
            })
            .value_or(0));
    int amazon = 0;
    for (const Json &e : s.on_amazon(p.account, "keyword"))
      amazon += e["data"]["keywordText"] == text ? 1 : 0;
    return {local, amazon};
  }

  // Builds a valid positive SP keyword, and BadCreationsChangeNothing overrides one field of it
  // per case.
  static Json keyword_request(const Parent &p, const std::string &text, const std::string &key) {
    return {{"adGroupId", p.ad_group}, {"keywordText", text},        {"matchType", "exact"},
            {"bid", 1.25},             {"state", "enabled"},        {"campaignType", "sponsoredProducts"},
            {"isNegative", false},     {"requestKey", key}};
  }

  static Server *server;
  Caller admin;
};
Server *Entities::server = nullptr;

TEST_F(Entities, ListsFilterAndStayInTheEnterprise) {
  const Parent p = sp_group(*server);
  const std::string account = std::to_string(p.account);
  auto negatives =
      server->call(admin, "GET", "/ads/keywords?accountId=" + account + "&isNegative=true");
  ASSERT_EQ(negatives.status, 200);
  ASSERT_FALSE(negatives.body.empty());
  bool campaign_level = false;
  for (const Json &k : negatives.body) {
    EXPECT_TRUE(k["isNegative"].get<bool>());
    campaign_level = campaign_level || k["level"] == "campaign";
  }
  EXPECT_TRUE(campaign_level) << "the demo has campaign-level negatives";

  auto exact = server->call(admin, "GET",
                            "/ads/keywords?accountId=" + account +
                                "&campaignType=sp&matchType=exact&isNegative=false");
  ASSERT_EQ(exact.status, 200);
  for (const Json &k : exact.body) {
    EXPECT_EQ(k["matchType"], "exact");
    EXPECT_EQ(k["campaignType"], "sponsoredProducts");
    EXPECT_TRUE(k.contains("metrics"));
  }

  auto groups = server->call(admin, "GET", "/ads/ad-groups?campaignId=" + p.campaign);
  ASSERT_EQ(groups.status, 200);
  ASSERT_FALSE(groups.body.empty());
  for (const Json &g : groups.body) {
    EXPECT_EQ(g["campaignId"], p.campaign);
    EXPECT_FALSE(g["amazonAdGroupId"].get<std::string>().empty());
  }

  // Another enterprise's account is not found; its rows never leak into an unfiltered list.
  const Caller alice = server->sign_in("sso-demo", "alice");
  // The account belongs to the demo enterprise, so alice's enterprise gets 404 rather than an
  // empty list.
  EXPECT_EQ(server->call(alice, "GET", "/ads/keywords?accountId=" + account).status, 404);
  auto theirs = server->call(alice, "GET", "/ads/product-ads");
  ASSERT_EQ(theirs.status, 200);
  for (const Json &a : theirs.body)
    EXPECT_NE(a["adAccountId"], account);
}

// The keyword list is written without a JSON tree: it holds exactly the store's records with the
// shared aggregation's figures, for keywords without facts and windows a type does not deliver too.
TEST_F(Entities, KeywordListCarriesTheRecordsAndTheirFigures) {
  const Parent p = sp_group(*server);
  const std::string account = std::to_string(p.account);
  // Dividing milliseconds by 86,400,000 gives whole days since the epoch; from is 20 days back, so
  // the range spans 21 days.
  const std::int64_t now_day = store::now_ms() / 86400000;
  const std::string from = sim::format_day(now_day - 20), to = sim::format_day(now_day);
  bool unknown_figures = false, no_facts = false, sold = false;
  // Two windows times three filters make six requests, each compared with a listing rebuilt from
  // the store.
  for (const char *window : {"14d", "7d"})
    for (const std::string &filter :
         std::vector<std::string>{"", "&isNegative=false", "&campaignId=" + p.campaign}) {
      const auto answer = server->call(admin, "GET",
                                       "/ads/keywords?accountId=" + account + "&from=" + from +
                                           "&to=" + to + "&attributionWindow=" + window + filter);
      ASSERT_EQ(answer.status, 200);
      const Json expected = server->db().read([&](store::Connection &c) {
        store::entities::Filter f;
        f.enterprise_id = std::stoll(admin.org);
        f.account_id = p.account;
        // The three filters map to none, negative false, or a campaign id, and only the last
        // narrows both the rows and the metrics query.
        if (filter == "&isNegative=false")
          f.negative = false;
        if (!filter.empty() && filter != "&isNegative=false")
          f.campaign_id = std::stoll(p.campaign);
        Json rows = store::entities::list(c, store::entities::Kind::Keyword, f);
        // The metrics query mirrors the request with the same enterprise, account, date range and
        // window index, at keyword level.
        store::metrics::Query q{.enterprise_id = f.enterprise_id,
                                .account_ids = {p.account},
                                .from = from,
                                .to = to,
                                .window = sim::window_index(window),
                                .level = store::metrics::Level::Keyword};
        if (f.campaign_id)
          q.campaign_ids = {*f.campaign_id};
        std::map<std::string, Json> figures;
        // Figures are keyed by the string form of the row id so they match the id strings of the
        // listed rows.
        for (const auto &r : store::metrics::aggregate(c, q))
          figures[std::to_string(r.id)] = store::metrics::to_json(r);
        for (Json &row : rows) {
          const auto m = figures.find(row["id"].get<std::string>());
          // A keyword without facts in the range gets null metrics, not zeros.
          row["metrics"] = m == figures.end() ? Json(nullptr) : m->second;
          // Each figure is also copied to the row's top level, and it is null when there are no
          // metrics or the figure is absent from them.
          for (const char *k :
               {"impressions", "clicks", "ctr", "spend", "sales", "orders", "acos", "roas"})
            row[k] = row["metrics"].is_object() && row["metrics"].contains(k) ? row["metrics"][k]
                                                                              : Json(nullptr);
          no_facts = no_facts || row["metrics"].is_null();
          // When metrics are present but sales is null, the row is in a window its campaign type
          // does not deliver.
          unknown_figures =
              unknown_figures || (row["metrics"].is_object() && row["sales"].is_null());
          sold = sold || (row["sales"].is_number() && row["sales"].get<double>() > 0);
        }
        return rows;
      });
      ASSERT_FALSE(expected.empty());
      // Dumped again, the parsed answer keeps integers and decimals apart: a byte comparison.
      EXPECT_EQ(answer.body.dump(), expected.dump()) << window << filter;
    }
  // Across all six requests each case must appear at least once, so the comparison covered rows
  // without facts, unknown figures and nonzero sales.
  EXPECT_TRUE(no_facts && unknown_figures && sold);
}

TEST_F(Entities, BadCreationsChangeNothing) {
  const Parent p = sp_group(*server);
  // Archives the lowest-id other group of the same account, never p's own group, and that group
  // stays archived for the remaining tests.
  const std::string archived_group = server->db().write([&](store::Connection &c) {
    return std::to_string(*c.scalar_int(
        "UPDATE ads_ad_groups SET state = 'archived' WHERE id = (SELECT id FROM ads_ad_groups "
        "WHERE account_id = ? AND id <> ? ORDER BY id LIMIT 1) RETURNING id",
        p.account, std::stoll(p.ad_group)));
  });
  // Picks any ad group whose enterprise is not the demo one.
  const std::string rival_group = server->db().read([&](store::Connection &c) {
    return std::to_string(*c.scalar_int(
        "SELECT g.id FROM ads_ad_groups g JOIN companies co ON co.id = g.enterprise_id "
        "WHERE co.slug <> 'demo' LIMIT 1"));
  });
  struct Case {
    const char *what;
    Json changes;
    int status;
  };
  // Each case changes one field of an otherwise valid request; a parent in another enterprise is
  // reported as not found (404), while every other refusal is 422.
  const std::vector<Case> cases = {
      {"empty text", {{"keywordText", "   "}}, 422},
      {"eleven words", {{"keywordText", "a b c d e f g h i j k"}}, 422},
      {"unknown match type", {{"matchType", "fuzzy"}}, 422},
      {"negative match on a positive", {{"matchType", "exact_negative"}}, 422},
      {"bid of 0", {{"bid", 0}}, 422},
      {"bid with three decimals", {{"bid", 12.345}}, 422},
      {"bid as text", {{"bid", "1.5"}}, 422},
      {"archived parent", {{"adGroupId", archived_group}}, 422},
      {"another enterprise's parent", {{"adGroupId", rival_group}}, 404},
      {"parent of another type", {{"campaignType", "sponsoredBrands"}}, 422},
      {"parent of another account", {{"accountId", std::to_string(p.account + 1)}}, 422},
      {"starts archived", {{"state", "archived"}}, 422},
  };
  const std::string text = "guarded refusal probe";
  for (const Case &c : cases) {
    // A fresh key per case keeps a refusal from being answered as a reuse of an earlier key.
    Json body = keyword_request(p, text, fresh_key());
    body.update(c.changes);
    const Answer a = server->call(admin, "POST", "/ads/keywords", body);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
  }
  EXPECT_EQ(keyword_counts(*server, p, text), std::make_pair(0, 0));

  // A 257-character name is refused for ad groups too.
  Json group = {{"campaignId", p.campaign}, {"name", std::string(257, 'n')},
                {"defaultBid", 1}, {"requestKey", fresh_key()}};
  EXPECT_EQ(server->call(admin, "POST", "/ads/ad-groups", group).status, 422);
  // Nothing of these refusals is left as an unresolved attempt.
  auto attempts = server->call(admin, "GET",
                               "/ads/keywords/creation-attempts?accountId=" +
                                   std::to_string(p.account));
  for (const Json &a : attempts.body["items"])
    EXPECT_NE(a["request"]["keywordText"], text);
}

// Every first outcome × every follow-up, counting the keyword locally and on Amazon.
TEST_F(Entities, GuardedCreationLeavesExactlyOneEntity) {
  const Parent p = sp_group(*server);
  // Takes the platform id of a keyword that already exists in the same account, for the
  // reconcile-other case.
  const std::string other_platform_id = server->db().read([&](store::Connection &c) {
    return *c.scalar_text("SELECT platform_id FROM ads_keywords WHERE account_id = ? LIMIT 1",
                          p.account);
  });
  struct Case {
    const char *outcome;
    bool applied;
    const char *follow_up; // repeat, check, reconcile-right, reconcile-wrong, reconcile-other
    int first_status, follow_status;
    int expected; // keywords locally and on Amazon at the end
  };
  // Each case gives the forced first outcome, whether Amazon applied it, the follow-up, both
  // statuses and the final count. For example, unknown but applied, then check, answers 409 then
  // 201 with one keyword, while unknown and not applied, then check, gives 422 and none.
  const std::vector<Case> cases = {
      {"confirmed", true, "repeat", 201, 201, 1},
      {"rejected", false, "repeat", 422, 422, 0},
      {"rejected", false, "check", 422, 422, 0},
      {"unknown", true, "repeat", 409, 201, 1},
      {"unknown", true, "check", 409, 201, 1},
      {"unknown", false, "check", 409, 422, 0},
      {"unknown", true, "reconcile-right", 409, 201, 1},
      {"unknown", true, "reconcile-wrong", 409, 409, 1},
      {"unknown", true, "reconcile-other", 409, 409, 1},
      {"unknown", false, "reconcile-wrong", 409, 409, 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string label = std::string(c.outcome) + (c.applied ? " applied" : "") + " then " +
                              c.follow_up;
    const std::string text = "guarded case " + std::to_string(++n);
    const std::string key = fresh_key();
    // count defaults to 1, so only the first create gets the forced outcome and the follow-up
    // reaches the simulated platform normally.
    server->faults(forced("keyword.create", c.outcome, c.applied));
    // The first POST meets the forced outcome: 201 when confirmed, 422 when rejected and 409 when
    // unknown.
    const Answer first = server->call(admin, "POST", "/ads/keywords", keyword_request(p, text, key));
    EXPECT_EQ(first.status, c.first_status) << label << ": " << first.body.dump();
    if (c.first_status == 409)
      EXPECT_EQ(first.body["status"], "unknown") << label;
    if (c.first_status == 422)
      EXPECT_EQ(first.body["status"], "rejected") << label;

    Json again = keyword_request(p, text, key);
    const std::string follow = c.follow_up;
    if (follow == "check")
      again["checkOnly"] = true;
    // Finds the keyword that the lost call did create on Amazon, matching by text, and offers its
    // platform id.
    if (follow == "reconcile-right") {
      for (const Json &e : server->on_amazon(p.account, "keyword"))
        if (e["data"]["keywordText"] == text)
          again["reconcilePlatformId"] = e["platformId"];
    }
    // reconcile-wrong sends a fixed id and reconcile-other sends another keyword's id; the cases
    // expect both to keep the attempt unknown (409) rather than adopt that keyword.
    if (follow == "reconcile-wrong")
      again["reconcilePlatformId"] = "1234567890123456789";
    if (follow == "reconcile-other")
      again["reconcilePlatformId"] = other_platform_id;
    // The follow-up reuses the same key and payload, so it addresses the same attempt.
    const Answer second = server->call(admin, "POST", "/ads/keywords", again);
    EXPECT_EQ(second.status, c.follow_status) << label << ": " << second.body.dump();
    if (c.follow_status == 409)
      EXPECT_EQ(second.body["status"], "unknown") << label << ": the guard must stay";
    EXPECT_EQ(keyword_counts(*server, p, text).second, c.expected) << label << " on Amazon";
    // Local rows: only once the outcome is settled; an open one still has its Amazon twin.
    const int local_expected = second.status == 201 ? 1 : 0;
    // For example, unknown applied then reconcile-wrong leaves 1 keyword on Amazon, but the local
    // count must be 0 while the attempt is open.
    EXPECT_EQ(keyword_counts(*server, p, text).first, local_expected) << label << " locally";

    // A repeat after the follow-up never makes a second one.
    server->call(admin, "POST", "/ads/keywords", keyword_request(p, text, key));
    // The repeat's status is not checked; only the counts matter, and neither may exceed 1.
    EXPECT_LE(keyword_counts(*server, p, text).second, 1) << label;
    EXPECT_LE(keyword_counts(*server, p, text).first, 1) << label;
  }
}

TEST_F(Entities, OpenAttemptsAreListedForTheirUserUntilSettled) {
  // Uses the second enabled SP group, so this attempt lies under a different group than the
  // default parent.
  const Parent p = sp_group(*server, 1);
  const std::string key = fresh_key();
  server->faults(forced("keyword.create", "unknown", true));
  ASSERT_EQ(server->call(admin, "POST", "/ads/keywords", keyword_request(p, "listed attempt", key))
                .status,
            409);
  const std::string path =
      "/ads/keywords/creation-attempts?accountId=" + std::to_string(p.account) + "&cursor=";
  auto mine = server->call(admin, "GET", path);
  ASSERT_EQ(mine.status, 200);
  ASSERT_FALSE(mine.body["items"].empty());
  // The first item must be this attempt, so the list is read newest first.
  const Json &newest = mine.body["items"][0];
  EXPECT_EQ(newest["request"]["requestKey"], key);
  EXPECT_EQ(newest["request"]["keywordText"], "listed attempt");
  EXPECT_FALSE(newest["campaignName"].get<std::string>().empty());
  EXPECT_FALSE(newest["groupName"].get<std::string>().empty());

  // Another user of the enterprise neither sees it nor can settle it with the key.
  server->db().write([&](store::Connection &c) {
    auto co = store::find_company(c, "demo");
    // Copies admin's record, scopes included, under a new username and email, so only the user
    // differs from the attempt's creator.
    store::UserRecord u = *store::find_user(c, co->id, "admin");
    u.id = 0;
    u.username = "second-admin";
    u.email = "second-admin@demo.example";
    store::create_user(c, u);
  });
  const Caller second = server->sign_in("demo", "second-admin");
  for (const Json &a : server->call(second, "GET", path).body["items"])
    EXPECT_NE(a["request"]["requestKey"], key);
  Json check = keyword_request(p, "listed attempt", key);
  check["checkOnly"] = true;
  // Another user's check on the same key gets 404, the answer for a key it cannot see.
  EXPECT_EQ(server->call(second, "POST", "/ads/keywords", check).status, 404);

  // The forced outcome was applied on Amazon, so the owner's check finds the keyword and settles
  // the attempt as created.
  ASSERT_EQ(server->call(admin, "POST", "/ads/keywords", check).status, 201);
  for (const Json &a : server->call(admin, "GET", path).body["items"])
    EXPECT_NE(a["request"]["requestKey"], key) << "a settled attempt leaves the list";
}

// The demo's two lost requests: resuming sends the recorded request with checkOnly.
TEST_F(Entities, SeededOpenRequestsSettleByCheck) {
  // Both seeded attempts must share this account, since one listing has to show them both.
  const auto account = server->db().read([](store::Connection &c) {
    return *c.scalar_int("SELECT account_id FROM ads_creation_attempts WHERE request_key = "
                         "'demo-open-applied-0001'");
  });
  auto list = server->call(admin, "GET",
                           "/ads/keywords/creation-attempts?accountId=" + std::to_string(account));
  ASSERT_EQ(list.status, 200);
  std::map<std::string, Json> seeded;
  // The map is keyed by request key, and each recorded request is resent as it is, with only
  // checkOnly added.
  for (const Json &a : list.body["items"])
    seeded[a["request"]["requestKey"]] = a["request"];
  ASSERT_EQ(seeded.count("demo-open-applied-0001"), 1u);
  ASSERT_EQ(seeded.count("demo-open-lost-000002"), 1u);

  Json applied = seeded["demo-open-applied-0001"];
  applied["checkOnly"] = true;
  // The applied request resolves to the existing keyword, and a plain repeat afterwards is
  // answered 201 again without a second row.
  const Answer found = server->call(admin, "POST", "/ads/keywords", applied);
  EXPECT_EQ(found.status, 201) << found.body.dump();
  EXPECT_EQ(found.body["keywordText"], "waterproof trail shoes");
  EXPECT_EQ(server->call(admin, "POST", "/ads/keywords", applied).status, 201);
  EXPECT_EQ(server->db().read([](store::Connection &c) {
    return *c.scalar_int(
        "SELECT COUNT(*) FROM ads_keywords WHERE keyword_text = 'waterproof trail shoes'");
  }),
            1);

  Json lost = seeded["demo-open-lost-000002"];
  lost["checkOnly"] = true;
  // The lost request was never applied, so the check settles it as rejected.
  const Answer freed = server->call(admin, "POST", "/ads/keywords", lost);
  EXPECT_EQ(freed.status, 422);
  EXPECT_EQ(freed.body["status"], "rejected");
  // rfind with position 0 tests for a prefix, so no listed key may start with demo-open once both
  // attempts are settled.
  for (const Json &a : server->call(admin, "GET",
                                    "/ads/keywords/creation-attempts?accountId=" +
                                        std::to_string(account))
                          .body["items"])
    EXPECT_EQ(a["request"]["requestKey"].get<std::string>().rfind("demo-open", 0),
              std::string::npos);
}

TEST_F(Entities, SameKeyOtherPayloadIsRefused) {
  const Parent p = sp_group(*server);
  const std::string key = fresh_key();
  ASSERT_EQ(server->call(admin, "POST", "/ads/keywords", keyword_request(p, "first payload", key))
                .status,
            201);
  const Answer other =
      server->call(admin, "POST", "/ads/keywords", keyword_request(p, "second payload", key));
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.body["code"], "request_key_reused");
  EXPECT_EQ(keyword_counts(*server, p, "second payload"), std::make_pair(0, 0));
  // A check-only flag is not a different payload.
  Json check = keyword_request(p, "first payload", key);
  check["checkOnly"] = true;
  EXPECT_EQ(server->call(admin, "POST", "/ads/keywords", check).status, 201);
  // Unknown keys cannot be checked: a definite answer that frees the client's guard.
  Json unseen = keyword_request(p, "never sent", fresh_key());
  unseen["checkOnly"] = true;
  const Answer none = server->call(admin, "POST", "/ads/keywords", unseen);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body["status"], "rejected");
}

TEST_F(Entities, ConcurrentPostsWithOneKeyCreateOnce) {
  const Parent p = sp_group(*server);
  const std::string key = fresh_key();
  // Adding 400 ms of latency makes the two posts overlap inside the platform call.
  server->faults({{"latencyMs", 400}});
  const Json body = keyword_request(p, "concurrent probe", key);
  auto a = std::async(std::launch::async,
                      [&] { return server->call(admin, "POST", "/ads/keywords", body); });
  auto b = std::async(std::launch::async,
                      [&] { return server->call(admin, "POST", "/ads/keywords", body); });
  const int sa = a.get().status, sb = b.get().status;
  // One 201 with one 409 is accepted, and so are two 201s, but the counts below must still show a
  // single keyword.
  EXPECT_TRUE((sa == 201 && sb == 409) || (sa == 409 && sb == 201) || (sa == 201 && sb == 201))
      << sa << " " << sb;
  EXPECT_EQ(keyword_counts(*server, p, "concurrent probe"), std::make_pair(1, 1));
}

TEST_F(Entities, EditsFollowTheRowRules) {
  const Parent p = sp_group(*server);
  const Answer made = server->call(admin, "POST", "/ads/keywords",
                                   keyword_request(p, "edit probe", fresh_key()));
  ASSERT_EQ(made.status, 201);
  // Edits go to the row's local id; the Amazon id only serves to find the keyword among the
  // platform's entities.
  const std::string path = "/ads/keywords/" + made.body["id"].get<std::string>();
  const std::string amazon_id = made.body["amazonKeywordId"];
  // Reads the bid Amazon holds for this keyword, or null if no entity has that platform id.
  auto amazon_bid = [&] {
    for (const Json &e : server->on_amazon(p.account, "keyword"))
      if (e["platformId"] == amazon_id)
        return e["data"]["bid"];
    return Json(nullptr);
  };

  const Answer bid = server->call(admin, "PATCH", path, {{"bid", 12.5}});
  ASSERT_EQ(bid.status, 200) << bid.body.dump();
  EXPECT_EQ(bid.body["bid"], 12.5);
  // The bid of 12.5 is held on the simulated platform as 1250, which is 100 times larger.
  EXPECT_EQ(amazon_bid(), 1250);
  for (const Json &bad : {Json{{"bid", 12.345}}, Json{{"bid", 0}}, Json{{"bid", -1}},
                          Json{{"state", "archived"}}})
    EXPECT_EQ(server->call(admin, "PATCH", path, bad).status, 422) << bad.dump();
  // Changing bid and state in one request is refused with 400, unlike the 422 field refusals
  // above.
  EXPECT_EQ(server->call(admin, "PATCH", path, {{"bid", 2}, {"state", "paused"}}).status, 400);
  EXPECT_EQ(amazon_bid(), 1250) << "refused edits reach nobody";

  // The update's outcome is lost, so the edit answers 409 with status unknown instead of claiming
  // success or failure.
  server->faults(forced("keyword.update", "unknown", true));
  const Answer lost = server->call(admin, "PATCH", path, {{"state", "paused"}});
  EXPECT_EQ(lost.status, 409);
  EXPECT_EQ(lost.body["status"], "unknown");

  // A negative keyword has no bid; an archived row cannot be enabled again; archiving keeps it.
  const std::string negative = server->db().read([&](store::Connection &c) {
    // Takes any enabled negative keyword of the account, which the demo data is expected to
    // contain.
    return std::to_string(*c.scalar_int(
        "SELECT id FROM ads_keywords WHERE account_id = ? AND is_negative = 1 AND state = "
        "'enabled' LIMIT 1",
        p.account));
  });
  EXPECT_EQ(server->call(admin, "PATCH", "/ads/keywords/" + negative, {{"bid", 1}}).status, 422);
  // DELETE archives the row: it answers 204, re-enabling then gets 422, and the row is still
  // listed as archived.
  ASSERT_EQ(server->call(admin, "DELETE", "/ads/keywords/" + negative).status, 204);
  EXPECT_EQ(
      server->call(admin, "PATCH", "/ads/keywords/" + negative, {{"state", "enabled"}}).status,
      422);
  auto rows = server->call(admin, "GET",
                           "/ads/keywords?accountId=" + std::to_string(p.account) +
                               "&isNegative=true&state=archived");
  bool kept = false;
  for (const Json &k : rows.body)
    kept = kept || k["id"] == negative;
  EXPECT_TRUE(kept);

  const Caller viewer = server->sign_in("demo", "viewer");
  EXPECT_EQ(server->call(viewer, "PATCH", path, {{"bid", 3}}).status, 403);
  EXPECT_EQ(server->call(viewer, "POST", "/ads/keywords",
                         keyword_request(p, "viewer probe", fresh_key()))
                .status,
            403);

  // Ad groups answer to their own scopes: managing campaigns is not enough.
  server->db().write([&](store::Connection &c) {
    auto co = store::find_company(c, "demo");
    store::UserRecord u = *store::find_user(c, co->id, "admin");
    u.id = 0;
    u.username = "campaigns-only";
    u.email = "campaigns-only@demo.example";
    // Drops every scope starting with ads:ad-group:, leaving the user's other scopes, including
    // those for campaigns.
    std::erase_if(u.scopes, [](const std::string &s) { return s.rfind("ads:ad-group:", 0) == 0; });
    store::create_user(c, u);
  });
  const Caller campaigns_only = server->sign_in("demo", "campaigns-only");
  const std::string group = "/ads/ad-groups/" + server->db().read([&](store::Connection &c) {
    return std::to_string(*c.scalar_int(
        "SELECT id FROM ads_ad_groups WHERE account_id = ? AND state = 'enabled' LIMIT 1",
        p.account));
  });
  // Both editing and deleting an ad group need the ad-group scopes, while admin, who holds them,
  // may rename the same group.
  EXPECT_EQ(server->call(campaigns_only, "PATCH", group, {{"name", "Renamed"}}).status, 403);
  EXPECT_EQ(server->call(campaigns_only, "DELETE", group).status, 403);
  const Answer renamed = server->call(admin, "PATCH", group, {{"name", "Renamed"}});
  EXPECT_EQ(renamed.status, 200) << renamed.body.dump();
}

// With the outcome lost and the process gone before it settled, the next start still settles it
// from Amazon, exactly once.
TEST(EntitiesRestart, AnUnknownCreationSurvivesARestart) {
  // The process id keeps concurrent runs of this test from sharing a database file.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("entities-restart-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db_path = (dir / "server.db").string();
  const std::string key = "restart-key-0001";
  Json body;
  std::int64_t account = 0;
  {
    // The first server lives only in this block, so it is stopped before the second opens the same
    // file.
    Server s(demo_settings(db_path));
    const Caller admin = s.sign_in("demo", "admin");
    auto row = s.db().read([&](store::Connection &c) {
      auto q = c.query("SELECT g.account_id, g.id FROM ads_ad_groups g JOIN ads_campaigns c ON "
                       "c.id = g.campaign_id WHERE c.campaign_type = 'sponsoredProducts' AND "
                       "c.status = 'enabled' AND g.state = 'enabled' ORDER BY g.id LIMIT 1");
      q.step();
      return std::make_pair(q.int64(0), q.int64(1));
    });
    account = row.first;
    body = {{"adGroupId", std::to_string(row.second)}, {"keywordText", "restart probe"},
            {"matchType", "phrase"}, {"requestKey", key}};
    // Amazon confirms and applies the create, and crashAfterPlatformCall then makes the request
    // fail with a server error.
    s.faults({{"forced", Json::array({{{"operation", "keyword.create"},
                                       {"outcome", "confirmed"},
                                       {"applied", true}}})},
              {"flags", {{"crashAfterPlatformCall", true}}}});
    const Answer cut = s.call(admin, "POST", "/ads/keywords", body);
    // The crash is expected to surface as a 5xx response, not as a dropped connection with status
    // 0.
    EXPECT_GE(cut.status, 500);
    s.faults(Json::object());
    // With faults cleared, a repeat still answers 409 while the server that lost the outcome keeps
    // running.
    EXPECT_EQ(s.call(admin, "POST", "/ads/keywords", body).status, 409) << "still running";
  }
  {
    Server s(demo_settings(db_path));
    const Caller admin = s.sign_in("demo", "admin");
    auto attempts = s.call(admin, "GET",
                           "/ads/keywords/creation-attempts?accountId=" + std::to_string(account));
    ASSERT_EQ(attempts.status, 200);
    ASSERT_FALSE(attempts.body["items"].empty());
    EXPECT_EQ(attempts.body["items"][0]["request"]["requestKey"], key);
    // After the restart the attempt is still listed as unknown and comes first in the list.
    EXPECT_EQ(attempts.body["items"][0]["state"], "unknown");
    Json check = body;
    check["checkOnly"] = true;
    // The check settles the attempt from what Amazon holds, a plain repeat then gets 201 too, and
    // both sides hold exactly one keyword.
    EXPECT_EQ(s.call(admin, "POST", "/ads/keywords", check).status, 201);
    EXPECT_EQ(s.call(admin, "POST", "/ads/keywords", body).status, 201);
    int amazon = 0;
    for (const Json &e : s.on_amazon(account, "keyword"))
      amazon += e["data"]["keywordText"] == "restart probe" ? 1 : 0;
    EXPECT_EQ(amazon, 1);
    EXPECT_EQ(s.db().read([](store::Connection &c) {
      return *c.scalar_int("SELECT COUNT(*) FROM ads_keywords WHERE keyword_text = 'restart probe'");
    }),
              1);
  }
  // Removes the database file and its directory once both servers are gone.
  std::filesystem::remove_all(dir);
}

} // namespace
