/*
 * Checks requests that create ad groups, keywords, targets and product ads, and turns each into a
 * Draft. draft_from picks a builder by kind. Each builder first resolves the parent through
 * parent_of, which looks up the campaign or ad group within the enterprise and rejects archived
 * parents, ad-type or account mismatches and accounts without usable access. It then checks its
 * own members and fills three objects: the local record's fields, the identity members, and the
 * Amazon data built from identity plus bid and state. Failures throw ApiError: 400 for malformed
 * members, 404 for a missing parent, 422 for broken rules.
 */
#include "api/entity_drafts.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

#include "core/utf8.hpp"
#include "domain/ads_records.hpp"
#include "http/router.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"

namespace talvex::api::entities {

using http::ApiError;
using store::entities::Parent;

namespace {

// Always throws a 422; the "field" member is added to the error's extra data only when a field
// name is given.
[[noreturn]] void refuse(const std::string &code, const std::string &message,
                         const std::string &field = "") {
  Json extra = Json::object();
  if (!field.empty())
    extra["field"] = field;
  throw ApiError(422, code, message, extra);
}

// The cast to unsigned char keeps bytes above 0x7F, such as UTF-8 sequences, from reaching tolower
// as negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

std::string trim(const std::string &s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return "";
  // "  ab \n" gives b = 2 and last non-blank = 3, so the length is 2 and the result is "ab"; a
  // text made only of blanks returns "".
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (two bytes) counts as
// one; it does not check that the text is valid UTF-8.
std::size_t code_points(const std::string &s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](unsigned char ch) { return (ch & 0xC0) != 0x80; }));
}

// Tab, newline and carriage return count as control characters too, so names and values can hold
// none of them after trimming.
bool has_control(const std::string &s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7F; });
}

// An id member that may travel as a string or a number.
std::optional<std::int64_t> id_member(const Json &body, const char *key) {
  // Absent or null gives nothing. An integer is taken as is and a string goes through
  // parse_local_id, so both 42 and "42" work; any other type, or a string that does not parse, is
  // a 400.
  if (!body.contains(key) || body[key].is_null())
    return std::nullopt;
  const Json &v = body[key];
  std::optional<std::int64_t> id;
  if (v.is_number_integer())
    id = v.get<std::int64_t>();
  else if (v.is_string())
    id = store::ads::parse_local_id(v.get<std::string>());
  if (!id)
    throw ApiError(400, "invalid_field", std::string(key) + " is not an id", {{"field", key}});
  return id;
}

// Absent or null reads as "", a non-string is a 400, and the text comes back trimmed, so "  " also
// reads as empty.
std::string text_member(const Json &body, const char *key) {
  if (!body.contains(key) || body[key].is_null())
    return "";
  if (!body[key].is_string())
    throw ApiError(400, "invalid_field", std::string(key) + " must be text", {{"field", key}});
  return trim(body[key].get<std::string>());
}

// Absent or null reads as false; only a real JSON boolean is accepted, so "true" as a string is a
// 400.
bool bool_member(const Json &body, const char *key) {
  if (!body.contains(key) || body[key].is_null())
    return false;
  if (!body[key].is_boolean())
    throw ApiError(400, "invalid_field", std::string(key) + " must be true or false",
                   {{"field", key}});
  return body[key].get<bool>();
}

// Matching ignores case, so "Paused" is stored as "paused"; an absent state takes the caller's
// fallback, and "archived" or any other word is refused.
std::string state_member(const Json &body, const std::string &fallback) {
  const std::string st = lower(text_member(body, "state"));
  if (st.empty())
    return fallback;
  if (st != "enabled" && st != "paused")
    refuse("invalid_state", "a new entity starts enabled or paused", "state");
  return st;
}

// Absent or null gives nothing; any other value must pass money_field, which throws 422 for
// strings such as "1.50".
std::optional<std::int64_t> opt_money(const Json &body, const char *key) {
  if (!body.contains(key) || body[key].is_null())
    return std::nullopt;
  return money_field(body[key], key);
}

// Matches exactly ten uppercase letters or digits, so callers upper-case the value first.
const std::regex kAsin("^[A-Z0-9]{10}$");
// One to 20 digits with no leading zero, so "0" and "0123" fail.
const std::regex kDigits("^[1-9][0-9]{0,19}$");
// Up to seven integer digits and up to two decimals: "12.5" passes, while ".5", "12." and "12.345"
// fail.
const std::regex kDecimal("^[0-9]{1,7}(\\.[0-9]{1,2})?$");

