// Brands, their Store pages and the creative assets of their library, on each account's own
// profile.
#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// For each account, adds one brand, sometimes a second, plus the first brand's Store pages and
// asset library. The Store pages read the account's product_ids, which is why this slice runs
// after the catalogue.
class BrandsStep {
public:
  explicit BrandsStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  void run() {
    for (const Account &a : w_.accounts)
      add(a);
  }

private:
  void add(const Account &a) {
    // Shops are indexed by id - 1, relying on the ids being assigned in push order.
    const Shop &shop = w_.shops[static_cast<std::size_t>(a.shop_id - 1)];
    const Marketplace *mp = find_marketplace(a.marketplace_id);
    AccountBuild &ab = b_.of(a);
    const Category &cat = *ab.category;
    const int shop_kind = ab.shop_kind;
    const Profile &own = b_.own_profile(a);
    // Brands, Store pages and assets belong to the bound (or first) profile.
    std::vector<std::string> brand_ids;
    {
      Brand b;
      b.id = static_cast<std::int64_t>(w_.brands.size()) + 1;
      b.profile_id = own.id;
      b.account_id = a.id;
      b.enterprise_id = a.enterprise_id;
      // "ENTITY" plus 13 characters, each taken as h % 36 from the 36-character alphabet and
      // followed by a remix of h.
      b.brand_entity_id = "ENTITY" + [&] {
        std::string s;
        std::uint64_t h = hkey(options_.seed, 0xb4a, a.id);
        static constexpr char kA[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int i = 0; i < 13; ++i, h = mix64(h))
          s += kA[h % 36];
        return s;
      }();
      b.brand_name = shop.shop_name;
      b.brand_registry_name = shop.shop_name + " (Brand Registry)";
      brand_ids.push_back(b.brand_entity_id);
      w_.brands.push_back(b);
      // Kind 1 accounts with an odd id get a second brand. Its id b.id + 1 matches its position
      // because it is pushed right after the first. Its entity id is the first 10 characters plus
      // "SUB" and the account id. For "Orchard Supply" its name becomes "OS Basics", and it has no
      // registry name. Store pages and assets go only to the first brand.
      if (shop_kind == 1 && a.id % 2 == 1) {
        Brand second = b;
        second.id = b.id + 1;
        second.brand_entity_id = b.brand_entity_id.substr(0, 10) + "SUB" + std::to_string(a.id);
        second.brand_name = initials(shop.shop_name) + " Basics";
        second.brand_registry_name.reset();
        w_.brands.push_back(second);
      }
      add_store(b, shop, cat, own, *mp, ab.product_ids);
      add_assets(a, b, shop_kind);
    }
  }

