/*
 * Takes the campaign wizard's raw input into a fixed shape, checks it against the account's
 * catalogue, brands, assets, portfolios and Store pages, plans one step per Amazon entity, and
 * builds each step's Amazon request. normalise must run first: check and plan read its members
 * directly, and check refuses the first problem it meets with a 422 that names the field. The
 * plan's order is campaign, ad group, product ads, keywords, targets, then the creative, and
 * amazon_request fills the parent ids of later steps from earlier ones. input_hash fingerprints
 * the input together with the plan, which ties a confirmation to the exact preview.
 */
#include "api/creation_plan.hpp"

#include <algorithm>
#include <regex>
#include <set>

#include "api/entity_drafts.hpp"
#include "core/crypto.hpp"
#include "store/ads_brand_reads.hpp"
#include "store/ads_store.hpp"
#include "store/creatives.hpp"
#include "http/router.hpp"
#include "store/creation_jobs.hpp"
#include "store/platform_copies.hpp"

namespace talvex::api::creation {
namespace {

using http::ApiError;

// Allows 1 to 7 whole digits and at most two decimals. "15", "15.5" and "0.65" match; "15.", ".5",
// "1.234" and "-1" do not.
const std::regex kMoney("^[0-9]{1,7}(\\.[0-9]{1,2})?$");
// Exactly ten upper-case letters or digits, so lower-case ASINs must be upper-cased before they
// are matched.
const std::regex kAsin("^[A-Z0-9]{10}$");
// Checks only the digit pattern, not whether the month or day exists.
const std::regex kDay("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");

[[noreturn]] void refuse(const std::string &field, const std::string &message) {
  throw ApiError(422, "invalid_input", message, {{"field", field}});
}

// A missing or non-string member reads as "", so a number given for a text field counts as absent.
std::string text(const Json &in, const char *key) {
  if (!in.contains(key) || !in[key].is_string())
    return "";
  return in[key].get<std::string>();
}

// Numbers are kept as their JSON text, so a bid of 1.5 gives "1.5". A missing value, an empty
// string or any other type gives the fallback.
std::string money_text(const Json &in, const char *key, const char *fallback) {
  if (in.contains(key) && in[key].is_number())
    return in[key].dump();
  const std::string t = text(in, key);
  return t.empty() ? fallback : t;
}

// Trims spaces, tabs and line ends from both sides; "  ab \n" gives "ab", and an all-blank string
// gives "".
std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  const auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Bytes are cast to unsigned char before toupper or tolower, as those functions require.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return s;
}
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// Entries are trimmed, and non-string or blank entries are dropped. With upper_case, ["  b0a1 ",
// 5, ""] gives ["B0A1"].
Json text_list(const Json &in, const char *key, bool upper_case) {
  Json out = Json::array();
  if (in.contains(key) && in[key].is_array())
    for (const auto &v : in[key])
      if (v.is_string()) {
        std::string t = trim(v.get<std::string>());
        if (!t.empty())
          out.push_back(upper_case ? upper(t) : t);
      }
  return out;
}

// Tab and newline count as control characters, since every byte below 32 and 127 does.
bool has_control(const std::string &s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char ch) { return ch < 32 || ch == 127; });
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). A two-byte "é" counts once, so
// the limits below are in characters, not bytes.
std::size_t code_points(const std::string &s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](unsigned char ch) { return (ch & 0xC0) != 0x80; }));
}

const std::set<std::string> kTypes = {"sponsoredProducts", "sponsoredBrands", "sponsoredDisplay"};

// An unknown type gets the Sponsored Products list.
std::vector<std::string> targeting_kinds(const std::string &type) {
  if (type == "sponsoredBrands")
    return {"keywords", "products"};
  if (type == "sponsoredDisplay")
    return {"products", "audiences"};
  return {"auto", "keywords", "products"};
}

std::string default_targeting(const std::string &type) {
  return type == "sponsoredBrands" ? "keywords" : type == "sponsoredDisplay" ? "products" : "auto";
}