// Returns the canonical ad type name, or "" when no campaignType was sent, so parent_of compares
// types only when the request names one.
std::string campaign_type_of(const Json &body) {
  const std::string t = text_member(body, "campaignType");
  if (t.empty())
    return "";
  auto parsed = domain::parse_ad_type(t);
  if (!parsed)
    throw ApiError(400, "invalid_field", "unknown campaignType", {{"field", "campaignType"}});
  return domain::ad_type_name(*parsed);
}

// The parent named by the request, checked against the request and the enterprise.
Parent parent_of(store::Connection &c, std::int64_t enterprise_id, const Json &body,
                 bool campaign_level) {
  // A campaign-level request names its parent by campaignId and every other request by adGroupId;
  // the lookup is limited to the caller's enterprise.
  const char *key = campaign_level ? "campaignId" : "adGroupId";
  const auto id = id_member(body, key);
  if (!id)
    throw ApiError(400, "invalid_field", std::string(key) + " is required", {{"field", key}});
  std::optional<Parent> p = campaign_level
                                ? store::entities::find_campaign_parent(c, enterprise_id, *id)
                                : store::entities::find_ad_group_parent(c, enterprise_id, *id);
  if (!p)
    throw ApiError(404, "parent_not_found",
                   campaign_level ? "campaign not found" : "ad group not found", {{"field", key}});
  // Status is compared in lower case, so "ARCHIVED" and "Deleted" are refused as well.
  const std::string status = lower(p->campaign_status);
  if (status == "archived" || status == "deleted")
    refuse("parent_archived", "the campaign is archived", key);
  // The ad group state is checked only when the parent has an ad group, which is the case for
  // ad-group-level parents.
  if (p->ad_group_id && lower(p->ad_group_state) == "archived")
    refuse("parent_archived", "the ad group is archived", key);
  const std::string type = campaign_type_of(body);
  if (!type.empty() && type != p->campaign_type)
    refuse("parent_type_mismatch", "the parent is a campaign of another ad type", key);
  // accountId is optional and compared only when present, but a present value that is not an id is
  // still a 400.
  if (const auto account = id_member(body, "accountId"); account && *account != p->account_id)
    refuse("parent_account_mismatch", "the parent belongs to another ad account", key);
  // Access is checked after every request-consistency check, so a type or account mismatch is
  // reported before an unauthorized account.
  const auto access = store::ads::account_access(c, enterprise_id, p->account_id);
  if (!access || !access->usable)
    refuse("account_unauthorized", "the ad account needs authorizing before changes");
  return *p;
}

// Uses the platform ids, not local ones. adGroupId is null for a campaign-level parent, so
// identities at both levels have the same members.
Json parent_ids(const Parent &p) {
  return {{"campaignId", p.campaign_platform_id},
          {"adGroupId", p.ad_group_id ? Json(p.ad_group_platform_id) : Json(nullptr)}};
}

// The parent is always a campaign. The new group always starts enabled, and defaultBid is null
// when absent. Sponsored Brands campaigns refuse any default bid.
Draft ad_group(store::Connection &c, std::int64_t enterprise, const Json &body) {
  Draft d;
  d.parent = parent_of(c, enterprise, body, true);
  const std::string name = text_member(body, "name");
  if (name.empty() || code_points(name) > 256 || has_control(name))
    refuse("invalid_name", "an ad group name has 1 to 256 characters", "name");
  const bool brands = d.parent.campaign_type == "sponsoredBrands";
  std::optional<std::int64_t> bid = opt_money(body, "defaultBid");
  if (brands && bid)
    refuse("invalid_field", "Sponsored Brands ad groups have no default bid", "defaultBid");
  d.fields = {{"name", name}, {"state", "enabled"}};
  d.fields["defaultBid"] = bid ? Json(*bid) : Json(nullptr);
  // Identity is the campaign's platform id plus the name; the Amazon data adds state and the
  // default bid in hundredths.
  d.identity = {{"campaignId", d.parent.campaign_platform_id}, {"name", name}};
  d.amazon = d.identity;
  d.amazon["state"] = "enabled";
  d.amazon["defaultBid"] = d.fields["defaultBid"];
  return d;
}

