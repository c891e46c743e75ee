// Creation pickers over real HTTP: catalogue pages, the audience taxonomy's stable tokens, and
// suggestions that stay within the account and never offer what is advertised or chosen.
#include <gtest/gtest.h>

#include <set>

#include "entities_support.hpp"

using namespace entities_test;

namespace {

// Signs in as the demo admin and finds two accounts that hold products. This lets each picker be
// checked for page size, literal search, staying within the account, and leaving out items that
// are already advertised or chosen.
TEST(Pickers, CatalogueAudiencesAndSuggestions) {
  Server server(demo_settings());
  const Caller admin = server.sign_in("demo", "admin");
  // Holds the first account's id and its first SKU in id order, plus the first SKU found under a
  // different account. The fields stay zero or empty if the table has too few rows or accounts.
  struct Two {
    std::int64_t mine = 0, other = 0;
    std::string sku, other_sku;
  };
  const Two t = server.db().read([](store::Connection &c) {
    Two t;
    auto q = c.query("SELECT account_id, sku FROM ads_products ORDER BY account_id, id");
    while (q.step()) {
      // Rows arrive sorted by account, so the first row sets mine and the first row under a
      // different account sets other. Every later row is ignored.
      if (!t.mine) {
        t.mine = q.int64(0);
        t.sku = q.text(1);
      } else if (q.int64(0) != t.mine && !t.other) {
        t.other = q.int64(0);
        t.other_sku = q.text(1);
      }
    }
    return t;
  });
  const std::string account = std::to_string(t.mine);

  const Answer page = server.call(admin, "GET",
                                  "/ads/creation-jobs/products?accountId=" + account +
                                      "&search=&page=1");
  ASSERT_EQ(page.status, 200);
  // An empty search returns the first page, which must hold no more than twenty products.
  EXPECT_LE(page.body["items"].size(), 20u);
  const Answer found = server.call(admin, "GET",
                                   "/ads/creation-jobs/products?accountId=" + account +
                                       "&search=" + t.sku + "&page=1");
  ASSERT_FALSE(found.body["items"].empty());
  EXPECT_EQ(found.body["items"][0]["sku"], t.sku);
  // %25 decodes to a single %. As a LIKE wildcard it would match every product, so an empty list
  // shows the character is compared as text.
  EXPECT_EQ(server.call(admin, "GET",
                        "/ads/creation-jobs/products?accountId=" + account + "&search=%25&page=1")
                .body["items"]
                .size(),
            0u)
      << "a % in the search is matched literally";

  // The taxonomy pages with stable tokens to its end.
  std::set<std::string> ids;
  std::string token;
  // The 50-page cap turns a token that never becomes null into a failed test instead of an endless
  // loop.
  for (int pages = 0; pages < 50; ++pages) {
    const Answer a = server.call(admin, "GET",
                                 "/ads/creation-jobs/audiences?accountId=" + account +
                                     "&profileId=&search=&nextToken=" + token);
    ASSERT_EQ(a.status, 200);
    for (const Json &item : a.body["items"]) {
      // insert reports false for an id already seen, which catches a token that repeats or
      // overlaps an earlier page.
      EXPECT_TRUE(ids.insert(item["id"]).second) << "no audience twice";
      EXPECT_EQ(item["path"].size(), 2u);
    }
    // A null nextToken ends the listing. The empty token used for the first request starts from
    // the beginning.
    if (a.body["nextToken"].is_null())
      break;
    token = a.body["nextToken"];
  }
  EXPECT_GE(ids.size(), 200u);

  const Json skus = Json::array({t.sku});
  // SKUs are checked against the request's account. other_sku was read under a different account,
  // so the request is refused with 422.
  EXPECT_EQ(server.call(admin, "POST", "/ads/creation-jobs/category-recommendations",
                        {{"accountId", account}, {"profileId", ""}, {"skus", Json::array({t.other_sku})}})
                .status,
            422)
      << "another account's SKU";
  const Answer cats = server.call(admin, "POST", "/ads/creation-jobs/category-recommendations",
                                  {{"accountId", account}, {"profileId", ""}, {"skus", skus}});
  ASSERT_EQ(cats.status, 200);
  ASSERT_FALSE(cats.body["items"].empty());

  // Product suggestions: never advertised or chosen ASINs; the cursor ends by repeating.
  const std::set<std::string> advertised = server.db().read([&](store::Connection &c) {
    std::set<std::string> out;
    auto q = c.query("SELECT asin FROM ads_product_ads WHERE account_id = ?", t.mine);
    while (q.step())
      out.insert(q.text(0));
    return out;
  });
  std::string cursor;
  std::string chosen;
  std::set<std::string> offered;
  // The 100-page cap stops the loop if the cursor keeps changing.
  for (int pages = 0; pages < 100; ++pages) {
    const Answer p = server.call(admin, "POST", "/ads/creation-jobs/product-recommendations",
                                 {{"accountId", account}, {"profileId", ""}, {"skus", skus},
                                  {"cursor", cursor}, {"campaignType", "sponsoredProducts"},
                                  {"asins", chosen.empty() ? Json::array() : Json::array({chosen})}});
    ASSERT_EQ(p.status, 200);
    for (const Json &item : p.body["items"]) {
      const std::string asin = item["asin"];
      EXPECT_FALSE(advertised.count(asin)) << asin;
      EXPECT_NE(asin, chosen);
      offered.insert(asin);
      if (chosen.empty())
        chosen = asin; // chosen from now on: later pages must not offer it again
    }
    // The end is signalled by returning the same cursor that was sent, not by a null.
    if (p.body["nextCursor"] == cursor)
      break;
    cursor = p.body["nextCursor"];
  }
  EXPECT_FALSE(offered.empty());
}

} // namespace
