#pragma once
// The children of a campaign as the server holds them: ad groups, keywords, product targets and
// product ads (positive and negative, at ad-group and campaign level). Lists with the contract's
// filters, single rows for edits, and the writes of confirmed changes. Always within one
// enterprise; money in hundredths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::entities {

enum class Kind { AdGroup, Keyword, Target, ProductAd };
// Amazon's name of the kind ("adGroup", "keyword", "productTarget", "productAd").
const char *platform_kind(Kind k);

struct Filter {
  std::int64_t enterprise_id = 0;
  std::optional<std::int64_t> account_id, campaign_id, ad_group_id;
  std::optional<std::string> campaign_type; // sponsoredProducts …
  std::optional<std::string> match_type, state;
  std::optional<bool> negative;
};

// The records as the API answers them, in id order.
Json list(Connection &c, Kind kind, const Filter &f);

// Keywords as list() gives them, typed, for answers written without a JSON tree (a large
// account's keyword list); money in hundredths, updated_at as stored.
struct KeywordItem {
  std::int64_t id = 0, account_id = 0, campaign_id = 0, updated_at = 0;
  std::optional<std::int64_t> ad_group_id, bid;
  std::string platform_id, state, campaign_type, level, keyword_text, match_type;
  bool negative = false;
};
std::vector<KeywordItem> list_keywords(Connection &c, const Filter &f);

// One row with what edits need.
struct Row {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::int64_t campaign_id = 0;
  std::optional<std::int64_t> ad_group_id;
  std::string platform_id;
  std::string campaign_type;
  std::string state;
  std::string level;
  bool negative = false;
  std::string version; // updatedAt
  Json record;         // as the API shows it
};
std::optional<Row> find(Connection &c, Kind kind, std::int64_t enterprise_id, std::int64_t id);

// A parent of a new child: a campaign, or an ad group with its campaign.
struct Parent {
  std::int64_t account_id = 0;
  std::string profile_id;
  std::int64_t campaign_id = 0;
  std::string campaign_platform_id;
  std::string campaign_type;
  std::string campaign_name;
  std::string campaign_status;
  std::optional<std::int64_t> ad_group_id;
  std::string ad_group_platform_id;
  std::string ad_group_name;
  std::string ad_group_state;
  std::optional<std::int64_t> default_bid;
};
std::optional<Parent> find_campaign_parent(Connection &c, std::int64_t enterprise_id,
                                           std::int64_t campaign_id);
std::optional<Parent> find_ad_group_parent(Connection &c, std::int64_t enterprise_id,
                                           std::int64_t ad_group_id);

// The first enabled ad group under an enabled campaign of the type, if any.
std::optional<std::int64_t> first_live_ad_group(Connection &c, std::int64_t enterprise_id,
                                                const std::string &campaign_type);

// Writes a confirmed creation. `fields` holds the record's members in API names (money in
// hundredths): name/defaultBid; keywordText/matchType/bid/state/level/isNegative;
// targetKind/targetValue/expression/bid/state/level/isNegative; asin/sku/state.
std::int64_t insert(Connection &c, Kind kind, std::int64_t enterprise_id, const Parent &parent,
                    const Json &fields, const std::string &platform_id, std::int64_t now);
// Applies confirmed changes (name, defaultBid, bid, state; money in hundredths); returns the row.
Row update(Connection &c, Kind kind, std::int64_t enterprise_id, std::int64_t id,
           const Json &changes, std::int64_t now);
// Whether a local row of the kind is bound to that Amazon id.
bool platform_id_bound(Connection &c, Kind kind, std::string_view platform_id);

// A product of the account's catalogue by SKU.
struct CatalogueProduct {
  std::string sku, asin, title;
};
std::optional<CatalogueProduct> find_product_by_sku(Connection &c, std::int64_t account_id,
                                                    std::string_view sku);

} // namespace talvex::store::entities