// The brand creative's known members; texts stay as typed, ASINs upper-cased.
Json normalise_brand(const Json &b) {
  // A missing or non-object brand still gives every text member as "", the productCollection
  // format and empty lists, so check can refuse it by field.
  const Json in = b.is_object() ? b : Json::object();
  Json out = Json::object();
  for (const char *k : {"format", "brandEntityId", "brandName", "headline", "logoAssetId",
                        "imageAssetId", "videoAssetId", "landingPageUrl"})
    out[k] = text(in, k);
  if (out["format"] == "")
    out["format"] = "productCollection";
  out["productAsins"] = text_list(in, "productAsins", true);
  Json pages = Json::array();
  // Non-object subpages are dropped. The title is kept as typed, the ASIN is trimmed and
  // upper-cased, and the url is trimmed.
  if (in.contains("subpages") && in["subpages"].is_array())
    for (const auto &p : in["subpages"])
      if (p.is_object())
        pages.push_back({{"pageTitle", text(p, "pageTitle")},
                         {"asin", upper(trim(text(p, "asin")))},
                         {"url", trim(text(p, "url"))}});
  out["subpages"] = pages;
  return out;
}

} // namespace

// Whole digits times 100 plus the decimals padded to two digits: "15" gives 1500, "0.5" gives 50,
// "1.05" gives 105. Negative numbers, three decimals or more than seven whole digits give nothing.
std::optional<std::int64_t> cents(const Json &v) {
  // Anything other than a string or number becomes "", which fails the pattern.
  std::string t = v.is_string() ? v.get<std::string>() : v.is_number() ? v.dump() : "";
  if (!std::regex_match(t, kMoney))
    return std::nullopt;
  const auto dot = t.find('.');
  std::string whole = t.substr(0, dot), frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  frac.resize(2, '0');
  return std::stoll(whole) * 100 + std::stoll(frac);
}

Json normalise(const Json &in) {
  // A non-object input is a 400, unlike the 422 that check uses for field problems.
  if (!in.is_object())
    throw ApiError(400, "invalid_input", "input must be an object", {{"field", "input"}});
  std::string type = text(in, "campaignType");
  // An unknown campaign type silently becomes Sponsored Products.
  if (!kTypes.count(type))
    type = "sponsoredProducts";
  // Targeting is not validated here; check refuses a targeting the type cannot use.
  std::string targeting = text(in, "targeting");
  if (targeting.empty())
    targeting = default_targeting(type);
  // Currency is always USD. Sponsored Brands never carries SKUs, and ASINs are kept only for
  // product targeting.
  Json out = {{"accountId", text(in, "accountId")},
              {"profileId", text(in, "profileId")},
              {"campaignType", type},
              {"name", text(in, "name")},
              {"budget", money_text(in, "budget", "10.00")},
              {"currency", "USD"},
              {"startDate", text(in, "startDate")},
              {"targeting", targeting},
              {"strategy", text(in, "strategy").empty()
                               ? (type == "sponsoredProducts" ? "LEGACY_FOR_SALES" : "MANUAL")
                               : text(in, "strategy")},
              {"adGroupName", text(in, "adGroupName")},
              {"bid", money_text(in, "bid", "0.50")},
              {"skus", type == "sponsoredBrands" ? Json::array() : text_list(in, "skus", false)},
              {"keywords", Json::array()},
              {"asins", targeting == "products" ? text_list(in, "asins", true) : Json::array()}};
  // endDate and portfolioId are stored only when non-empty, so check's contains() tests mean
  // "given".
  if (const std::string end = text(in, "endDate"); !end.empty())
    out["endDate"] = end;
  if (const std::string p = text(in, "portfolioId"); !p.empty())
    out["portfolioId"] = p;
  // Keywords are kept only for keyword targeting. A keyword without a bid keeps "", which check
  // refuses, rather than taking the default bid.
  if (targeting == "keywords" && in.contains("keywords") && in["keywords"].is_array())
    for (const auto &k : in["keywords"])
      if (k.is_object())
        out["keywords"].push_back({{"text", trim(text(k, "text"))},
                                   {"match", upper(text(k, "match"))},
                                   {"bid", money_text(k, "bid", "")}});
  // Categories and audiences are copied as given; check passes them to the entity checks.
  if (type == "sponsoredDisplay" && targeting == "products" && in.contains("categories") &&
      in["categories"].is_array())
    out["categories"] = in["categories"];
  if (targeting == "audiences" && in.contains("audiences") && in["audiences"].is_array())
    out["audiences"] = in["audiences"];
  if (type == "sponsoredDisplay" && in.contains("displayVideo") && in["displayVideo"].is_object())
    out["displayVideo"] = {{"assetId", text(in["displayVideo"], "assetId")},
                           {"assetVersion", text(in["displayVideo"], "assetVersion")}};
  // Sponsored Brands input always carries a brand object, even when the client sent none.
  if (type == "sponsoredBrands")
    out["brand"] = normalise_brand(in.contains("brand") ? in["brand"] : Json(nullptr));
  return out;
}

