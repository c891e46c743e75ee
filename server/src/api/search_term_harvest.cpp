// POST /ads/keywords/search-term-harvest: one search term into a keyword or a negative keyword of
// a destination campaign or ad group. The creation goes through guarded creation under the
// term's `requestKey`, so a lost answer followed by a retry never creates the keyword twice:
//
//   key seen before             → the first outcome (an unknown one settled from Amazon's state)
//   same keyword exists         → {harvested: false}, nothing sent
//   a creation of it is open    → 409 {status: "unknown"} under any key, until that one is checked
//   otherwise                   → created: {harvested: true, keyword}
#include <algorithm>
#include <cctype>
#include <cmath>

#include "api/entity_drafts.hpp"
#include "api/guarded_creation.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/ads_store.hpp"
#include "store/creation_ledger.hpp"
#include "store/search_term_harvest.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
namespace hv = store::harvest;

constexpr std::size_t kMaxTermChars = 80;

[[noreturn]] void refuse(const std::string &code, const std::string &message,
                         const std::string &field) {
  throw ApiError(422, code, message, {{"field", field}});
}

// Counts UTF-8 code points by skipping continuation bytes (those of the form 10xxxxxx). For
// example, "café" is five bytes but four code points.
std::size_t code_points(const std::string &s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](unsigned char ch) { return (ch & 0xC0) != 0x80; }));
}

// Keywords compare without case and with runs of blanks folded.
std::string normalised(const std::string &text) {
  std::string out;
  bool blank = false;
  for (unsigned char ch : text) {
    if (std::isspace(ch)) {
      // Setting blank only once something has been written drops leading blanks. A space is
      // written only before the next non-blank, so trailing blanks vanish too: "  Red \t Shoes "
      // becomes "red shoes".
      blank = !out.empty();
      continue;
    }
    if (blank)
      out += ' ';
    blank = false;
    out += static_cast<char>(std::tolower(ch));
  }
  return out;
}

// Returns the term with spaces, tabs, CR and LF trimmed from both ends. A missing, non-string or
// all-blank value is a 422 on searchTerm, and so is one longer than kMaxTermChars code points
// after trimming.
std::string search_term(const Json &body) {
  const auto it = body.find("searchTerm");
  if (it == body.end() || !it->is_string())
    refuse("invalid_search_term", "searchTerm is required", "searchTerm");
  const std::string &raw = it->get_ref<const std::string &>();
  const auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    refuse("invalid_search_term", "searchTerm is blank", "searchTerm");
  const auto last = raw.find_last_not_of(" \t\r\n");
  std::string trimmed = raw.substr(first, last - first + 1);
  if (code_points(trimmed) > kMaxTermChars)
    refuse("invalid_search_term", "a search term has at most 80 characters", "searchTerm");
  return trimmed;
}

// Accepts a string that parse_local_id can read or a JSON integer. An absent field, any other type
// or an unreadable string is a 400 rather than the 422 of the other checks.
std::int64_t id_field(const Json &body, const char *field) {
  const auto it = body.find(field);
  std::optional<std::int64_t> id;
  if (it != body.end() && it->is_string())
    id = store::ads::parse_local_id(it->get<std::string>());
  else if (it != body.end() && it->is_number_integer())
    id = it->get<std::int64_t>();
  if (!id)
    throw ApiError(400, "invalid_field", std::string(field) + " must be an id", {{"field", field}});
  return *id;
}

// A checked harvest. It holds the key that guards creation, the trimmed term, the slot used to
// look for existing and open keywords, and the body handed to keyword creation.
struct Harvest {
  std::string key;
  std::string term;
  bool negative = false;
  hv::Slot slot;
  Json keyword; // the POST /ads/keywords body
};

