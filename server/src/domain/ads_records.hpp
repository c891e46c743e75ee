// Records of the advertising domain as the generator builds them and the store writes them:
// shops, ad accounts, profiles, brands, Store pages, catalogue, portfolios, campaigns and their
// children, creatives and assets. Plain data shared by the simulation and the store, so neither
// has to reach into the other for its types. Local ids are 1-based positions in each table (they
// become INTEGER primary keys); Amazon ids are digit strings above 2^53.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvex::domain {

enum class AdType { SP, SB, SD };
const char *ad_type_name(AdType t);                           // "sponsoredProducts", …
const char *ad_type_key(AdType t);                            // "sp", "sb", "sd"
std::optional<AdType> parse_ad_type(const std::string &text); // accepts both forms

struct Shop {
  std::int64_t id;
  std::string enterprise_id;
  std::string shop_name;
  std::string seller_id; // may be empty
  std::string marketplace;
  std::string region;
  std::optional<std::string> browser_profile_id;
};

struct Account {
  std::int64_t id;
  std::int64_t shop_id;
  std::string enterprise_id;
  std::string account_name;
  std::string platform_account_name;
  std::string marketplace_id;
  std::string currency;
  std::string timezone;
  std::optional<std::string> profile_id; // the bound profile (platform id)
  bool is_active = true;
  std::optional<std::string> auth_status; // "active", or why it needs authorization again
  int facts_stop_days_ago = 0;            // data stops when the authorization lapsed (0 = current)
};

struct Profile {
  std::string id; // Amazon profile id
  std::int64_t account_id;
  std::string enterprise_id;
  std::string country_code;
  std::string marketplace_id;
  std::string type; // "seller", "vendor"
  std::string currency;
  std::string timezone;
  std::string account_info_id;
  std::string account_info_name;
};

struct Brand {
  std::int64_t id;
  std::string profile_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string brand_entity_id;
  std::string brand_name;
  std::optional<std::string> brand_registry_name;
};

struct StorePage {
  std::string entity_id; // store id
  std::string store_page_id;
  std::string profile_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string brand_entity_id;
  std::string store_name;
  std::string store_page_url;
  std::string store_page_name;
  std::string state;        // "active", "draft"
  bool held_locally = true; // false: published on Amazon after the last fetch
  std::vector<std::string> asins;
};

struct Product {
  std::int64_t id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string sku;
  std::string asin;
  std::string title;
  std::int64_t price; // hundredths of the account currency
  bool selectable = true;
};

struct Portfolio {
  std::int64_t id;
  std::string platform_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string name;
  std::string budget_policy; // NO_CAP, MONTHLY_RECURRING, DATE_RANGE
  std::optional<std::int64_t> budget_amount;
  std::string budget_currency;
  std::optional<std::string> start_date, end_date;
  std::optional<bool> in_budget;
  std::string state; // "enabled", "ARCHIVED"…
};

// Serving window, in local days relative to "today" (negative = in the past).
struct Serving {
  int from = -100000;
  int until = 0; // last serving day; 0 = still serving today
};

struct Campaign {
  std::int64_t id;
  std::string platform_id;
  std::int64_t account_id;
  std::string profile_id;
  std::string enterprise_id;
  std::optional<std::int64_t> portfolio_id;
  AdType type;
  std::string name;
  std::string status;         // enabled, paused, archived
  std::string targeting_type; // SP: auto/manual; SB, SD: manual/contextual/audiences…
  std::int64_t budget;        // daily, hundredths
  std::string bidding_strategy;
  std::string start_date;
  std::optional<std::string> end_date;
  int placement_top = 0, placement_rest = 0, placement_product = 0;
  bool overspends = false; // may exceed its daily budget (up to 25 %)
  Serving serving;
};

struct AdGroup {
  std::int64_t id;
  std::string platform_id;
  std::int64_t campaign_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string name;
  std::string state;
  std::optional<std::int64_t> default_bid; // none on SB
  std::int64_t price;                      // typical order value of what it advertises (hundredths)
  Serving serving;
};

struct Keyword {
  std::int64_t id;
  std::string platform_id;
  std::int64_t campaign_id;
  std::optional<std::int64_t> ad_group_id; // none for campaign-level negatives
  std::int64_t account_id;
  std::string enterprise_id;
  std::string text;
  std::string match_type; // exact, phrase, broad, exact_negative, phrase_negative
  std::optional<std::int64_t> bid;
  std::string state;
  std::string level; // "adGroup" or "campaign"
  bool negative = false;
  Serving serving;
};

struct Target {
  std::int64_t id;
  std::string platform_id;
  std::int64_t campaign_id;
  std::optional<std::int64_t> ad_group_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string kind; // asin, category, brand, audience, contentCategorySameAs, auto
  std::string value;
  std::optional<std::int64_t> bid;
  std::string state;
  std::string level;
  bool negative = false;
  Serving serving;
};

struct ProductAd {
  std::int64_t id;
  std::string platform_id;
  std::int64_t campaign_id;
  std::int64_t ad_group_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string asin;
  std::string sku;
  std::string state;
};

struct Asset {
  std::string asset_id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::string brand_entity_id;
  std::string name;
  std::string asset_type;     // IMAGE, VIDEO
  std::string asset_sub_type; // LOGO, PRODUCT_IMAGE, LIFESTYLE_IMAGE, BACKGROUND_VIDEO…
  std::string url;
  std::string thumbnail_url;
  int width = 0, height = 0;
  std::optional<double> duration;
  std::string status; // ACTIVE, PROCESSING, INACTIVE
  struct Version {
    std::string version;
    std::string status;
    std::string url;
    std::int64_t updated_ms;
    std::vector<std::string> approved_programs;
    std::vector<std::string> failed_checks;
  };
  std::vector<Version> versions;
  std::int64_t updated_ms;
};

struct Creative {
  std::int64_t id;
  std::int64_t account_id;
  std::string enterprise_id;
  std::optional<std::string> amazon_creative_id;
  std::string kind; // image, video, hsa_headline, hsa_video, sd_image
  std::string s3_url;
  std::string thumbnail_url;
  std::optional<int> width, height;
  std::optional<double> duration;
  std::string approval_status; // approved, rejected, draft, pending
  std::optional<std::string> rejection_reason;
  std::optional<std::int64_t> campaign_id;
  std::int64_t updated_ms;
};

struct World {
  std::uint64_t seed = 0;
  std::int64_t now_ms = 0;
  int days = 0;
  // Completed days before today with keyword, target and product rows; older days keep only the
  // per-campaign roll-up. 0: every day has them.
  int detail_days = 0;
  std::vector<Shop> shops;
  std::vector<Account> accounts;
  std::vector<Profile> profiles;
  std::vector<Brand> brands;
  std::vector<StorePage> store_pages;
  std::vector<Product> products;
  std::vector<Portfolio> portfolios;
  std::vector<Campaign> campaigns;
  std::vector<AdGroup> ad_groups;
  std::vector<Keyword> keywords;
  std::vector<Target> targets;
  std::vector<ProductAd> product_ads;
  std::vector<Asset> assets;
  std::vector<Creative> creatives;
};

} // namespace talvex::domain