  void add_store(const Brand &b, const Shop &shop, const Category &cat, const Profile &profile,
                 const Marketplace &mp, const std::vector<std::int64_t> &product_ids) {
    // One Store entity id per brand, shared by all of its pages.
    const std::string entity =
        "ENTITY" + std::to_string(hkey(options_.seed, 0x570, b.id) % 10000000000000ULL);
    // Three fixed pages plus up to the first two product lines of the category, so 3 to 5 pages.
    std::vector<std::string> pages = {"Home", "Best Sellers", "New Arrivals"};
    for (std::size_t i = 0; i < std::min<std::size_t>(2, cat.lines.size()); ++i)
      pages.push_back(cat.lines[i]);
    std::string slug;
    // Only spaces become hyphens; other characters are copied unchanged.
    for (char c : shop.shop_name)
      slug += (c == ' ' ? '-' : c);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      StorePage p;
      p.entity_id = entity;
      p.store_page_id = uuid_like(hkey(options_.seed, 0x57a, b.id, i));
      p.profile_id = profile.id;
      p.account_id = b.account_id;
      p.enterprise_id = b.enterprise_id;
      p.brand_entity_id = b.brand_entity_id;
      p.store_name = shop.shop_name + " Store";
      p.store_page_url =
          "https://www." + std::string(mp.domain) + "/stores/" + slug + "/page/" + p.store_page_id;
      p.store_page_name = pages[i];
      // The last page is a draft only when there are five pages, which makes index 4 the draft.
      p.state = i == pages.size() - 1 && pages.size() > 4 ? "draft" : "active";
      // The newest page went live on Amazon after the server last fetched this profile.
      p.held_locally = !(i == 2 && b.id % 2 == 1);
      // Each page lists every third catalogue product, offset by the page index. Page 0 takes
      // k=0,3,…, page 1 takes k=2,5,… and page 2 takes k=1,4,…. Page 3 repeats page 0 and page 4
      // repeats page 1.
      for (std::size_t k = 0; k < product_ids.size(); ++k)
        if ((k + i) % 3 == 0)
          p.asins.push_back(w_.products[product_ids[k] - 1].asin);
      w_.store_pages.push_back(p);
    }
  }

  // Every account gets three images; kind 1 accounts also get two videos and a low-resolution
  // image.
  void add_assets(const Account &a, const Brand &b, int shop_kind) {
    const std::int64_t day_ms = 86400000;
    auto add = [&](const char *name, const char *type, const char *sub, const char *status, int wd,
                   int ht, std::optional<double> dur, std::vector<std::string> approved,
                   std::vector<std::string> failed) {
      Asset s;
      // n is the asset's future position in the world, so each asset hashes differently.
      const std::uint64_t n = w_.assets.size() + 1;
      s.asset_id = "amzn1.assetlibrary.asset1." + hex_id(hkey(options_.seed, 0xa55e7, n), 32);
      s.account_id = a.id;
      s.enterprise_id = a.enterprise_id;
      s.brand_entity_id = b.brand_entity_id;
      s.name = name;
      s.asset_type = type;
      s.asset_sub_type = sub;
      const std::string ext = std::string(type) == "VIDEO" ? ".mp4" : ".jpg";
      s.url =
          "https://assets.talvex-ads.example/" + hex_id(hkey(options_.seed, 0xa55e8, n), 24) + ext;
      // The same hash as the url is used, so the thumbnail name matches its asset.
      s.thumbnail_url = "https://assets.talvex-ads.example/thumbs/" +
                        hex_id(hkey(options_.seed, 0xa55e8, n), 24) + ".jpg";
      s.width = wd;
      s.height = ht;
      s.duration = dur;
      s.status = status;
      // Updated one hour plus 0 to 39 whole days before now.
      s.updated_ms = options_.now_ms -
                     static_cast<std::int64_t>(hkey(options_.seed, 0xa55e9, n) % 40) * day_ms -
                     3600000;
      // Videos get two versions and images one. Only the last version carries the asset's status,
      // approved programs and failed checks. Earlier versions are ACTIVE and dated 5 days apart: a
      // video updated at T has v1 at T-5d and v2 at T.
      const int versions = std::string(type) == "VIDEO" ? 2 : 1;
      for (int v = 0; v < versions; ++v) {
        Asset::Version ver;
        ver.version = "version_v" + std::to_string(v + 1);
        ver.status = v + 1 == versions ? status : "ACTIVE";
        ver.url = s.url;
        ver.updated_ms = s.updated_ms - static_cast<std::int64_t>(versions - 1 - v) * 5 * day_ms;
        if (v + 1 == versions) {
          ver.approved_programs = approved;
          ver.failed_checks = failed;
        }
        s.versions.push_back(ver);
      }
      w_.assets.push_back(s);
    };
    add("Brand logo", "IMAGE", "LOGO", "ACTIVE", 400, 400, std::nullopt, {}, {});
    add("Product hero", "IMAGE", "PRODUCT_IMAGE", "ACTIVE", 1200, 1200, std::nullopt, {}, {});
    add("Lifestyle kitchen", "IMAGE", "LIFESTYLE_IMAGE", "ACTIVE", 1920, 1080, std::nullopt, {},
        {});
    if (shop_kind == 1) {
      add("Brand story 15s", "VIDEO", "BACKGROUND_VIDEO", "ACTIVE", 1920, 1080, 15.0,
          {"SPONSORED_DISPLAY_LANDSCAPE_VIDEO", "SPONSORED_DISPLAY_VIDEO",
           "SPONSORED_BRANDS_VIDEO"},
          {});
      add("Unboxing 30s", "VIDEO", "BACKGROUND_VIDEO", "PROCESSING", 1280, 720, 30.0, {}, {});
      add("Banner low-res", "IMAGE", "OTHER_IMAGE", "INACTIVE", 300, 200, std::nullopt, {},
          {"SPONSORED_BRANDS_CUSTOM_IMAGE"});
    }
  }

  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
};

} // namespace

// Runs after "catalogue" so that product_ids are filled.
TALVEX_DATA_SLICE(
    brands, .after = {"catalogue"}, .generate = [](WorldBuild &b) { BrandsStep(b).run(); });

} // namespace talvex::sim