// Every refusal happens here, before anything is looked up in the ledger or sent.
Harvest checked(store::Connection &db, std::int64_t enterprise, const Json &body) {
  Harvest h;
  // Checks run in a fixed order, so the first failing field is the one reported: key, term, match
  // type, destination, ad group, then bid.
  h.key = http::write_safety::require_request_key(body);
  h.term = search_term(body);
  h.negative = http::field::boolean(body, "asNegative");
  const std::string match = body.value("matchType", "");
  const auto stored = entities::normalize_match_type(match);
  // The raw match type must fit the kind: a negative takes only negativeExact or negativePhrase,
  // and a keyword only exact, phrase or broad. The normalised form in stored is what goes into the
  // keyword body and the slot.
  const bool match_ok = h.negative ? (match == "negativeExact" || match == "negativePhrase")
                                   : (match == "exact" || match == "phrase" || match == "broad");
  if (!match_ok || !stored)
    refuse("invalid_match_type",
           h.negative ? "a negative is negativeExact or negativePhrase"
                      : "a keyword is exact, phrase or broad",
           "matchType");

  const std::int64_t campaign_id = id_field(body, "campaignId");
  const auto dest = hv::destination(db, enterprise, campaign_id);
  if (!dest)
    throw ApiError(404, "not_found", "destination campaign not found", {{"field", "campaignId"}});
  std::string status = dest->status;
  // Lowercased first, so "Archived" and "ARCHIVED" are refused as well.
  std::transform(status.begin(), status.end(), status.begin(), ::tolower);
  if (status == "archived" || status == "deleted")
    refuse("destination_archived", "the destination campaign is archived", "campaignId");
  if (dest->campaign_type == "sponsoredDisplay")
    refuse("unsupported", "Sponsored Display campaigns have no keywords", "campaignId");
  // Negatives pass this check, so an auto-targeting campaign can still take a negative at campaign
  // or ad group level.
  if (!h.negative && dest->targeting_type == "auto")
    refuse("auto_targeting", "an auto-targeting campaign takes negatives only", "campaignId");

  std::optional<std::int64_t> ad_group;
  // An explicit null counts as absent. A given ad group must map to campaign_id. An absent one is
  // allowed only for a negative, which then becomes a campaign-level negative.
  if (body.contains("adGroupId") && !body["adGroupId"].is_null()) {
    ad_group = id_field(body, "adGroupId");
    if (hv::campaign_of_ad_group(db, enterprise, *ad_group) != campaign_id)
      refuse("ad_group_mismatch", "the ad group is not in the destination campaign", "adGroupId");
  } else if (!h.negative) {
    refuse("invalid_field", "a keyword needs a destination ad group", "adGroupId");
  }

  // The level follows from whether an ad group was given. campaignType defaults to the
  // destination's own type.
  h.keyword = {{"campaignId", std::to_string(campaign_id)},
               {"keywordText", h.term},
               {"matchType", *stored},
               {"isNegative", h.negative},
               {"level", ad_group ? "adGroup" : "campaign"},
               {"state", "enabled"},
               {"campaignType", dest->campaign_type},
               {"requestKey", h.key}};
  if (ad_group)
    h.keyword["adGroupId"] = std::to_string(*ad_group);
  if (body.contains("campaignType") && !body["campaignType"].is_null())
    h.keyword["campaignType"] = body["campaignType"]; // a mismatch is refused by the creation
  if (!h.negative) {
    // money_field reads the bid as cents. For JPY the cents must be a multiple of 100, so 1.50
    // (150) is refused and 2 (200) passes. The bid itself is forwarded as the body gave it.
    const Json bid = body.value("bid", Json(nullptr));
    const std::int64_t cents = entities::money_field(bid, "bid");
    if (dest->currency == "JPY" && cents % 100 != 0)
      refuse("invalid_bid", "a bid in JPY is whole yen", "bid");
    h.keyword["bid"] = bid;
  }
  h.slot = {campaign_id, ad_group, *stored, h.negative};
  return h;
}

// Matches an open creation request against this harvest. Negativity, normalised match type, level,
// ad group and normalised text must all agree. A numeric adGroupId 42 is compared as "42". A
// request whose keywordText is not a string never matches.
bool same_keyword(const Json &request, const Harvest &h) {
  const auto match = entities::normalize_match_type(request.value("matchType", ""));
  const bool campaign_level = request.value("level", "") == "campaign";
  const Json group = request.value("adGroupId", Json(nullptr));
  const std::string group_id = group.is_string() ? group.get<std::string>()
                               : group.is_number() ? group.dump()
                                                   : "";
  const std::string wanted = h.slot.ad_group_id ? std::to_string(*h.slot.ad_group_id) : "";
  return request.value("isNegative", false) == h.negative && match == h.slot.match_type &&
         campaign_level == !h.slot.ad_group_id && (campaign_level || group_id == wanted) &&
         request.value("keywordText", Json("")).is_string() &&
         normalised(request.value("keywordText", "")) == normalised(h.term);
}

http::Reply harvest(http::Ctx &c) {
  const Json &body = c.body();
  const auto &who = c.auth();
  enum class Next { Create, Exists, Blocked };
  Harvest h;
  // A single read decides what to do; the creation itself runs after the read returns.
  const Next next = c.services.db.read([&](store::Connection &db) {
    h = checked(db, who.org_id, body);
    // A known key skips the existing and open checks. A retry therefore gets its first outcome
    // from guarded creation, even once the keyword exists.
    if (store::ledger::find(db, who.org_id, who.user_id, h.key))
      return Next::Create; // a repeat: guarded creation answers the first outcome
    const std::string wanted = normalised(h.term);
    for (const std::string &text : hv::keyword_texts(db, h.slot))
      if (normalised(text) == wanted)
        return Next::Exists;
    // Only open requests on the destination campaign are scanned. One matching request blocks
    // every key until its outcome is checked.
    for (const Json &request : hv::open_keyword_requests(db, who.org_id, h.slot.campaign_id))
      if (same_keyword(request, h))
        return Next::Blocked;
    return Next::Create;
  });
  if (next == Next::Exists)
    return Json{{"harvested", false}};
  if (next == Next::Blocked)
    return http::Reply(409, Json{{"status", "unknown"},
                                 {"code", "outcome_unknown"},
                                 {"message", "an earlier harvest of this term into this "
                                             "destination has no known outcome yet; check it "
                                             "before harvesting again"}});
  // A reply other than 201, or a 201 without a body, is returned unchanged.
  http::Reply created = guarded_keyword_creation(c, h.keyword);
  if (created.status == 201 && created.body)
    return Json{{"harvested", true}, {"keyword", *created.body}};
  return created;
}

void routes(http::Router &r, http::Services &) {
  // Only callers holding the ads:campaign:manage scope reach harvest.
  r.post("/ads/keywords/search-term-harvest", {.scopes_any = {"ads:campaign:manage"}}, harvest);
}

} // namespace

TALVEX_FAMILY(search_term_harvest, .routes = routes);

} // namespace talvex::api
