// What Amazon offers each shop's grant (its advertising profiles, some not yet held here) and a
// draft Store page not yet given an address.
#include <map>

#include "domain/data_slice.hpp"
#include "store/database.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// 64-bit FNV-1a hash whose offset basis is first XORed with the seed. It feeds the eight bytes of
// a, lowest byte first, and then each byte of b. The same seed, number and string always give the
// same value.
std::uint64_t mix(std::uint64_t seed, std::int64_t a, const std::string &b) {
  std::uint64_t h = 1469598103934665603ULL ^ seed;
  auto feed = [&](unsigned char ch) { h = (h ^ ch) * 1099511628211ULL; };
  for (int i = 0; i < 8; ++i)
    feed(static_cast<unsigned char>(a >> (8 * i)));
  for (char ch : b)
    feed(static_cast<unsigned char>(ch));
  return h;
}

// The profile as Amazon reports it, with the seller id taken from its shop.
Json profile_data(const domain::Profile &p, const std::string &seller_id) {
  return {{"sellerId", seller_id},          {"countryCode", p.country_code},
          {"marketplaceId", p.marketplace_id}, {"type", p.type},
          {"currencyCode", p.currency},     {"timezone", p.timezone},
          {"accountInfoId", p.account_info_id}, {"accountInfoName", p.account_info_name}};
}

void seed_amazon_profiles(SeedContext &s) {
  const domain::World &w = s.world;
  // emplace keeps the first profile met for each marketplace and ignores later ones.
  std::map<std::string, const domain::Profile *> by_marketplace; // a model per marketplace
  for (const domain::Profile &p : w.profiles)
    by_marketplace.emplace(p.marketplace_id, &p);
  // An offered profile copies a held model. Its new id is 30000000000000000 plus the hash of shop
  // and marketplace modulo 60000000000000000, so a hash remainder of 5 gives "30000000000000005".
  // Account id 0 marks a shop with no account.
  auto offer = [&](const domain::Shop &shop, std::int64_t account_id, const domain::Profile &model,
                   const std::string &info_id) {
    domain::Profile p = model;
    p.id = std::to_string(30000000000000000ULL + mix(s.seed, shop.id, model.marketplace_id) %
                                                     60000000000000000ULL);
    p.account_info_id = info_id;
    p.account_info_name = shop.shop_name;
    s.platform("profile", p.id, account_id, profile_data(p, shop.seller_id), s.now);
  };

  // operator[] on a shop not yet seen inserts false, so shops without any profile read as never
  // connected.
  std::map<std::int64_t, bool> has_account;
  // Each held profile is mirrored on Amazon under its own id, before any offers are made.
  for (const domain::Profile &p : w.profiles) {
    const domain::Account &a = by_id(w.accounts, p.account_id);
    const domain::Shop &shop = by_id(w.shops, a.shop_id);
    has_account[shop.id] = true;
    s.platform("profile", p.id, a.id, profile_data(p, shop.seller_id), s.now);
  }
  for (const domain::Shop &shop : w.shops) {
    // A shop without a seller id gets no offers.
    if (shop.seller_id.empty())
      continue;
    if (!has_account[shop.id]) {
      // Never connected: Amazon offers the shop's own marketplace and its neighbour.
      const std::string info = "A" + std::to_string(mix(s.seed, shop.id, "info") % 10000000000ULL);
      // An offer is made only where a held profile exists for that marketplace to serve as the
      // model.
      for (const char *m : {shop.marketplace.c_str(), "A2EUQ1WTGCTBG2"})
        if (auto it = by_marketplace.find(m); it != by_marketplace.end())
          offer(shop, 0, *it->second, info);
    } else if (shop.shop_name == "Thames Kitchen") {
      // Gained European marketplaces on Amazon since the last profile sync.
      for (const domain::Account &a : w.accounts)
        if (a.shop_id == shop.id)
          for (const char *m : {"A1PA6795UKMFR9", "A13V1IB3VIYZZH"})
            if (auto it = by_marketplace.find(m); it != by_marketplace.end())
              offer(shop, a.id, *it->second, "A" + std::to_string(mix(s.seed, a.id, "i") % 1000000));
    }
  }
}

// Runs after brands because it edits ads_store_pages. If the enterprise has no draft page, MAX(id)
// is NULL and no row changes.
void seed_authorization(SeedContext &s) {
  seed_amazon_profiles(s);
  // The main enterprise's last draft page has no address yet.
  if (!s.world.shops.empty())
    s.c.exec("UPDATE ads_store_pages SET store_page_url = NULL WHERE id = (SELECT MAX(id) FROM "
             "ads_store_pages WHERE state = 'draft' AND enterprise_id = ?)",
             s.enterprise(s.world.shops.front().enterprise_id));
}

} // namespace

TALVEX_DATA_SLICE(authorization, .after = {"accounts", "brands"}, .seed = seed_authorization);

} // namespace talvex::store::ads
