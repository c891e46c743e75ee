// Amazon's SB ads (one per Sponsored Brands campaign) and, for each account's first SB ad,
// creative versions of all four types in every moderation state with their review records.
#include "domain/data_slice.hpp"
#include "domain/sb_creatives.hpp"
#include <set>

#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// One hour in the millisecond stamps used by s.now and every time derived below.
constexpr std::int64_t kHour = 3600000;

// One moderation state a creative version passes through. Only the rejected step has a non-null
// reason, and that reason switches the headline, adds rejectionReason to the data and goes into
// the second review record.
struct Step {
  const char *status, *moderation, *reason;
};
// Oldest first: published, rejected, approved, pending.
constexpr Step kSteps[] = {
    {"PUBLISHED", "approved", nullptr},
    {"REJECTED_BY_MODERATION", "rejected", "Headline makes a claim that needs substantiation"},
    {"APPROVED_BY_MODERATION", "approved", nullptr},
    {"PENDING_MODERATION", "pending", nullptr},
};
// Each type gets one creative with one version per entry of kSteps, so an account's first SB ad
// yields 4 × 4 = 16 versions.
constexpr const char *kTypes[] = {"BRAND_VIDEO", "PRODUCT_COLLECTION", "STORE_SPOTLIGHT", "VIDEO"};

void seed_sb_creatives(SeedContext &s) {
  const domain::World &w = s.world;
  // Holds the accounts that already have creatives. insert().second is false for an account seen
  // before, so only the first SB campaign of each account, in w.campaigns order, gets versions,
  // while every SB campaign still gets its ad.
  std::set<std::int64_t> versioned;
  for (const domain::Campaign &c : w.campaigns) {
    if (c.type != domain::AdType::SB)
      continue;
    // Every id below comes from this one. Campaign "123" gives ad "SBAD123", creative
    // "CRSBAD123-VIDEO" and version "CRSBAD123-VIDEO-v2".
    const std::string ad_id = "SBAD" + c.platform_id;
    s.platform(domain::sb::kAd, ad_id, c.account_id,
               Json{{"name", c.name + " - ad"}, {"campaignId", c.platform_id}}, s.now - 30 * 24 * kHour);
    if (!versioned.insert(c.account_id).second)
      continue;

    // The brand falls back to "Brand" when the account has no brand row. The asset ids stay empty
    // when no asset matches.
    std::string brand = "Brand", logo, video, image;
    for (const auto &b : w.brands)
      if (b.account_id == c.account_id) {
        brand = b.brand_name;
        break;
      }
    for (const auto &a : w.assets) {
      if (a.account_id != c.account_id)
        continue;
      // The logo test comes first, so a logo asset never fills the video or image slot. Each slot
      // keeps the first asset that matches it.
      if (a.asset_sub_type == "LOGO" && logo.empty())
        logo = a.asset_id;
      else if (a.asset_type == "VIDEO" && video.empty())
        video = a.asset_id;
      else if (a.asset_type == "IMAGE" && image.empty())
        image = a.asset_id;
    }
    // Takes at most the first three of the account's products, in w.products order.
    std::vector<std::string> asins;
    for (const auto &p : w.products)
      if (p.account_id == c.account_id && asins.size() < 3)
        asins.push_back(p.asin);

    for (const char *type : kTypes) {
      const std::string t = type;
      const std::string creative = "CR" + ad_id + "-" + t;
      int n = 0;
      for (const Step &step : kSteps) {
        ++n;
        // Later steps land later in time. n=1 gives now − 97 h, n=2 gives now − 74 h, n=3 gives
        // now − 51 h and n=4 gives now − 28 h, which matches the oldest-first order of kSteps.
        // Each lastUpdateTime is one hour after its creation.
        const std::int64_t at = s.now - (5 - n) * 24 * kHour - n * kHour;
        Json props = Json::object();
        Json data = {{"adId", ad_id},
                     {"creativeId", creative},
                     {"creativeVersion", n},
                     {"creativeType", t},
                     {"name", c.name + " - ad"},
                     {"creativeStatus", step.status},
                     {"moderationStatus", step.moderation},
                     {"creationDate", iso8601(at)},
                     {"lastUpdateTime", iso8601(at + kHour)},
                     {"at", at}};
        // VIDEO creatives carry no brand or headline. The rejected step gets the claim headline
        // its reason refers to, and the other steps get "Shop … favourites, version n".
        if (t != "VIDEO") {
          const std::string headline = step.reason ? "The best " + brand + " deals, guaranteed"
                                                   : "Shop " + brand + " favourites, version " +
                                                         std::to_string(n);
          props["brandName"] = brand;
          props["brandLogoAssetId"] = logo;
          props["headline"] = headline;
          data["headlineText"] = headline;
          data["brandName"] = brand;
        }
        if (t == "BRAND_VIDEO" || t == "VIDEO")
          props["videoAssetIds"] = Json::array({video});
        if (t == "BRAND_VIDEO" || t == "PRODUCT_COLLECTION")
          props["asins"] = asins;
        if (t == "PRODUCT_COLLECTION" && !image.empty())
          props["customImageAssetId"] = image;
        if (t == "STORE_SPOTLIGHT") {
          Json pages = Json::array();
          for (int i = 1; i <= 3; ++i)
            pages.push_back({{"pageTitle", brand + " page " + std::to_string(i)},
                             {"storePageUrl", "https://www.amazon.com/stores/page/" + ad_id + "-" +
                                                  std::to_string(i)}});
          props["subpages"] = pages;
        }
        if (step.reason)
          data["rejectionReason"] = step.reason;
        data["creativeProperties"] = props;
        const std::string version_id = creative + "-v" + std::to_string(n);
        s.platform(domain::sb::kCreative, version_id, c.account_id, data, at + kHour);

        // moderation_record is given only the version id and its data.
        domain::PlatformEntity v;
        v.platform_id = version_id;
        v.data = data;
        // Every version gets a pending review record at its creation time. Approved and rejected
        // versions get a second record an hour later with the final state and any reason.
        s.platform(domain::sb::kModeration, "MOD" + version_id + "-1", c.account_id,
                   domain::sb::moderation_record(v, "PENDING_MODERATION", "", at, iso8601(at)), at);
        if (std::string(step.moderation) != "pending")
          s.platform(domain::sb::kModeration, "MOD" + version_id + "-2", c.account_id,
                     domain::sb::moderation_record(v, step.moderation, step.reason ? step.reason : "",
                                                at + kHour, iso8601(at + kHour)),
                     at + kHour);
      }
    }
  }
}

} // namespace

// Seeds only platform entities and declares no tables. It runs after the campaigns, brands and
// catalogue slices.
TALVEX_DATA_SLICE(sb_creatives, .after = {"campaigns", "brands", "catalogue"},
                  .seed = seed_sb_creatives);

} // namespace talvex::store::ads