namespace {

// Accepted Sponsored Brands creative formats.
const std::set<std::string> kBrandFormats = {"productCollection", "video", "brandVideo",
                                              "storeSpotlight"};
// Programs whose approval makes a video version usable as a Sponsored Display video.
const std::vector<std::string> kDisplayVideoPrograms = {"SPONSORED_DISPLAY_LANDSCAPE_VIDEO",
                                                        "SPONSORED_DISPLAY_VIDEO"};

// Store pages Amazon holds for the account, matched on the address with any trailing slash.
std::string bare_url(std::string url) {
  url = trim(url);
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

// Returns the first page whose bare url equals the wanted one; an empty url never matches.
std::optional<domain::PlatformEntity> store_page(const std::vector<domain::PlatformEntity> &pages,
                                                 const std::string &url) {
  const std::string want = bare_url(url);
  for (const auto &p : pages)
    if (!want.empty() && bare_url(p.data.value("storePageUrl", "")) == want)
      return p;
  return std::nullopt;
}

// The account's asset of that type, else nothing.
std::optional<Json> account_asset(store::Connection &c, std::int64_t enterprise,
                                  std::int64_t account, const std::string &id,
                                  const char *asset_type) {
  // An empty id gives nothing without a lookup.
  if (id.empty())
    return std::nullopt;
  auto a = store::creatives::asset_detail(c, enterprise, account, id, "");
  // The asset's assetType must equal asset_type exactly.
  if (!a || a->value("assetType", "") != asset_type)
    return std::nullopt;
  return a;
}

// The text must be non-blank after trimming, hold at most `max` characters counted on the
// untrimmed text, and contain no control characters.
bool text_ok(const std::string &t, std::size_t max) {
  return !trim(t).empty() && code_points(t) <= max && !has_control(t);
}

// The brand creative as the wizard completes it, with its brand, logo, media and Store pages
// taken from the account.
void check_brand(store::Connection &c, std::int64_t enterprise, std::int64_t account,
                 const Json &b) {
  const std::string format = text(b, "format");
  if (!kBrandFormats.count(format))
    refuse("brand", "choose a Sponsored Brands creative format");
  const std::string brand = text(b, "brandEntityId");
  // The brand must be one of the account's brands; an empty brandEntityId never matches.
  bool known_brand = false;
  for (const auto &row : store::ads::list_brands(c, enterprise, std::nullopt, account))
    known_brand = known_brand || (!brand.empty() && row.value("brandEntityId", "") == brand);
  if (!known_brand)
    refuse("brand", "the brand is not one of this account's brands");

  // Video creatives skip the brand name, headline and logo checks.
  if (format != "video") {
    if (!text_ok(text(b, "brandName"), 30))
      refuse("brand", "the brand name has 1 to 30 characters");
    if (!text_ok(text(b, "headline"), 50))
      refuse("brand", "the headline has 1 to 50 characters");
    const std::string logo = text(b, "logoAssetId");
    bool known_logo = false;
    for (const auto &row : store::ads::brand_logos(c, enterprise, brand, account))
      known_logo = known_logo || (!logo.empty() && row.value("assetId", "") == logo);
    if (!known_logo)
      refuse("brand", "the logo is not a logo of this brand in the account's asset library");
  }
  if (format == "productCollection" &&
      !account_asset(c, enterprise, account, text(b, "imageAssetId"), "IMAGE"))
    refuse("brand", "the image is not an image of this account's asset library");
  if ((format == "video" || format == "brandVideo") &&
      !account_asset(c, enterprise, account, text(b, "videoAssetId"), "VIDEO"))
    refuse("brand", "the video is not a video of this account's asset library");

  // Store spotlight skips the product ASIN list. Otherwise a video takes exactly 1 ASIN, a product
  // collection exactly 3, and a brand video 0 to 3.
  if (format != "storeSpotlight") {
    const Json asins = b.value("productAsins", Json::array());
    std::set<std::string> seen;
    // Refuses on the first entry that is not a string, fails the pattern or repeats an earlier
    // one.
    for (const auto &a : asins)
      if (!a.is_string() || !std::regex_match(a.get<std::string>(), kAsin) ||
          !seen.insert(a.get<std::string>()).second)
        refuse("brand", "the advertised products are distinct ASINs (10 letters or digits)");
    const std::size_t n = asins.size();
    if ((format == "video" && n != 1) || (format == "productCollection" && n != 3) ||
        (format == "brandVideo" && n > 3))
      refuse("brand", format == "video"               ? "a video creative advertises one ASIN"
                      : format == "productCollection" ? "a product collection advertises three ASINs"
                                                      : "a brand video advertises at most three ASINs");
  }
  if (format == "video")
    return; // clicks open the product's detail page: no Store landing page

  const auto pages = store::list_platform_copies(c, "storePage", account);
  const auto landing = store_page(pages, text(b, "landingPageUrl"));
  // The landing page must be one of the account's Store pages. When the page carries a string
  // brandEntityId it must equal the brand; pages without one are accepted.
  if (!landing || (landing->data.contains("brandEntityId") &&
                   landing->data["brandEntityId"].is_string() &&
                   landing->data["brandEntityId"] != brand))
    refuse("brand", "the landing page is not a Store page of this brand");
  if (format != "storeSpotlight")
    return;
  const Json subpages = b.value("subpages", Json::array());
  // A Store spotlight needs exactly three subpages.
  if (!subpages.is_array() || subpages.size() != 3)
    refuse("brand", "a Store spotlight shows three pages");
  std::set<std::string> urls;
  for (const auto &sp : subpages) {
    // Each subpage must be a Store page with the same entityId as the landing page.
    const auto page = sp.is_object() ? store_page(pages, text(sp, "url")) : std::nullopt;
    if (!page || page->data.value("entityId", "") != landing->data.value("entityId", ""))
      refuse("brand", "each spotlight page is a page of the landing page's Store");
    // Distinctness is compared on the bare url, so "x" and "x/" count as the same page.
    if (!urls.insert(bare_url(text(sp, "url"))).second)
      refuse("brand", "the three spotlight pages are distinct");
    if (!text_ok(text(sp, "pageTitle"), 128))
      refuse("brand", "each spotlight page has a title of 1 to 128 characters");
    const std::string asin = text(sp, "asin");
    const Json on_page = page->data.value("asins", Json::array());
    // The featured ASIN must match the pattern and appear in that page's asins list.
    if (!std::regex_match(asin, kAsin) ||
        std::find(on_page.begin(), on_page.end(), Json(asin)) == on_page.end())
      refuse("brand", "each spotlight page features an ASIN shown on that page");
  }
}

// The SD video: a video of the account whose chosen version passed a Sponsored Display check.
void check_display_video(store::Connection &c, std::int64_t enterprise, std::int64_t account,
                         const Json &v) {
  const std::string version = text(v, "assetVersion");
  const auto asset = account_asset(c, enterprise, account, text(v, "assetId"), "VIDEO");
  // Both a video asset of the account and a chosen version are required.
  if (!asset || version.empty())
    refuse("displayVideo", "the video creative needs a video of this account and its version");
  // Only an ACTIVE entry for the chosen version can pass. It passes when one of its approved
  // programs is a Sponsored Display video program and is not also listed among its failed checks.
  for (const auto &ver : asset->value("assetVersionList", Json::array())) {
    if (ver.value("assetIdentifier", Json::object()).value("version", "") != version)
      continue;
    if (ver.value("assetStatus", "") != "ACTIVE")
      break;
    std::set<std::string> failed;
    for (const auto &f : ver.value("failedSpecChecks", Json::array()))
      failed.insert(f.value("specProgramName", ""));
    for (const auto &p : ver.value("specCheckApprovedPrograms", Json::array()))
      if (p.is_string() && !failed.count(p.get<std::string>()) &&
          std::find(kDisplayVideoPrograms.begin(), kDisplayVideoPrograms.end(),
                    p.get<std::string>()) != kDisplayVideoPrograms.end())
        return;
    // The first entry with the chosen version decides. Later entries with the same version are
    // never looked at, and a version that is not listed at all falls through to the refusal.
    break;
  }
  refuse("displayVideo", "this video version has not passed the Sponsored Display video checks");
}

} // namespace

// Expects normalise's output, where every member read here as text is a string. Fields are checked
// in this order, and the first problem throws.
void check(store::Connection &c, std::int64_t enterprise, const Json &in,
           const std::string &today) {
  const std::string type = in["campaignType"];
  const std::string name = in["name"];
  if (trim(name).empty() || code_points(name) > 128 || has_control(name))
    refuse("name", "the campaign name has 1 to 128 characters");
  const auto budget = cents(in["budget"]);
  // The budget must be at least 100 cents: "1.00" passes and "0.99" (99) is refused.
  if (!budget || *budget < 100)
    refuse("budget", "the daily budget is at least 1.00 USD, with at most two decimals");
  const std::string start = in["startDate"];
  if (!std::regex_match(start, kDay))
    refuse("startDate", "the start date is YYYY-MM-DD");
  // Zero-padded YYYY-MM-DD strings compare like dates. A start equal to today is allowed, as is an
  // end equal to the start.
  if (start < today)
    refuse("startDate", "the start date is not before today (" + today + ") in the account's zone");
  if (in.contains("endDate")) {
    const std::string end = in["endDate"];
    if (!std::regex_match(end, kDay) || end < start)
      refuse("endDate", "the end date is YYYY-MM-DD and not before the start");
  }
  if (in.contains("portfolioId")) {
    // The portfolio is found by its platform id and must belong to this account. Its state must
    // not be archived in any letter case.
    auto p = store::find_platform_copy(c, "portfolio", in["portfolioId"].get<std::string>());
    const auto account = store::ads::parse_local_id(in["accountId"].get<std::string>());
    if (!p || !account || p->account_id != *account ||
        lower(p->data.value("state", "")) == "archived")
      refuse("portfolioId", "the portfolio is not a live portfolio of this account");
  }
  const std::string targeting = in["targeting"];
  const auto kinds = targeting_kinds(type);
  // Refuses, for example, auto targeting on a Sponsored Brands campaign.
  if (std::find(kinds.begin(), kinds.end(), targeting) == kinds.end())
    refuse("targeting", "this campaign type cannot target by " + targeting);
  const std::string strategy = in["strategy"];
  // Sponsored Products accepts three strategies; the other types accept MANUAL only.
  const bool strategy_ok = type == "sponsoredProducts"
                               ? (strategy == "LEGACY_FOR_SALES" || strategy == "AUTO_FOR_SALES" ||
                                  strategy == "MANUAL")
                               : strategy == "MANUAL";
  if (!strategy_ok)
    refuse("strategy", "this campaign type cannot use the bidding strategy " + strategy);
  const std::string group = in["adGroupName"];
  if (trim(group).empty() || code_points(group) > 128 || has_control(group))
    refuse("adGroupName", "the ad group name has 1 to 128 characters");
  const auto bid = cents(in["bid"]);
  // The default bid must be at least 2 cents: "0.02" passes and "0.01" is refused.
  if (!bid || *bid < 2)
    refuse("bid", "the default bid is at least 0.02 USD, with at most two decimals");

  if (type == "sponsoredBrands") {
    const auto account = store::ads::parse_local_id(in["accountId"].get<std::string>());
    check_brand(c, enterprise, account.value_or(0), in["brand"]);
  } else {
    const Json &skus = in["skus"];
    // Other types need 1 to 100 distinct SKUs, each in the account's catalogue and selectable.
    if (skus.empty())
      refuse("skus", "advertise at least one SKU");
    if (skus.size() > 100)
      refuse("skus", "at most 100 SKUs");
    const auto account = store::ads::parse_local_id(in["accountId"].get<std::string>());
    std::set<std::string> seen;
    for (const auto &s : skus) {
      const std::string sku = s;
      if (!seen.insert(sku).second)
        refuse("skus", "the SKU " + sku + " is listed twice");
      auto p = store::creation::product(c, account.value_or(0), sku);
      if (!p)
        refuse("skus", "the SKU " + sku + " is not in this account's catalogue");
      if (!p->selectable)
        refuse("skus", "the SKU " + sku + " cannot be advertised");
    }
  }

  if (targeting == "keywords") {
    const Json &kw = in["keywords"];
    if (kw.empty())
      refuse("keywords", "add at least one keyword");
    if (kw.size() > 100)
      refuse("keywords", "at most 100 keywords");
    std::set<std::string> seen;
    for (const auto &k : kw) {
      const std::string t = k["text"];
      if (t.empty() || code_points(t) > 80 || has_control(t))
        refuse("keywords", "a keyword has 1 to 80 characters without control characters");
      if (type == "sponsoredBrands") {
        // Counts the starts of non-blank runs, so "  trail   shoes " has 2 words.
        std::size_t words = 0;
        bool in_word = false;
        for (unsigned char ch : t) {
          const bool blank = std::isspace(ch) != 0;
          if (!blank && !in_word)
            ++words;
          in_word = !blank;
        }
        if (words > 10)
          refuse("keywords", "a Sponsored Brands keyword has at most 10 words");
      }
      const std::string m = k["match"];
      if (m != "EXACT" && m != "PHRASE" && m != "BROAD")
        refuse("keywords", "the match type of " + t + " is EXACT, PHRASE or BROAD");
      const auto b = cents(k["bid"]);
      if (!b || *b < 2)
        refuse("keywords", "the bid of " + t + " is at least 0.02 USD");
      // Duplicates ignore letter case within one match type. "Shoes" EXACT and "shoes" EXACT
      // clash; "shoes" EXACT and "shoes" PHRASE do not.
      if (!seen.insert(lower(t) + "\t" + m).second)
        refuse("keywords", "the keyword " + t + " is listed twice with the same match type");
    }
  }
  if (targeting == "products") {
    const Json &asins = in["asins"];
    const Json categories = in.value("categories", Json::array());
    // ASINs may be empty when categories are given, and the other way round.
    if (asins.empty() && categories.empty())
      refuse("asins", "target at least one ASIN or category");
    if (asins.size() > 100)
      refuse("asins", "at most 100 ASINs");
    std::set<std::string> seen;
    for (const auto &a : asins) {
      const std::string asin = a;
      if (!std::regex_match(asin, kAsin))
        refuse("asins", asin + " is not an ASIN (10 letters or digits)");
      if (!seen.insert(asin).second)
        refuse("asins", "the ASIN " + asin + " is listed twice");
    }
    // category_problem is told how many ASINs are targeted alongside the categories.
    if (!categories.empty())
      if (auto why = entities::category_problem(categories, static_cast<int>(asins.size())))
        refuse("categories", *why);
  }
  if (targeting == "audiences") {
    if (auto why = entities::audience_problem(in.value("audiences", Json::array())))
      refuse("audiences", *why);
  }
  // normalise keeps displayVideo only for Sponsored Display.
  if (in.contains("displayVideo")) {
    const auto account = store::ads::parse_local_id(in["accountId"].get<std::string>());
    check_display_video(c, enterprise, account.value_or(0), in["displayVideo"]);
  }
}

Json plan(const Json &in) {
  Json steps = Json::array();
  // Every step starts pending, with no platform id and attempt 0.
  auto add = [&](std::string key, const char *kind, Json data) {
    steps.push_back({{"key", std::move(key)},
                     {"kind", kind},
                     {"state", "pending"},
                     {"platformId", nullptr},
                     {"attempt", 0},
                     {"data", std::move(data)}});
  };
  add("campaign", "campaign", Json::object());
  add("adGroup", "adGroup", Json::object());
  // Product ads are keyed by SKU, which check keeps distinct. Keywords are numbered from 1 in
  // input order.
  for (const auto &sku : in["skus"])
    add("productAd:" + sku.get<std::string>(), "productAd", {{"sku", sku}});
  int n = 0;
  for (const auto &k : in["keywords"])
    add("keyword:" + std::to_string(++n), "keyword", k);
  for (const auto &a : in["asins"])
    add("target:" + a.get<std::string>(), "productTarget",
        {{"targetKind", "asin"}, {"targetValue", a}});
  if (in.contains("categories"))
    for (const auto &cat : in["categories"])
      add("category:" + (cat["categoryId"].is_string() ? cat["categoryId"].get<std::string>()
                                                        : cat["categoryId"].dump()),
          "productTarget", {{"category", cat}});
  if (in.contains("audiences")) {
    // Audience numbering restarts at 1.
    n = 0;
    for (const auto &a : in["audiences"])
      add("audience:" + std::to_string(++n), "productTarget", {{"audience", a}});
  }
  // The creative step comes last, after every entity it refers to.
  if (in["campaignType"] == "sponsoredBrands")
    add("sbCreative", "sbCreative", in["brand"]);
  if (in.contains("displayVideo"))
    add("sdVideo", "sdVideoCreative", in["displayVideo"]);
  return steps;
}

std::string input_hash(const Json &input, const Json &steps) {
  Json planned = Json::array();
  // Each step is reduced to key, kind and data, so progress (state, platformId, attempt) does not
  // change the hash.
  for (const auto &s : steps)
    planned.push_back({{"key", s["key"]}, {"kind", s["kind"]}, {"data", s["data"]}});
  return crypto::sha256_hex(Json{{"input", input}, {"plan", planned}}.dump());
}

std::string platform_kind(const Json &step) { return step.value("kind", ""); }

Json amazon_request(const Json &in, const Json &step, const std::string &campaign_id,
                    const std::string &ad_group_id) {
  const std::string kind = platform_kind(step);
  const Json &d = step["data"];
  // The default bid in cents, or 0 when it does not parse.
  const auto bid = cents(in["bid"]).value_or(0);
  if (kind == "campaign") {
    // The campaign is created paused with its budget in cents, so "15.00" gives 1500. Targeting
    // other than auto is sent as manual.
    Json r = {{"name", in["name"]},
              {"state", "paused"},
              {"campaignType", in["campaignType"]},
              {"targetingType", in["targeting"] == "auto" ? "auto" : "manual"},
              {"budgetAmount", cents(in["budget"]).value_or(0)},
              {"budgetType", "daily"},
              {"biddingStrategy", in["strategy"]},
              {"startDate", in["startDate"]}};
    if (in.contains("endDate"))
      r["endDate"] = in["endDate"];
    if (in.contains("portfolioId"))
      r["portfolioId"] = in["portfolioId"];
    return r;
  }
  if (kind == "adGroup")
    return {{"campaignId", campaign_id},
            {"name", in["adGroupName"]},
            {"state", "paused"},
            {"defaultBid", in["campaignType"] == "sponsoredBrands" ? Json(nullptr) : Json(bid)}};
  // Every other step names both parents and is created paused.
  Json r = {{"campaignId", campaign_id}, {"adGroupId", ad_group_id}, {"state", "paused"}};
  if (kind == "productAd") {
    r["sku"] = d["sku"];
    r["asin"] = d.value("asin", "");
  } else if (kind == "keyword") {
    // The match type is lower-cased. A keyword bid of "0.80" gives 80; one that does not parse
    // takes the default bid.
    r.update({{"keywordText", d["text"]},
              {"matchType", lower(d["match"].get<std::string>())},
              {"level", "adGroup"},
              {"isNegative", false},
              {"bid", cents(d["bid"]).value_or(bid)}});
  } else if (kind == "productTarget") {
    Json expression = nullptr;
    std::string target_kind = d.value("targetKind", ""), value = d.value("targetValue", "");
    if (d.contains("category")) {
      target_kind = "category";
      const Json &id = d["category"]["categoryId"];
      value = id.is_string() ? id.get<std::string>() : id.dump();
      expression = {{"category", d["category"]}};
    } else if (d.contains("audience")) {
      const Json &a = d["audience"];
      target_kind = "audience";
      // An audience whose event is "audience" is targeted by its audienceId. Any other is event,
      // relation and lookback joined by colons, so "a", "b" and 30 give "a:b:30".
      value = a.value("event", "") == "audience"
                  ? (a["audienceId"].is_string() ? a["audienceId"].get<std::string>()
                                                 : a["audienceId"].dump())
                  : a.value("event", "") + ":" + a.value("relation", "") + ":" +
                        std::to_string(a.value("lookback", 0));
      expression = {{"audience", a}};
    }
    // Product and audience targets always carry the default bid.
    r.update({{"targetKind", target_kind},
              {"targetValue", value},
              {"level", "adGroup"},
              {"isNegative", false},
              {"expression", expression},
              {"bid", bid}});
  } else {
    r["creative"] = d; // SB creative or SD video: the creative as chosen
  }
  return r;
}

// Requests that differ only in bid, state or defaultBid give the same identity.
Json identity(const Json &request) {
  Json out = request;
  for (const char *k : {"bid", "state", "defaultBid"})
    out.erase(k);
  return out;
}

} // namespace talvex::api::creation
