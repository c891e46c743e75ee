#pragma once
// SB creatives on Amazon's side: ads, creative versions and moderation records as platform
// entities ("sbAd", "sbCreative", "sbModeration"), the four creative types, and the review that
// settles a new version on the simulated clock.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "domain/platform_entity.hpp"

namespace talvex::domain::sb {

inline constexpr const char *kAd = "sbAd";
inline constexpr const char *kCreative = "sbCreative";
inline constexpr const char *kModeration = "sbModeration";
inline constexpr const char *kModerationJob = "creatives.sb_moderation";
inline constexpr std::int64_t kReviewDelayMs = 60 * 1000; // simulated

// BRAND_VIDEO, PRODUCT_COLLECTION, STORE_SPOTLIGHT, VIDEO from any spelling ("brandVideo",
// "brand_video", "Brand Video"); nothing for another text.
std::optional<std::string> type_of(const std::string &text);

// Amazon's review of a version: approved, or rejected with a reason.
struct Verdict {
  bool approved;
  std::string reason;
};
Verdict review(const Json &creative_data);

// A moderation record of a version (its data); `at_text` is `at` as an ISO instant.
Json moderation_record(const domain::PlatformEntity &version, const std::string &status,
                       const std::string &reason, std::int64_t at, const std::string &at_text);

// The version as the list answers it.
Json version_json(const domain::PlatformEntity &version);

} // namespace talvex::domain::sb
