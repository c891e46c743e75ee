/*
 * Converts between the AdType enum and its two text forms, the long API name and the short key.
 */
#include "domain/ads_records.hpp"

namespace talvex::domain {

const char *ad_type_name(AdType t) {
  switch (t) {
  case AdType::SP:
    return "sponsoredProducts";
  case AdType::SB:
    return "sponsoredBrands";
  case AdType::SD:
    return "sponsoredDisplay";
  }
  // Reached only for a value outside the three enumerators, signalled by the empty string.
  return "";
}

const char *ad_type_key(AdType t) {
  switch (t) {
  case AdType::SP:
    return "sp";
  case AdType::SB:
    return "sb";
  case AdType::SD:
    return "sd";
  }
  return "";
}

std::optional<AdType> parse_ad_type(const std::string &s) {
  // Matching is exact, so "sp" and "SP" parse but "Sp" does not.
  if (s == "sponsoredProducts" || s == "sp" || s == "SP")
    return AdType::SP;
  if (s == "sponsoredBrands" || s == "sb" || s == "SB")
    return AdType::SB;
  if (s == "sponsoredDisplay" || s == "sd" || s == "SD")
    return AdType::SD;
  return std::nullopt;
}

} // namespace talvex::domain
