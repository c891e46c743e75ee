// Creatives: each account's uploaded images and videos in every approval state, linked to its
// first Sponsored Brands or Display campaign where the kind belongs to one.
#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// Adds a fixed set of creatives to each account; its slice runs after campaigns so that creatives
// can point at them.
class CreativesStep {
public:
  explicit CreativesStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  void run() {
    for (const Account &a : w_.accounts)
      add_creatives(a, b_.of(a).shop_kind);
  }

private:
  void add_creatives(const Account &a, int shop_kind) {
    struct C {
      const char *kind;
      const char *approval;
      const char *reason;
      bool linked;
      int w, h;
      std::optional<double> dur;
    };
    // Each row gives a kind, an approval state, an optional rejection reason, whether it gets a
    // platform creative id, a pixel size (0 means none) and a video duration.
    std::vector<C> list = {{"image", "approved", nullptr, true, 1200, 628, std::nullopt},
                           {"sd_image", "approved", nullptr, true, 300, 250, std::nullopt},
                           {"hsa_headline", "rejected",
                            "Headline contains a claim that needs substantiation", true, 0, 0,
                            std::nullopt},
                           {"video", "pending", nullptr, false, 1920, 1080, 15.0},
                           {"hsa_video", "draft", nullptr, false, 1920, 1080, 6.0}};
    // Only shop_kind 1 accounts keep all five rows; any other account keeps the two approved
    // images.
    if (shop_kind != 1)
      list.resize(2);
    std::optional<std::int64_t> sb_campaign, sd_campaign;
    // The first SB and the first SD campaign of the account, in w_.campaigns order, are
    // remembered; either stays empty if the account has none.
    for (const Campaign &c : w_.campaigns) {
      if (c.account_id != a.id)
        continue;
      if (c.type == AdType::SB && !sb_campaign)
        sb_campaign = c.id;
      if (c.type == AdType::SD && !sd_campaign)
        sd_campaign = c.id;
    }
    for (const C &c : list) {
      Creative cr;
      cr.id = static_cast<std::int64_t>(w_.creatives.size()) + 1;
      cr.account_id = a.id;
      cr.enterprise_id = a.enterprise_id;
      // Only linked rows get a platform creative id, keyed by the seed and the creative id.
      if (c.linked)
        cr.amazon_creative_id = platform_id(options_.seed, 8, static_cast<std::uint64_t>(cr.id));
      cr.kind = c.kind;
      // The storage key comes from the seed and the creative id, so URLs repeat for a given seed;
      // rows with a duration are videos and get .mp4.
      const std::string key = hex_id(hkey(options_.seed, 0xc4e, cr.id), 24);
      cr.s3_url = "https://media.talvex-ads.example/creatives/" + key + (c.dur ? ".mp4" : ".jpg");
      cr.thumbnail_url = "https://media.talvex-ads.example/creatives/" + key + "-thumb.jpg";
      // Size is set only when a width is given, so the headline row has none.
      if (c.w)
        cr.width = c.w, cr.height = c.h;
      cr.duration = c.dur;
      cr.approval_status = c.approval;
      if (c.reason)
        cr.rejection_reason = std::string(c.reason);
      const std::string kind = c.kind;
      // Kinds starting with "hsa" go to the SB campaign and "sd_image" to the SD campaign; every
      // other kind stays unlinked.
      cr.campaign_id = kind.rfind("hsa", 0) == 0 ? sb_campaign
                       : kind == "sd_image"      ? sd_campaign
                                                 : std::nullopt;
      // Spreads updates over the last 0–19 days plus one minute: a hash remainder of 3 gives now
      // minus 3 days and 60 s.
      cr.updated_ms = options_.now_ms -
                      static_cast<std::int64_t>(hkey(options_.seed, 0xc4f, cr.id) % 20) * 86400000 -
                      60000;
      w_.creatives.push_back(cr);
    }
  }

  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
};

} // namespace

TALVEX_DATA_SLICE(
    creatives, .after = {"campaigns"}, .generate = [](WorldBuild &b) { CreativesStep(b).run(); });

} // namespace talvex::sim
