/*
 * Turns rows of the brand, brand asset and Store page tables into the JSON the UI reads, always
 * scoped to one enterprise. Each function runs a single query whose optional filters are bound as
 * nullable parameters, so an absent filter turns its `?n IS NULL OR column = ?n` term true and
 * leaves the rows unfiltered. Ids are sent as decimal strings and timestamps as version text.
 */
#include "store/ads_brand_reads.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::ads {

// An empty `profile_id` or `account_id` drops that filter. Brands come sorted by name, then id, so
// equal names keep a stable order. `name` repeats `brandName` for readers that expect either key.
Json list_brands(Connection &c, std::int64_t enterprise_id,
                 const std::optional<std::string> &profile_id,
                 std::optional<std::int64_t> account_id) {
  Json out = Json::array();
  auto s = c.query("SELECT id, brand_entity_id, brand_name, brand_registry_name, profile_id, "
                   "account_id, updated_at FROM ads_brands WHERE enterprise_id = ?1 AND "
                   "(?2 IS NULL OR profile_id = ?2) AND (?3 IS NULL OR account_id = ?3) ORDER BY "
                   "brand_name, id",
                   enterprise_id, profile_id, account_id);
  while (s.step()) {
    Json b = {{"id", std::to_string(s.int64(0))},
              {"brandEntityId", s.text(1)},
              {"brandName", s.text(2)},
              {"name", s.text(2)},
              {"profileId", s.text(4)},
              {"accountId", std::to_string(s.int64(5))},
              {"updatedAt", version_text(s.int64(6))}};
    // A brand without a registry name has no `brandRegistryName` key at all, rather than a null.
    if (auto r = s.opt_text(3))
      b["brandRegistryName"] = *r;
    out.push_back(std::move(b));
  }
  return out;
}

// Only assets whose sub type is 'LOGO' are returned, in asset id order. A NULL thumbnail, width or
// height leaves its key out of the object.
Json brand_logos(Connection &c, std::int64_t enterprise_id, const std::string &brand_entity_id,
                 std::optional<std::int64_t> account_id) {
  Json out = Json::array();
  auto s = c.query("SELECT asset_id, account_id, brand_entity_id, name, asset_type, "
                   "asset_sub_type, url, thumbnail_url, width, height, status, created_at, "
                   "updated_at FROM ads_assets WHERE enterprise_id = ?1 AND brand_entity_id = ?2 "
                   "AND asset_sub_type = 'LOGO' AND (?3 IS NULL OR account_id = ?3) ORDER BY "
                   "asset_id",
                   enterprise_id, brand_entity_id, account_id);
  while (s.step()) {
    Json a = {{"assetId", s.text(0)},
              {"accountId", std::to_string(s.int64(1))},
              {"brandEntityId", s.text(2)},
              {"name", s.text(3)},
              {"assetType", s.text(4)},
              {"assetSubType", s.text(5)},
              {"url", s.text(6)},
              {"status", s.text(10)},
              {"createdAt", version_text(s.int64(11))},
              {"updatedAt", version_text(s.int64(12))}};
    if (auto t = s.opt_text(7))
      a["thumbnailUrl"] = *t;
    if (!s.is_null(8))
      a["width"] = s.int64(8);
    if (!s.is_null(9))
      a["height"] = s.int64(9);
    out.push_back(std::move(a));
  }
  return out;
}

std::optional<Json> store_page_by_url(Connection &c, std::int64_t enterprise_id,
                                      const std::string &url,
                                      std::optional<std::int64_t> account_id) {
  // Every trailing slash is stripped, and the query then accepts the bare address or the bare
  // address plus one slash. So a request ending in "//" still finds a page stored with or without
  // a single trailing slash. An address made only of slashes becomes empty.
  std::string bare = url;
  while (!bare.empty() && bare.back() == '/')
    bare.pop_back();
  // Several fetches of one page can exist; the newest `fetched_at` wins, with ties broken by id.
  auto s = c.query("SELECT store_page_id, asins FROM ads_store_pages WHERE enterprise_id = ?1 AND "
                   "(store_page_url = ?2 OR store_page_url = ?2 || '/') AND "
                   "(?3 IS NULL OR account_id = ?3) ORDER BY fetched_at DESC, id LIMIT 1",
                   enterprise_id, bare, account_id);
  if (!s.step())
    return std::nullopt;
  // Parsed without throwing, so stored text that is not a JSON array yields an empty `asins` list
  // instead of an error.
  Json asins = Json::parse(s.text(1), nullptr, false);
  return Json{{"storePageId", s.text(0)}, {"asins", asins.is_array() ? asins : Json::array()}};
}

} // namespace talvex::store::ads
