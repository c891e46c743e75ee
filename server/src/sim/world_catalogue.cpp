// The catalogue: each account's products, priced in its currency.
#include <cstdio>

#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// Adds each account's products to the world; its slice runs after accounts so that every account
// and its build record already exist.
class CatalogueStep {
public:
  explicit CatalogueStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  void run() {
    for (const Account &a : w_.accounts)
      add(a);
  }

private:
  void add(const Account &a) {
    // Shop ids are taken as 1-based positions in w_.shops, so shop_id 3 reads shops[2].
    const Shop &shop = w_.shops[static_cast<std::size_t>(a.shop_id - 1)];
    const Marketplace *mp = find_marketplace(a.marketplace_id);
    AccountBuild &ab = b_.of(a);
    const Category &cat = *ab.category;
    const int shop_kind = ab.shop_kind;
    const double per_usd = mp->per_usd;
    // Only the rounding of prices depends on this: yen round to whole hundreds and all other
    // currencies to cents.
    const std::int64_t step = std::string(mp->currency) == "JPY" ? 100 : 1;
    // The generator is keyed by the seed and the account id, so for a given seed an account's
    // product count and prices come out the same on every run.
    Rng r(hkey(options_.seed, 0xacc, a.id));
    // Accounts with shop_kind 1 always get 16 products; any other account gets a count drawn
    // between 10 and 16.
    const int n_products = shop_kind == 1 ? 16 : static_cast<int>(r.between(10, 16));
    const std::string prefix = initials(shop.shop_name) + "-" + mp->country_code;
    for (int i = 0; i < n_products; ++i) {
      Product p;
      // Ids are 1-based positions in w_.products, which stay unique because products are only
      // appended.
      p.id = static_cast<std::int64_t>(w_.products.size()) + 1;
      p.account_id = a.id;
      p.enterprise_id = a.enterprise_id;
      const std::string line = cat.lines[i % cat.lines.size()];
      static constexpr const char *kVariant[] = {"",         " - Black", " - Natural", " - 2 Pack",
                                                 " - Large", " - Grey",  " - Mini",    " - Set"};
      p.title = line + kVariant[(i / cat.lines.size()) % 8];
      char sku[64];
      // With 5 lines and i = 7 the SKU is the prefix followed by -03-008.
      std::snprintf(sku, sizeof sku, "%s-%02zu-%03d", prefix.c_str(), i % cat.lines.size() + 1,
                    i + 1);
      p.sku = sku;
      p.asin = asin_for(options_.seed, static_cast<std::uint64_t>(p.id));
      // Shelf prices: 24.99 style, whole hundreds of yen.
      p.price = step == 100 ? money(r.uniform(12, 80), per_usd, 10000)
                            : money(r.uniform(12, 80), per_usd, 100) - 1;
      // Every seventh product (i = 6, 13, …) is not selectable.
      p.selectable = !(i % 7 == 6);
      // The id is recorded on the account's build record so that later slices can find the
      // account's products.
      ab.product_ids.push_back(p.id);
      w_.products.push_back(p);
    }
  }

  // References into the build that the step is given; it must not outlive b.
  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
};

} // namespace

TALVEX_DATA_SLICE(
    catalogue, .after = {"accounts"}, .generate = [](WorldBuild &b) { CatalogueStep(b).run(); });

} // namespace talvex::sim
