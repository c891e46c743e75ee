#pragma once
// Reads behind the creation pickers: the account's catalogue by title, SKU or ASIN, which SKUs
// belong to an account, and which ASINs it advertises already.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::pickers {

struct ProductPage {
  Json items = Json::array();
  bool has_more = false;
};
// 1-based pages of `size` products matching `search` (case-insensitive; empty: all).
ProductPage search_products(Connection &c, std::int64_t account_id, const std::string &search,
                            int page, int size);
// The SKUs of the list that are not in the account's catalogue.
std::vector<std::string> foreign_skus(Connection &c, std::int64_t account_id,
                                      const std::vector<std::string> &skus);
// The account's catalogue ASINs, in id order, and those it advertises in product ads.
std::vector<std::string> catalogue_asins(Connection &c, std::int64_t account_id);
std::set<std::string> advertised_asins(Connection &c, std::int64_t account_id);

} // namespace talvex::store::pickers
