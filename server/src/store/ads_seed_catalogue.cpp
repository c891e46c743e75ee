// The catalogue: each account's products.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// One hour in the clock's milliseconds.
constexpr std::int64_t kHour = 3600000;

// UNIQUE (account_id, sku) makes the whole insert fail if the world gives one account the same SKU
// twice.
constexpr const char *kTables = R"sql(
CREATE TABLE ads_products (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  sku TEXT NOT NULL,
  asin TEXT NOT NULL,
  title TEXT NOT NULL,
  price INTEGER NOT NULL,
  image_url TEXT,
  selectable INTEGER NOT NULL DEFAULT 1,
  last_sync_at INTEGER NOT NULL,
  UNIQUE (account_id, sku)
);
)sql";

void seed_catalogue(SeedContext &s) {
  s.insert("ads_products",
           {"id", "enterprise_id", "account_id", "sku", "asin", "title", "price", "image_url",
            "selectable", "last_sync_at"},
           s.world.products, [&](BulkInsert::Row &r, const domain::Product &x) {
             // Every product's last_sync_at is six hours before now. For example, now =
             // 10,000,000,000 gives 9,978,400,000. The image URL is built from the ASIN.
             r << x.id << s.enterprise(x.enterprise_id) << x.account_id << x.sku << x.asin
               << x.title << x.price
               << "https://images.talvex-ads.example/products/" + x.asin + ".jpg" << x.selectable
               << s.now - 6 * kHour;
           });
}

} // namespace

TALVEX_DATA_SLICE(catalogue, .after = {"accounts"}, .tables = kTables, .seed = seed_catalogue);

} // namespace talvex::store::ads
