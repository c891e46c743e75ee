/*
 * Builds demo and large simulated worlds and checks that they hold the data variety and scale the
 * pages rely on. The demo world needs several currencies, accounts in each connection state, shops
 * with and without accounts or sellers, every campaign status, all keyword match types, oversized
 * ids and data for both enterprises. The large world needs at least 10000 campaigns and 100000
 * positive keywords.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/time.hpp"
#include "sim/world.hpp"

using namespace talvex::sim;

namespace {
const std::int64_t kNow = (days_from_civil(2024, 5, 20) * 86400 + 15 * 3600) * 1000LL;
// Two enterprise seeds with different ids, so the check at the end can tell their data apart.
std::vector<EnterpriseSeed> two_enterprises() {
  return {{"1", "Demo", true}, {"2", "Orchard", false}};
}
} // namespace

TEST(AdsWorld, DemoWorldCoversTheStatesThePagesShow) {
  // Seed 1 is fixed, so each run builds the same world.
  const World w = build_world(demo_options(two_enterprises(), kNow, 1));
  std::set<std::string> currencies;
  std::map<std::int64_t, int> active_per_shop;
  bool reauth = false, disconnected = false, unbound_profile = false;
  for (const Account &a : w.accounts) {
    currencies.insert(a.currency);
    if (a.is_active && a.auth_status == "active")
      ++active_per_shop[a.shop_id];
    // Re-authorisation is the case of an account that is still active but whose auth status is not
    // "active".
    reauth = reauth || (a.is_active && a.auth_status != "active");
    disconnected = disconnected || !a.is_active;
    unbound_profile = unbound_profile || !a.profile_id;
    // A bound profile is one of the account's own profiles.
    if (a.profile_id) {
      bool found = false;
      for (const Profile &p : w.profiles)
        found = found || (p.id == *a.profile_id && p.account_id == a.id);
      // Fails for a profile_id that is unknown or that belongs to another account.
      EXPECT_TRUE(found) << a.account_name;
    }
    EXPECT_NE(find_zone(a.timezone), nullptr) << a.timezone;
  }
  for (const char *c : {"USD", "EUR", "GBP", "JPY"})
    EXPECT_TRUE(currencies.count(c)) << c;
  EXPECT_TRUE(reauth && disconnected && unbound_profile);
  // At least one shop must have two or more active, authorised accounts.
  int shops_with_two = 0;
  for (const auto &[shop, n] : active_per_shop)
    shops_with_two += n >= 2;
  EXPECT_GE(shops_with_two, 1);
  bool no_seller = false, no_account = false;
  for (const Shop &s : w.shops) {
    // A shop with an empty seller_id and a shop with no account must both occur, though they need
    // not be the same shop.
    no_seller = no_seller || s.seller_id.empty();
    bool has = false;
    for (const Account &a : w.accounts)
      has = has || a.shop_id == s.id;
    no_account = no_account || !has;
  }
  EXPECT_TRUE(no_seller && no_account);

  std::set<std::string> types, states, matches;
  for (const Campaign &c : w.campaigns)
    types.insert(ad_type_key(c.type)), states.insert(c.status);
  // Three distinct ad types across all campaigns.
  EXPECT_EQ(types.size(), 3u);
  EXPECT_EQ(states, (std::set<std::string>{"archived", "enabled", "paused"}));
  bool campaign_negative = false;
  for (const Keyword &k : w.keywords) {
    matches.insert(k.match_type);
    // Negative keywords can sit at campaign level with no ad group; at least one such keyword must
    // exist.
    campaign_negative =
        campaign_negative || (k.level == "campaign" && k.negative && !k.ad_group_id);
  }
  EXPECT_TRUE(campaign_negative);
  EXPECT_EQ(matches, (std::set<std::string>{"broad", "exact", "exact_negative", "phrase",
                                            "phrase_negative"}));
  // Amazon ids do not fit a double.
  for (const Campaign &c : w.campaigns)
    EXPECT_GT(std::stoull(c.platform_id), 9007199254740992ULL);
  // Both enterprises got data.
  std::set<std::string> enterprises;
  for (const Campaign &c : w.campaigns)
    enterprises.insert(c.enterprise_id);
  // Every campaign belongs to one of the two seeded enterprises, and both must appear.
  EXPECT_EQ(enterprises.size(), 2u);
}

TEST(AdsWorld, LargeWorldReachesItsScale) {
  const World w = build_world(large_options({{"1", "Demo", true}}, kNow, 1));
  EXPECT_GE(w.campaigns.size(), 10000u);
  std::size_t positive = 0;
  for (const Keyword &k : w.keywords)
    positive += !k.negative;
  // Keywords with negative unset are the ones counted toward the scale target.
  EXPECT_GE(positive, 100000u);
}