Draft keyword(store::Connection &c, std::int64_t enterprise, const Json &body) {
  // isNegative and level are read before the parent lookup, so a positive campaign-level keyword
  // is refused without touching the store. Any level other than exactly "campaign" means ad group
  // level.
  const bool negative = bool_member(body, "isNegative");
  const bool campaign_level = text_member(body, "level") == "campaign";
  if (campaign_level && !negative)
    refuse("invalid_field", "only negative keywords live at campaign level", "level");
  Draft d;
  d.parent = parent_of(c, enterprise, body, campaign_level);
  if (d.parent.campaign_type == "sponsoredDisplay")
    refuse("unsupported", "Sponsored Display campaigns have no keywords");
  // value() yields null when keywordText is absent, and keyword_text refuses null with 422.
  const std::string text = keyword_text(body.value("keywordText", Json(nullptr)));
  const auto match = normalize_match_type(text_member(body, "matchType"));
  // The match type must fit the keyword's polarity: "negativeExact" normalizes to exact_negative,
  // which only a negative keyword may use, and "broad" is only for positive ones.
  const bool match_ok = match && (negative ? (*match == "exact_negative" ||
                                              *match == "phrase_negative")
                                           : (*match == "exact" || *match == "phrase" ||
                                              *match == "broad"));
  if (!match_ok)
    refuse("invalid_match_type",
           negative ? "a negative keyword matches exact_negative or phrase_negative"
                    : "a keyword matches exact, phrase or broad",
           "matchType");
  std::optional<std::int64_t> bid = opt_money(body, "bid");
  if (negative && bid)
    refuse("invalid_field", "negative keywords have no bid", "bid");
  // When no state is sent, positive keywords start paused and negative ones start enabled.
  const std::string state = state_member(body, negative ? "enabled" : "paused");
  d.fields = {{"keywordText", text},        {"matchType", *match},
              {"state", state},             {"level", campaign_level ? "campaign" : "adGroup"},
              {"isNegative", negative}};
  d.fields["bid"] = bid ? Json(*bid) : Json(nullptr);
  d.identity = parent_ids(d.parent);
  // Identity holds parent ids, text, match type, level and polarity but not bid or state, so the
  // same keyword under another parent is a distinct entity.
  d.identity.update({{"keywordText", text},
                     {"matchType", *match},
                     {"level", d.fields["level"]},
                     {"isNegative", negative}});
  d.amazon = d.identity;
  d.amazon["bid"] = d.fields["bid"];
  d.amazon["state"] = state;
  return d;
}

// Which target kinds a list may create.
bool kind_allowed(const std::string &type, bool negative, bool campaign_level,
                  const std::string &kind) {
  // An empty or unknown kind matches nothing and is refused. Campaign-level lists reach here only
  // as negative ones. The last branch covers every type other than Sponsored Products and
  // Sponsored Brands.
  auto in = [&](std::initializer_list<const char *> kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const char *k) { return kind == k; });
  };
  if (campaign_level)
    return in({"asin", "brand"});
  if (negative)
    return type == "sponsoredProducts" ? in({"asin", "category", "brand"}) : in({"asin", "brand"});
  if (type == "sponsoredProducts")
    return in({"asin", "category", "brand"});
  if (type == "sponsoredBrands")
    return in({"asin", "category", "brand", "audience"});
  return in({"asin", "category", "contentCategorySameAs", "audience"});
}

