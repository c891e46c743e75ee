/*
 * Helpers for Sponsored Brands creatives held as platform entities. They normalize a creative type
 * name, run a headline check that approves or rejects a version, and build the JSON of a
 * moderation record and of a listed version.
 */
#include "domain/sb_creatives.hpp"

#include <algorithm>
#include <cctype>


namespace talvex::domain::sb {

std::optional<std::string> type_of(const std::string &text) {
  // Keeps only letters and digits, lower-cased, so "Brand_Video" and "brand video" both become
  // "brandvideo".
  std::string k;
  for (char ch : text)
    if (std::isalnum(static_cast<unsigned char>(ch)))
      k += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (k == "brandvideo")
    return "BRAND_VIDEO";
  if (k == "productcollection")
    return "PRODUCT_COLLECTION";
  if (k == "storespotlight")
    return "STORE_SPOTLIGHT";
  if (k == "video")
    return "VIDEO";
  return std::nullopt;
}

Verdict review(const Json &data) {
  // A missing headline reads as empty and passes. Lower-casing makes matching case-blind, and
  // matching is by substring, so "bestseller" also hits "best".
  std::string headline = data.value("headlineText", "");
  std::transform(headline.begin(), headline.end(), headline.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // The first claim found in this list order is the one named in the reason.
  for (const char *claim : {"best", "#1", "guarantee", "cheapest", "number one"})
    if (headline.find(claim) != std::string::npos)
      return {false, "Headline makes a claim that needs substantiation (\"" + std::string(claim) +
                         "\")"};
  return {true, ""};
}

Json moderation_record(const domain::PlatformEntity &v, const std::string &status,
                       const std::string &reason, std::int64_t at, const std::string &at_text) {
  Json m = {{"adId", v.data.value("adId", "")},
            {"creativeId", v.data.value("creativeId", "")},
            {"version", v.data.value("creativeVersion", 0)},
            {"creativeVersionId", v.platform_id},
            {"moderationStatus", status},
            {"creationTime", at_text},
            {"at", at}};
  // rejectionReason appears only when a reason is given.
  if (!reason.empty())
    m["rejectionReason"] = reason;
  return m;
}

Json version_json(const domain::PlatformEntity &v) {
  Json out = v.data;
  // Drops "at" from the copy of the data and sets "id" to the platform id.
  out.erase("at");
  out["id"] = v.platform_id;
  return out;
}

} // namespace talvex::domain::sb
