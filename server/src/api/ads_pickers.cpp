// Creation pickers: the account's catalogue (20 a page), Amazon's audience taxonomy (stable
// tokens), category suggestions for SKUs and product suggestions that never name an advertised or
// already chosen ASIN. Suggestions are derived from the SKUs deterministically, as Amazon's would
// be stable between two reads.
#include <algorithm>
#include <array>
#include <functional>

#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_pickers.hpp"
#include "store/ads_store.hpp"

namespace talvex::api {
namespace {

using http::ApiError;

// Serves four pickers for building ad creation jobs. Each one first resolves the accountId through
// account_of, so every route answers 404 for an account outside the caller's organisation.
// Products are paged from the store by page number. Audiences come from a fixed in-memory taxonomy
// of 252 entries, paged by an offset token. Category and product suggestions are derived from
// SHA-256 hashes of the request's SKUs, so the same SKUs give the same answers, and skus_of checks
// those SKUs against the account before anything is hashed.
constexpr int kProductPage = 20;
constexpr int kAudiencePage = 25;
constexpr int kSuggestionPage = 10;

// Three levels: 6 groups × 6 families × 7 audiences = 252 audiences.
constexpr std::array<const char *, 6> kGroups = {"Lifestyle", "In-market", "Interests",
                                                 "Life events", "Seasonal", "Demographics"};
constexpr std::array<const char *, 6> kFamilies = {"Home", "Outdoors", "Fitness",
                                                   "Technology", "Family", "Travel"};
constexpr std::array<const char *, 7> kLeaves = {"Enthusiasts", "Shoppers", "Beginners",
                                                 "Premium buyers", "Deal seekers", "Gift givers",
                                                 "Frequent buyers"};

struct Audience {
  std::string id, name;
  std::vector<std::string> path;
};

// Built once by the static initialiser on first call and returned unchanged afterwards. The order
// is group, then family, then leaf, and audience_list pages through the entries in that order.
const std::vector<Audience> &audiences() {
  static const std::vector<Audience> all = [] {
    std::vector<Audience> out;
    // Ids encode the three indices: group 1, family 2, leaf 3 gives 414000000000 + 10000 + 200 + 3
    // = 414000010203. Family and leaf stay below 100, so the 252 ids are distinct and identical on
    // every start. The name is family plus leaf, and the path holds group and family.
    for (std::size_t g = 0; g < kGroups.size(); ++g)
      for (std::size_t f = 0; f < kFamilies.size(); ++f)
        for (std::size_t l = 0; l < kLeaves.size(); ++l)
          out.push_back({std::to_string(414000000000ULL + g * 10000 + f * 100 + l),
                         std::string(kFamilies[f]) + " " + kLeaves[l],
                         {kGroups[g], kFamilies[f]}});
    return out;
  }();
  return all;
}

constexpr std::array<const char *, 8> kCategories = {
    "Running Shoes", "Hiking Boots", "Backpacks", "Water Bottles",
    "Fitness Trackers", "Yoga Mats", "Camping Tents", "Rain Jackets"};
constexpr std::array<const char *, 8> kCategoryPaths = {
    "Sports & Outdoors", "Sports & Outdoors", "Luggage", "Kitchen",
    "Electronics", "Sports & Outdoors", "Sports & Outdoors", "Clothing"};

// Takes the first 15 hex digits of the digest, which is 60 bits, so the result always fits in
// std::uint64_t and stoull cannot overflow.
std::uint64_t hash_of(const std::string &text) {
  const std::string h = crypto::sha256_hex(text);
  return std::stoull(h.substr(0, 15), nullptr, 16);
}

// Checks in one read that the caller's organisation can access the account. A missing or
// unparsable id is a 400; an unknown account and another organisation's account both give the same
// 404.
std::int64_t account_of(http::Ctx &c, const std::optional<std::string> &text) {
  const auto id = store::ads::parse_local_id(text.value_or(""));
  if (!id)
    throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  const bool mine = c.services.db.read([&](store::Connection &db) {
    return store::ads::account_access(db, c.auth().org_id, *id).has_value();
  });
  if (!mine)
    throw ApiError(404, "account_not_found", "ad account not found");
  return *id;
}

// Entries that are not strings or are empty are dropped without error. The store then reports
// which of the rest do not belong to the account, and the first of those is named in a 422. An
// absent skus field yields an empty list rather than an error.
std::vector<std::string> skus_of(http::Ctx &c, const Json &body, std::int64_t account) {
  std::vector<std::string> skus;
  if (body.contains("skus") && !body["skus"].is_array())
    throw ApiError(400, "invalid_field", "skus is a list", {{"field", "skus"}});
  for (const Json &s : body.value("skus", Json::array()))
    if (s.is_string() && !s.get<std::string>().empty())
      skus.push_back(s.get<std::string>());
  const auto foreign = c.services.db.read(
      [&](store::Connection &db) { return store::pickers::foreign_skus(db, account, skus); });
  if (!foreign.empty())
    throw ApiError(422, "sku_not_in_account", "SKU " + foreign.front() + " is not in this ad account",
                   {{"field", "skus"}});
  return skus;
}

// The page defaults to 1. Page text that parse_local_id rejects, or any page above 100000, is a
// 400. Matching and hasMore are left to search_products, which returns 20 rows a page.
http::Reply products(http::Ctx &c) {
  const std::int64_t account = account_of(c, c.query("accountId"));
  const std::string search = c.query("search").value_or("");
  if (search.size() > 128)
    throw ApiError(400, "invalid_field", "search has at most 128 characters", {{"field", "search"}});
  int page = 1;
  if (auto p = c.query("page"); p && !p->empty()) {
    auto n = store::ads::parse_local_id(*p);
    if (!n || *n > 100000)
      throw ApiError(400, "invalid_field", "page counts from 1", {{"field", "page"}});
    page = static_cast<int>(*n);
  }
  auto result = c.services.db.read([&](store::Connection &db) {
    return store::pickers::search_products(db, account, search, page, kProductPage);
  });
  return Json{{"items", result.items}, {"hasMore", result.has_more}};
}

// Filters with a case-insensitive substring match over name, group and family. It skips the first
// offset matches and returns at most 25.
http::Reply audience_list(http::Ctx &c) {
  // Called only for its 400 and 404 checks, since the taxonomy is the same for every account.
  account_of(c, c.query("accountId"));
  std::string search = c.query("search").value_or("");
  std::transform(search.begin(), search.end(), search.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  std::size_t offset = 0;
  if (auto t = c.query("nextToken"); t && !t->empty()) {
    auto n = store::ads::parse_local_id(*t);
    if (!n)
      throw ApiError(400, "invalid_field", "unknown nextToken", {{"field", "nextToken"}});
    // An offset beyond the number of matches yields no items and a null token.
    offset = static_cast<std::size_t>(*n);
  }
  auto matches = [&](const Audience &a) {
    if (search.empty())
      return true;
    std::string all = a.name + " " + a.path[0] + " " + a.path[1];
    std::transform(all.begin(), all.end(), all.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return all.find(search) != std::string::npos;
  };
  Json items = Json::array();
  // seen counts matches, including skipped ones. next is the index among matches of the first one
  // not returned.
  std::size_t seen = 0, next = 0;
  for (const Audience &a : audiences()) {
    if (!matches(a))
      continue;
    if (seen++ < offset)
      continue;
    // Example: offset 0 with 30 matches. The 26th match finds 25 items already taken, so next = 26
    // - 1 = 25, and the following call skips 25 matches. next is set only after a full page, so it
    // is at least 25 and 0 can mean no more. A final page of exactly 25 therefore ends with a null
    // token.
    if (items.size() == kAudiencePage) {
      next = seen - 1;
      break;
    }
    items.push_back({{"id", a.id},
                     {"name", a.name},
                     {"path", a.path},
                     {"description", "Shoppers Amazon groups as " + a.name}});
  }
  return Json{{"items", items}, {"nextToken", next ? Json(std::to_string(next)) : Json(nullptr)}};
}

// Each SKU contributes up to two of the eight categories. picked keeps each category once across
// all SKUs in first-seen order, so at most eight items come back. Ids are 3500000000 + i × 1117;
// for example, index 2 gives 3500002234.
http::Reply category_suggestions(http::Ctx &c) {
  const Json &b = c.body();
  const std::int64_t account = account_of(c, http::field::opt_string(b, "accountId", 32));
  Json items = Json::array();
  std::vector<std::size_t> picked;
  for (const std::string &sku : skus_of(c, b, account)) {
    const std::uint64_t h = hash_of(sku);
    // The indices are h % 8 and (h / 7) % 8. They can coincide, in which case that SKU adds only
    // one category.
    for (std::size_t i : {h % kCategories.size(), (h / 7) % kCategories.size()})
      if (std::find(picked.begin(), picked.end(), i) == picked.end()) {
        picked.push_back(i);
        items.push_back({{"id", std::to_string(3500000000ULL + i * 1117)},
                         {"name", kCategories[i]},
                         {"path", Json::array({kCategoryPaths[i], kCategories[i]})}});
      }
  }
  return Json{{"items", items}};
}

http::Reply product_suggestions(http::Ctx &c) {
  const Json &b = c.body();
  const std::int64_t account = account_of(c, http::field::opt_string(b, "accountId", 32));
  const auto skus = skus_of(c, b, account);
  // Excluded ASINs are those the account already advertises plus any the client lists in asins.
  // Non-string entries in asins are ignored.
  std::set<std::string> excluded = c.services.db.read(
      [&](store::Connection &db) { return store::pickers::advertised_asins(db, account); });
  for (const Json &a : b.value("asins", Json::array()))
    if (a.is_string())
      excluded.insert(a.get<std::string>());
  // Other catalogue products first, then products Amazon relates to each SKU.
  std::vector<std::string> all = c.services.db.read(
      [&](store::Connection &db) { return store::pickers::catalogue_asins(db, account); });
  static const char *kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Each SKU yields twelve ASIN-shaped strings: the hash of sku#i written as B0 followed by eight
  // base-36 digits, least significant first.
  for (const std::string &sku : skus)
    for (int i = 0; i < 12; ++i) {
      std::uint64_t h = hash_of(sku + "#" + std::to_string(i));
      std::string asin = "B0";
      for (int k = 0; k < 8; ++k, h /= 36)
        asin += kAlphabet[h % 36];
      all.push_back(asin);
    }
  // Keeps the first occurrence of each non-excluded ASIN. Catalogue entries therefore come before
  // derived ones, and duplicates between the two collapse.
  std::vector<std::string> offered;
  for (const std::string &a : all)
    if (!excluded.count(a) && std::find(offered.begin(), offered.end(), a) == offered.end())
      offered.push_back(a);
  std::size_t cursor = 0;
  // A cursor that is not a string is treated as absent, which means the first page.
  const std::string cursor_text = b.value("cursor", Json("")).is_string()
                                      ? b.value("cursor", std::string())
                                      : std::string();
  if (!cursor_text.empty()) {
    auto n = store::ads::parse_local_id(cursor_text);
    if (!n)
      throw ApiError(400, "invalid_field", "unknown cursor", {{"field", "cursor"}});
    cursor = static_cast<std::size_t>(*n);
  }
  Json items = Json::array();
  std::size_t i = cursor;
  for (; i < offered.size() && items.size() < kSuggestionPage; ++i)
    items.push_back({{"asin", offered[i]}, {"themes", Json::array({"Similar products"})}});
  // A cursor equal to the one sent means the end.
  const std::string next = i >= offered.size() ? cursor_text : std::to_string(i);
  return Json{{"items", items}, {"nextCursor", next}};
}

// Either scope opens all four pickers, including the two POST suggestion routes.
void routes(http::Router &r, http::Services &) {
  const std::vector<std::string> scopes = {"ads:campaign:manage", "ads:campaign:read"};
  r.get("/ads/creation-jobs/products", {.scopes_any = scopes}, products);
  r.get("/ads/creation-jobs/audiences", {.scopes_any = scopes}, audience_list);
  r.post("/ads/creation-jobs/category-recommendations", {.scopes_any = scopes},
         category_suggestions);
  r.post("/ads/creation-jobs/product-recommendations", {.scopes_any = scopes},
         product_suggestions);
}

} // namespace

TALVEX_FAMILY(ads_pickers, .routes = routes);

} // namespace talvex::api