Draft target(store::Connection &c, std::int64_t enterprise, const Json &body) {
  const bool negative = bool_member(body, "isNegative");
  const bool campaign_level = text_member(body, "level") == "campaign";
  if (campaign_level && !negative)
    refuse("invalid_field", "only negative targets live at campaign level", "level");
  Draft d;
  d.parent = parent_of(c, enterprise, body, campaign_level);
  const std::string &type = d.parent.campaign_type;
  std::string kind = text_member(body, "targetKind");
  std::string value = text_member(body, "targetValue");
  Json expression = nullptr;
  const bool display = type == "sponsoredDisplay";
  // A category object takes precedence over an audience object when both are sent; either one is
  // only for positive targets in Sponsored Display campaigns.
  if (body.contains("category") && !body["category"].is_null()) {
    if (!display || negative)
      refuse("unsupported", "refined categories are Sponsored Display targets", "category");
    if (auto why = category_problem(Json::array({body["category"]})))
      refuse("invalid_category", *why, "category");
    kind = "category";
    // A string categoryId is kept as it is, and a number is stored as its JSON text, so 123
    // becomes "123".
    value = body["category"]["categoryId"].is_string()
                ? body["category"]["categoryId"].get<std::string>()
                : body["category"]["categoryId"].dump();
    expression = {{"category", body["category"]}};
  } else if (body.contains("audience") && !body["audience"].is_null()) {
    // A single audience object is wrapped into a one-element list, so the object form and the
    // one-element array form check alike.
    Json list = body["audience"].is_array() ? body["audience"] : Json::array({body["audience"]});
    if (!display || negative)
      refuse("unsupported", "audiences are Sponsored Display targets", "audience");
    if (list.size() != 1)
      refuse("invalid_audience", "an audience target names exactly one audience", "audience");
    if (auto why = audience_problem(list))
      refuse("invalid_audience", *why, "audience");
    const Json &a = list[0];
    kind = "audience";
    // An "audience" event uses its audienceId. Other events join event, relation and lookback, so
    // {"event":"views","relation":"exactProduct","lookback":30} gives "views:exactProduct:30".
    value = a.value("event", "") == "audience"
                ? (a["audienceId"].is_string() ? a["audienceId"].get<std::string>()
                                               : a["audienceId"].dump())
                : a.value("event", "") + ":" + a.value("relation", "") + ":" +
                      std::to_string(a.value("lookback", 0));
    expression = {{"audience", a}};
  } else {
    // Plain targets: ASINs are upper-cased before matching, so "b00abc1234" is stored as
    // "B00ABC1234". category, brand and audience ids must be 1–20 digits, and any other allowed
    // kind takes 1–256 characters without control characters.
    if (!kind_allowed(type, negative, campaign_level, kind))
      refuse("invalid_target_kind", "this list cannot create " + (kind.empty() ? "that" : kind) +
                                        " targets",
             "targetKind");
    if (kind == "asin") {
      std::transform(value.begin(), value.end(), value.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
      if (!std::regex_match(value, kAsin))
        refuse("invalid_target_value", "an ASIN has 10 letters or digits", "targetValue");
    } else if (kind == "category" || kind == "brand" || kind == "audience") {
      if (!std::regex_match(value, kDigits))
        refuse("invalid_target_value", "a " + kind + " id has 1 to 20 digits", "targetValue");
    } else if (value.empty() || code_points(value) > 256 || has_control(value)) {
      refuse("invalid_target_value", "the target value has 1 to 256 characters", "targetValue");
    }
  }
  std::optional<std::int64_t> bid = opt_money(body, "bid");
  if (negative && bid)
    refuse("invalid_field", "negative targets have no bid", "bid");
  // expression stays null for plain targets, and state defaults to enabled.
  d.fields = {{"targetKind", kind},
              {"targetValue", value},
              {"state", state_member(body, "enabled")},
              {"level", campaign_level ? "campaign" : "adGroup"},
              {"isNegative", negative},
              {"expression", expression}};
  d.fields["bid"] = bid ? Json(*bid) : Json(nullptr);
  d.identity = parent_ids(d.parent);
  d.identity.update({{"targetKind", kind},
                     {"targetValue", value},
                     {"level", d.fields["level"]},
                     {"isNegative", negative},
                     {"expression", expression}});
  d.amazon = d.identity;
  d.amazon["bid"] = d.fields["bid"];
  d.amazon["state"] = d.fields["state"];
  return d;
}

// The parent is always an ad group. Sponsored Brands campaigns are refused here.
Draft product_ad(store::Connection &c, std::int64_t enterprise, const Json &body) {
  Draft d;
  d.parent = parent_of(c, enterprise, body, false);
  if (d.parent.campaign_type == "sponsoredBrands")
    refuse("unsupported", "Sponsored Brands ads are made with their creative");
  std::string asin = text_member(body, "asin");
  const std::string sku = text_member(body, "sku");
  std::transform(asin.begin(), asin.end(), asin.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  // At least one of asin and sku is needed. A SKU must exist in the parent's account, and its
  // catalogue ASIN replaces or must equal any given ASIN.
  if (asin.empty() && sku.empty())
    refuse("invalid_field", "a product ad names an ASIN or a SKU", "asin");
  if (!sku.empty()) {
    auto product = store::entities::find_product_by_sku(c, d.parent.account_id, sku);
    if (!product)
      refuse("sku_not_in_account", "the SKU is not in this ad account's catalogue", "sku");
    if (!asin.empty() && asin != product->asin)
      refuse("invalid_field", "the SKU belongs to another ASIN", "asin");
    asin = product->asin;
  }
  // Checked after the SKU lookup, so a catalogue ASIN must fit the ten-character form as well.
  if (!std::regex_match(asin, kAsin))
    refuse("invalid_field", "an ASIN has 10 letters or digits", "asin");
  // State defaults to paused. sku stays "" in fields and identity when only an ASIN was sent.
  const std::string state = state_member(body, "paused");
  d.fields = {{"asin", asin}, {"sku", sku}, {"state", state}};
  d.identity = parent_ids(d.parent);
  d.identity.update({{"asin", asin}, {"sku", sku}});
  d.amazon = d.identity;
  d.amazon["state"] = state;
  return d;
}

// Strings are matched as sent, and numbers through their JSON text, so 19.99 checks as "19.99".
// Negative values fail because the pattern has no sign; booleans and objects return false.
bool decimal_text(const Json &v, std::string &out) {
  if (v.is_string())
    out = v.get<std::string>();
  else if (v.is_number())
    out = v.dump();
  else
    return false;
  return std::regex_match(out, kDecimal);
}

} // namespace

std::int64_t money_field(const Json &value, const char *field) {
  if (!value.is_number())
    throw ApiError(422, "invalid_bid", std::string(field) + " must be a number above 0",
                   {{"field", field}});
  const double v = value.get<double>();
  // 12.34 gives cents of about 1234.0000000001, within the tolerance, and rounds to 1234. 12.345
  // gives 1234.5, which is 0.5 from a whole number, far above 1e-6 × 1234.5, so it is refused. The
  // tolerance grows with the amount to absorb binary fraction error.
  const double cents = v * 100.0;
  // Exactly 1,000,000 is accepted and anything larger refused; strings are refused even when they
  // hold a number.
  if (!std::isfinite(v) || v <= 0 || v > 1000000 ||
      std::fabs(cents - std::round(cents)) > 1e-6 * std::max(1.0, std::fabs(cents)))
    throw ApiError(422, "invalid_bid",
                   std::string(field) + " must be above 0 with at most two decimals",
                   {{"field", field}});
  return static_cast<std::int64_t>(std::llround(cents));
}

std::optional<std::string> normalize_match_type(std::string text) {
  // Underscores are removed before case folding, so "Negative_Exact" becomes "negativeexact" and
  // then "exact_negative".
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
  text = lower(text);
  if (text == "exact" || text == "phrase" || text == "broad")
    return text;
  if (text == "exactnegative" || text == "negativeexact")
    return "exact_negative";
  if (text == "phrasenegative" || text == "negativephrase")
    return "phrase_negative";
  return std::nullopt;
}

std::string keyword_text(const Json &value) {
  if (!value.is_string())
    refuse("invalid_keyword_text", "keywordText is required", "keywordText");
  std::string folded;
  bool blank = false;
  // Runs of spaces and tabs collapse to one space, and the folded.empty() check keeps any space
  // off the front: "  red \t  shoes " becomes "red shoes". Newlines are not folded and fail the
  // control check.
  for (char ch : trim(value.get<std::string>())) {
    if (ch == ' ' || ch == '\t') {
      blank = true;
      continue;
    }
    if (blank && !folded.empty())
      folded += ' ';
    blank = false;
    folded += ch;
  }
  // With single spaces between words, words are spaces plus one: "a b c" has 3.
  const auto words = std::count(folded.begin(), folded.end(), ' ') + 1;
  if (folded.empty() || code_points(folded) > 80 || words > 10 || has_control(folded) ||
      !utf8::valid(folded))
    refuse("invalid_keyword_text", "a keyword has 1 to 80 characters in at most 10 words",
           "keywordText");
  return folded;
}

// The count is the list size plus extra_targets, so 95 categories with extra_targets of 6 give 101
// and are refused.
std::optional<std::string> category_problem(const Json &categories, int extra_targets) {
  if (!categories.is_array())
    return "categories must be a list";
  if (static_cast<int>(categories.size()) + extra_targets > 100)
    return "at most 100 categories and targets";
  for (const Json &cat : categories) {
    if (!cat.is_object())
      return "a category must be an object";
    // Accepts a digit string or an unsigned JSON number. Negative and fractional numbers turn into
    // "" and fail.
    auto id_ok = [](const Json &v) {
      const std::string s = v.is_string() ? v.get<std::string>() : v.is_number_unsigned() ? v.dump() : "";
      return std::regex_match(s, kDigits);
    };
    if (!cat.contains("categoryId") || !id_ok(cat["categoryId"]))
      return "categoryId has 1 to 20 digits and does not start with 0";
    // Refinements are read from a nested "refinements" object when present, and otherwise from the
    // category object itself.
    const Json refinements = cat.value("refinements", cat);
    if (refinements.contains("brandId") && !refinements["brandId"].is_null() &&
        !id_ok(refinements["brandId"]))
      return "brandId has 1 to 20 digits and does not start with 0";
    // Slots 0–1 are prices and 2–3 ratings. Prices must be above 0, and ratings at most 5 with no
    // lower limit, so ratingMin 0 passes.
    std::optional<double> bounds[4];
    const char *names[4] = {"priceMin", "priceMax", "ratingMin", "ratingMax"};
    for (int i = 0; i < 4; ++i) {
      if (!refinements.contains(names[i]) || refinements[names[i]].is_null())
        continue;
      std::string text;
      if (!decimal_text(refinements[names[i]], text))
        return std::string(names[i]) + " has 1 to 7 digits and at most two decimals";
      bounds[i] = std::stod(text);
      if (i < 2 && *bounds[i] <= 0)
        return "prices are above 0";
      if (i >= 2 && *bounds[i] > 5)
        return "ratings are at most 5";
    }
    // Bounds must be strictly ordered, so priceMin 10 with priceMax 10 is refused; a lone bound is
    // never compared.
    if (bounds[0] && bounds[1] && !(*bounds[0] < *bounds[1]))
      return "priceMin is below priceMax";
    if (bounds[2] && bounds[3] && !(*bounds[2] < *bounds[3]))
      return "ratingMin is below ratingMax";
  }
  return std::nullopt;
}

std::optional<std::string> audience_problem(const Json &audiences) {
  if (!audiences.is_array() || audiences.empty() || audiences.size() > 100)
    return "1 to 100 audiences";
  // The static regex is compiled once on first call.
  static const std::regex audience_id("^[0-9]{1,64}$");
  for (const Json &a : audiences) {
    if (!a.is_object())
      return "an audience must be an object";
    const std::string event = a.value("event", "");
    // Entries with event "audience" need only an audienceId of 1–64 digits, as a string or
    // unsigned number; relation and lookback are not checked for them.
    if (event == "audience") {
      const Json &id = a.value("audienceId", Json(nullptr));
      const std::string s = id.is_string() ? id.get<std::string>() : id.is_number_unsigned() ? id.dump() : "";
      if (!std::regex_match(s, audience_id))
        return "audienceId has 1 to 64 digits";
      continue;
    }
    if (event != "views" && event != "purchases")
      return "event is audience, views or purchases";
    const Json &lb = a.value("lookback", Json(nullptr));
    // A missing or non-integer lookback becomes -1, which no allowed list holds, so it is refused.
    const int lookback = lb.is_number_integer() ? lb.get<int>() : -1;
    const bool views = event == "views";
    const std::vector<int> allowed = views ? std::vector<int>{7, 14, 30, 60, 90}
                                           : std::vector<int>{7, 14, 30, 60, 90, 180, 365};
    if (std::find(allowed.begin(), allowed.end(), lookback) == allowed.end())
      return views ? "views look back 7, 14, 30, 60 or 90 days"
                   : "purchases look back 7, 14, 30, 60, 90, 180 or 365 days";
    const std::string relation = a.value("relation", "");
    // A category relation checks its category as a one-item list with no extra targets. Otherwise
    // views allow exactProduct or similarProduct and purchases allow exactProduct or
    // relatedProduct.
    if (relation == "category") {
      if (!a.contains("category"))
        return "a category relation needs a category";
      if (auto why = category_problem(Json::array({a["category"]})))
        return why;
    } else if (relation != "exactProduct" &&
               relation != (views ? "similarProduct" : "relatedProduct")) {
      return views ? "views relate exactProduct, similarProduct or category"
                   : "purchases relate exactProduct, relatedProduct or category";
    }
  }
  return std::nullopt;
}

Draft draft_from(store::Connection &c, Kind kind, std::int64_t enterprise_id,
                 const Json &request) {
  // ProductAd leaves the switch and falls through to product_ad, as does any kind not listed.
  switch (kind) {
  case Kind::AdGroup:
    return ad_group(c, enterprise_id, request);
  case Kind::Keyword:
    return keyword(c, enterprise_id, request);
  case Kind::Target:
    return target(c, enterprise_id, request);
  case Kind::ProductAd:
    break;
  }
  return product_ad(c, enterprise_id, request);
}

} // namespace talvex::api::entities
