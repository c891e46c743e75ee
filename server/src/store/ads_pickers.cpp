/*
 * Product lookups for one account's pickers: a paged text search over the catalogue, a check of
 * SKUs against it, and the distinct ASINs in the catalogue and among the product ads.
 */
#include "store/ads_pickers.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::pickers {

ProductPage search_products(Connection &c, std::int64_t account_id, const std::string &search,
                            int page, int size) {
  // LIKE with an escape character: the search text is matched literally.
  std::string pattern = "%";
  // Each %, _ or backslash gets a backslash before it, so "50%_off" becomes "%50\%\_off%" and
  // matches only that literal text.
  for (char ch : search) {
    if (ch == '%' || ch == '_' || ch == '\\')
      pattern += '\\';
    pattern += ch;
  }
  pattern += "%";
  ProductPage out;
  // One row beyond size is read to learn whether a further page exists; page 1 starts at offset 0,
  // and the cast keeps (page - 1) * size from overflowing int.
  auto s = c.query(R"sql(
SELECT id, sku, asin, title, image_url, selectable, last_sync_at FROM ads_products
WHERE account_id = ?1 AND (title LIKE ?2 ESCAPE '\' OR sku LIKE ?2 ESCAPE '\' OR asin LIKE ?2 ESCAPE '\')
ORDER BY id LIMIT ?3 OFFSET ?4)sql",
                   account_id, pattern, size + 1, static_cast<std::int64_t>(page - 1) * size);
  while (s.step()) {
    // The extra row only sets has_more and is not returned.
    if (static_cast<int>(out.items.size()) == size) {
      out.has_more = true;
      break;
    }
    Json p = {{"id", std::to_string(s.int64(0))}, {"sku", s.text(1)},
              {"asin", s.text(2)},                {"title", s.text(3)},
              {"selectable", s.int64(5) != 0},    {"lastSyncAt", iso8601(s.int64(6))}};
    p["imageUrl"] = s.is_null(4) ? Json(nullptr) : Json(s.text(4));
    out.items.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> foreign_skus(Connection &c, std::int64_t account_id,
                                      const std::vector<std::string> &skus) {
  std::vector<std::string> out;
  // One lookup per SKU; SKUs missing from the account's catalogue are returned in input order,
  // duplicates included.
  for (const auto &sku : skus)
    if (!c.scalar_int("SELECT 1 FROM ads_products WHERE account_id = ? AND sku = ?", account_id,
                      sku))
      out.push_back(sku);
  return out;
}

// Sorted by the query, unlike advertised_asins, whose set orders its ASINs itself.
std::vector<std::string> catalogue_asins(Connection &c, std::int64_t account_id) {
  std::vector<std::string> out;
  auto s = c.query("SELECT DISTINCT asin FROM ads_products WHERE account_id = ? ORDER BY asin",
                   account_id);
  while (s.step())
    out.push_back(s.text(0));
  return out;
}

std::set<std::string> advertised_asins(Connection &c, std::int64_t account_id) {
  std::set<std::string> out;
  auto s = c.query("SELECT DISTINCT asin FROM ads_product_ads WHERE account_id = ?", account_id);
  while (s.step())
    out.insert(s.text(0));
  return out;
}

} // namespace talvex::store::pickers
