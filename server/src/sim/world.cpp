#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "sim/facts.hpp"
#include "sim/rng.hpp"
#include "sim/time.hpp"

namespace talvex::sim {

const char *ad_type_name(AdType t) {
  switch (t) {
  case AdType::SP:
    return "sponsoredProducts";
  case AdType::SB:
    return "sponsoredBrands";
  case AdType::SD:
    return "sponsoredDisplay";
  }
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
  if (s == "sponsoredProducts" || s == "sp" || s == "SP")
    return AdType::SP;
  if (s == "sponsoredBrands" || s == "sb" || s == "SB")
    return AdType::SB;
  if (s == "sponsoredDisplay" || s == "sd" || s == "SD")
    return AdType::SD;
  return std::nullopt;
}

const std::vector<Marketplace> &marketplaces() {
  // Amazon reports each marketplace in one fixed zone; the European ones in Paris time except
  // the UK.
  static const std::vector<Marketplace> all = {
      {"ATVPDKIKX0DER", "US", "USD", "America/Los_Angeles", "NA", "amazon.com", 1.0},
      {"A2EUQ1WTGCTBG2", "CA", "CAD", "America/Los_Angeles", "NA", "amazon.ca", 1.37},
      {"A1AM78C64UM0Y8", "MX", "MXN", "America/Los_Angeles", "NA", "amazon.com.mx", 17.0},
      {"A1F83G8C2ARO7P", "UK", "GBP", "Europe/London", "EU", "amazon.co.uk", 0.79},
      {"A1PA6795UKMFR9", "DE", "EUR", "Europe/Paris", "EU", "amazon.de", 0.92},
      {"A13V1IB3VIYZZH", "FR", "EUR", "Europe/Paris", "EU", "amazon.fr", 0.92},
      {"APJ6JRA9NG5V4", "IT", "EUR", "Europe/Paris", "EU", "amazon.it", 0.92},
      {"A1RKKUPIHCS9HS", "ES", "EUR", "Europe/Paris", "EU", "amazon.es", 0.92},
      {"A1VC38T7YXB528", "JP", "JPY", "Asia/Tokyo", "FE", "amazon.co.jp", 150.0},
      {"A39IBJ37TRP1C6", "AU", "AUD", "Australia/Sydney", "FE", "amazon.com.au", 1.52},
  };
  return all;
}

const Marketplace *find_marketplace(const std::string &key) {
  for (const Marketplace &m : marketplaces())
    if (key == m.marketplace_id || key == m.country_code)
      return &m;
  return nullptr;
}

std::int64_t money_step(const std::string &currency) { return currency == "JPY" ? 100 : 1; }

std::string platform_id(std::uint64_t seed, int kind, std::uint64_t n) {
  const std::uint64_t v = static_cast<std::uint64_t>(kind) * 100000000000000000ULL +
                          (n % 1000000000ULL) * 100000000ULL +
                          hkey(seed, 0x1d, kind, n) % 100000000ULL;
  return std::to_string(v);
}

WorldOptions demo_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                          std::uint64_t seed) {
  WorldOptions s;
  s.seed = seed;
  s.now_ms = now_ms;
  s.days = 90;
  s.enterprises = std::move(enterprises);
  return s;
}

WorldOptions large_options(std::vector<EnterpriseSeed> enterprises, std::int64_t now_ms,
                           std::uint64_t seed) {
  WorldOptions s = demo_options(std::move(enterprises), now_ms, seed);
  s.extra_shops = 70;
  s.campaigns_per_extra_account = 140;
  return s;
}

namespace {

struct Category {
  const char *code;
  std::vector<const char *> lines; // product lines, also ad group themes
  std::vector<const char *> heads; // keyword stems
  std::vector<const char *> mods;  // keyword modifiers ("" = the bare stem)
  std::vector<const char *> negatives;
  std::vector<const char *> category_names;
};

const std::vector<Category> &categories() {
  static const std::vector<Category> all = {
      {"home",
       {"Bamboo Drawer Organizer", "Linen Throw Pillow Cover", "Ceramic Plant Pot",
        "Cotton Storage Basket", "Wooden Wall Shelf"},
       {"drawer organizer", "pillow cover", "plant pot", "storage basket", "wall shelf",
        "bamboo organizer", "throw pillow", "planter"},
       {"", "bamboo", "linen", "large", "set of 4", "for kitchen", "18x18", "with drainage",
        "white", "boho", "rustic", "small", "for bathroom", "decorative"},
       {"free", "diy", "used", "cheap", "ikea"},
       {"Drawer Organizers", "Decorative Pillows", "Indoor Planters", "Storage Baskets",
        "Floating Shelves"}},
      {"outdoor",
       {"Edelstahl Trinkflasche 1L", "Wanderstöcke Carbon", "LED Campinglampe",
        "Trekking Rucksack 40L"},
       {"trinkflasche", "wanderstöcke", "campinglampe", "rucksack", "thermosflasche", "stirnlampe"},
       {"", "edelstahl", "1l", "kinder", "carbon", "led", "wiederaufladbar", "wasserdicht",
        "leicht", "40l", "outdoor", "faltbar"},
       {"gebraucht", "reparatur", "ersatzteil", "kostenlos"},
       {"Trinkflaschen", "Wanderstöcke", "Campingleuchten", "Wanderrucksäcke"}},
      {"kitchen",
       {"Damascus Chef Knife 8 inch", "Knife Sharpener 3-Stage", "Acacia Chopping Board",
        "Silicone Utensil Set"},
       {"chef knife", "knife sharpener", "chopping board", "utensil set", "kitchen knife",
        "cutting board"},
       {"", "8 inch", "damascus", "professional", "wooden", "large", "uk", "set", "non slip",
        "japanese", "gift", "acacia"},
       {"toy", "plastic", "electric", "replacement"},
       {"Chef's Knives", "Knife Sharpeners", "Chopping Boards", "Kitchen Utensil Sets"}},
      {"craft",
       {"和紙 折り紙 100枚", "水彩 筆 セット", "刺繍糸 50色", "マスキングテープ 20巻"},
       {"折り紙", "水彩筆", "刺繍糸", "マスキングテープ", "和紙", "画材"},
       {"", "セット", "100枚", "初心者", "プロ", "子供", "かわいい", "大容量", "日本製"},
       {"中古", "無料", "ジャンク"},
       {"折り紙", "絵筆", "刺繍糸", "マスキングテープ"}},
      {"pets",
       {"Durable Dog Chew Toy", "Cat Scratching Post 32in", "Orthopedic Dog Bed",
        "Slow Feeder Bowl"},
       {"dog chew toy", "cat scratching post", "dog bed", "slow feeder bowl", "dog toys",
        "cat tree"},
       {"", "for aggressive chewers", "large", "small", "orthopedic", "washable", "indestructible",
        "for puppies", "tall", "heavy duty"},
       {"free", "used", "stuffed", "squeaky"},
       {"Dog Chew Toys", "Cat Scratching Posts", "Dog Beds", "Pet Feeding Bowls"}},
      {"beauty",
       {"Sérum Visage Vitamine C", "Crème Hydratante Bio", "Huile Capillaire Argan"},
       {"sérum visage", "crème hydratante", "huile cheveux", "soin visage", "crème de jour"},
       {"", "vitamine c", "bio", "acide hyaluronique", "peau sèche", "anti-âge", "naturel", "argan",
        "femme"},
       {"échantillon", "gratuit", "homme"},
       {"Sérums", "Crèmes hydratantes", "Huiles capillaires"}},
      {"tools",
       {"Cordless Drill Kit 20V", "Precision Screwdriver Set", "Self-Leveling Laser Level",
        "Tool Organizer Bag"},
       {"cordless drill", "screwdriver set", "laser level", "tool bag", "drill kit",
        "precision screwdriver"},
       {"", "20v", "with battery", "magnetic", "professional", "for electronics", "cross line",
        "heavy duty", "compact", "set"},
       {"rental", "used", "repair", "manual"},
       {"Power Drills", "Screwdriver Sets", "Laser Levels", "Tool Bags"}},
      {"fitness",
       {"Resistance Bands Set", "Non-Slip Yoga Mat 6mm", "Adjustable Dumbbells 25lb",
        "Foam Roller"},
       {"resistance bands", "yoga mat", "adjustable dumbbells", "foam roller", "exercise bands",
        "workout mat"},
       {"", "set", "for women", "thick", "non slip", "with handles", "for home", "heavy",
        "extra long", "high density"},
       {"used", "free", "gym membership"},
       {"Resistance Bands", "Yoga Mats", "Dumbbells", "Foam Rollers"}},
  };
  return all;
}

const Category &category(const char *code) {
  for (const Category &c : categories())
    if (std::string(c.code) == code)
      return c;
  return categories().front();
}

// Hand-made shops of the main demo enterprise; the world they make covers every state the pages
// distinguish (connected, needing authorization, disconnected, never connected, no seller id).
struct AccountPlan {
  const char *country;
  std::vector<const char *> extra_profiles;
  bool bound_profile = true;
  const char *auth = "active"; // "active", "reauth_required", "revoked"
  bool active = true;
  int stop_days_ago = 0;
  std::vector<int> sp, sb, sd; // campaign variants
};

struct ShopPlan {
  std::string name;
  const char *country;
  std::string seller_id;
  const char *browser_profile;
  const char *category;
  std::vector<AccountPlan> accounts;
};

const std::vector<ShopPlan> &primary_shops() {
  static const std::vector<ShopPlan> shops = {
      {"Northwind Home",
       "US",
       "A2NWH0ME7US3QX",
       "bp-northwind-01",
       "home",
       {{"US", {"MX"}, true, "active", true, 0, {0, 1, 2, 3, 4, 5, 1, 0}, {0, 1, 2}, {0, 1, 2}},
        {"CA", {}, true, "active", true, 0, {0, 1, 2, 4}, {0}, {1}}}},
      {"Alpine Outdoor",
       "DE",
       "A3ALP1NE0UTD0R",
       "bp-alpine-02",
       "outdoor",
       {{"DE", {"FR", "IT", "ES"}, true, "active", true, 0, {0, 1, 2, 3, 4, 5}, {0, 2}, {0, 1}}}},
      {"Thames Kitchen",
       "UK",
       "A1THAMESK1TCHN",
       nullptr,
       "kitchen",
       {{"UK", {}, true, "active", true, 0, {0, 1, 2, 3, 4}, {0, 1}, {1, 2}}}},
      {"Sakura Craft",
       "JP",
       "A2SAKURACRAFTJ",
       "bp-sakura-04",
       "craft",
       {{"JP", {}, false, "active", true, 0, {0, 1, 2, 4}, {0}, {0}}}},
      {"Lakeside Pets",
       "US",
       "A1LAKES1DEPETS",
       "bp-lakeside-05",
       "pets",
       {{"US", {}, true, "reauth_required", true, 20, {0, 1, 3}, {0}, {1}}}},
      {"Vista Beauté",
       "FR",
       "A3V1STABEAUTE",
       nullptr,
       "beauty",
       {{"FR", {}, true, "revoked", false, 45, {0, 1}, {}, {1}}}},
      {"Maple Goods", "US", "A2MAPLEG00DSUS", "bp-maple-07", "tools", {}},
      {"Harbor Tools", "US", "", nullptr, "tools", {}},
  };
  return shops;
}

std::string asin_for(std::uint64_t seed, std::uint64_t n) {
  static constexpr char kAlnum[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
  std::string a = "B0";
  std::uint64_t h = hkey(seed, 0xa51, n);
  for (int i = 0; i < 8; ++i) {
    a += kAlnum[h % 34];
    h = mix64(h);
  }
  return a;
}

std::string hex_id(std::uint64_t h, int len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < len; ++i) {
    s += kHex[h & 15];
    h >>= 4;
    if (h == 0)
      h = mix64(static_cast<std::uint64_t>(i) + 77);
  }
  return s;
}

std::string uuid_like(std::uint64_t h) {
  const std::string x = hex_id(h, 16) + hex_id(mix64(h), 16);
  return x.substr(0, 8) + "-" + x.substr(8, 4) + "-" + x.substr(12, 4) + "-" + x.substr(16, 4) +
         "-" + x.substr(20, 12);
}

std::string initials(const std::string &name) {
  std::string out;
  bool word_start = true;
  for (char c : name) {
    if (c == ' ') {
      word_start = true;
    } else if (word_start && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      out += static_cast<char>(c >= 'a' ? c - 32 : c);
      word_start = false;
    } else {
      word_start = false;
    }
  }
  return out.empty() ? std::string("SH") : out;
}

std::int64_t money(double usd, double per_usd, std::int64_t step) {
  const double v = usd * per_usd * 100.0;
  return std::max(step,
                  static_cast<std::int64_t>(std::llround(v / static_cast<double>(step))) * step);
}

class Builder {
public:
  explicit Builder(const WorldOptions &options) : options_(options) {
    w_.seed = options.seed;
    w_.now_ms = options.now_ms;
    w_.days = options.days;
  }

  World build() {
    for (const EnterpriseSeed &e : options_.enterprises) {
      if (e.primary) {
        for (const ShopPlan &plan : primary_shops())
          add_shop(e, plan, 1);
        for (int i = 0; i < options_.extra_shops; ++i)
          add_shop(e, extra_plan(i), 2);
      } else {
        ShopPlan plan{
            e.label.empty() ? std::string("Orchard Supply") : e.label + " Supply",
            "US",
            "A1" + std::to_string(hkey(options_.seed, hash_str(e.enterprise_id)) % 100000000000ULL),
            nullptr,
            "fitness",
            {{"US", {}, true, "active", true, 0, {0, 1, 4}, {0}, {1}}}};
        add_shop(e, plan, 1);
      }
    }
    return std::move(w_);
  }

private:
  ShopPlan extra_plan(int i) {
    static constexpr const char *kAdj[] = {"Blue",    "Silver",  "Cedar",  "Summit",
                                           "Coastal", "Prairie", "Golden", "Urban",
                                           "Willow",  "Granite", "Sunny",  "Evergreen"};
    static constexpr const char *kNoun[] = {"Crafts", "Outfitters", "Living",  "Supply",
                                            "Goods",  "Works",      "Trading", "Essentials",
                                            "Studio", "Market"};
    static constexpr const char *kCountries[] = {"US", "UK", "DE", "US", "FR", "JP",
                                                 "IT", "CA", "ES", "US", "AU", "MX"};
    const char *country = kCountries[i % 12];
    const std::string c = country;
    const char *cat = c == "DE"   ? "outdoor"
                      : c == "JP" ? "craft"
                      : c == "FR" ? "beauty"
                                  : (i % 4 == 0   ? "tools"
                                     : i % 4 == 1 ? "fitness"
                                     : i % 4 == 2 ? "home"
                                                  : "pets");
    ShopPlan p{
        std::string(kAdj[i % 12]) + " " + kNoun[(i / 12 + i) % 10] + " " + std::to_string(i + 1),
        country,
        "A" + std::to_string(100000000000ULL + hkey(options_.seed, 0x5e11, i) % 899999999999ULL),
        i % 3 == 0 ? nullptr : "bp-extra",
        cat,
        {}};
    AccountPlan a{country, {}, true, "active", true, 0, {}, {}, {}};
    if (i % 9 == 4)
      a.auth = "reauth_required", a.stop_days_ago = 12;
    p.accounts.push_back(a);
    if (i % 7 == 3 && c == "US")
      p.accounts.push_back(AccountPlan{"CA", {}, true, "active", true, 0, {}, {}, {}});
    return p;
  }

  std::int64_t today_of(const std::string &tz) const {
    return zone_or_utc(tz).local(options_.now_ms).day;
  }

  void add_shop(const EnterpriseSeed &e, const ShopPlan &plan, int shop_kind) {
    const Marketplace *mp = find_marketplace(plan.country);
    Shop s;
    s.id = static_cast<std::int64_t>(w_.shops.size()) + 1;
    s.enterprise_id = e.enterprise_id;
    s.shop_name = plan.name;
    s.seller_id = plan.seller_id;
    s.marketplace = mp->marketplace_id;
    s.region = mp->region;
    if (plan.browser_profile) {
      s.browser_profile_id = shop_kind == 1
                                 ? std::string(plan.browser_profile)
                                 : std::string(plan.browser_profile) + "-" + std::to_string(s.id);
    }
    w_.shops.push_back(s);
    const Category &cat = category(plan.category);
    for (const AccountPlan &ap : plan.accounts)
      add_account(e, s, ap, cat, shop_kind);
  }

  void add_account(const EnterpriseSeed &e, const Shop &shop, const AccountPlan &plan,
                   const Category &cat, int shop_kind) {
    const Marketplace *mp = find_marketplace(plan.country);
    Account a;
    a.id = static_cast<std::int64_t>(w_.accounts.size()) + 1;
    a.shop_id = shop.id;
    a.enterprise_id = e.enterprise_id;
    a.account_name = shop.shop_name + " " + mp->country_code;
    a.platform_account_name = shop.shop_name + " Ads (" + mp->region + ")";
    a.marketplace_id = mp->marketplace_id;
    a.currency = mp->currency;
    a.timezone = mp->timezone;
    a.is_active = plan.active;
    a.auth_status = plan.auth;
    a.facts_stop_days_ago = plan.stop_days_ago;

    // Profiles: the account's own marketplace first, then the other marketplaces of its Amazon
    // advertising account.
    std::vector<const char *> countries = {plan.country};
    countries.insert(countries.end(), plan.extra_profiles.begin(), plan.extra_profiles.end());
    const std::string info_id =
        "A" + std::to_string(hkey(options_.seed, 0x1f0, a.id) % 10000000000000ULL);
    for (const char *c : countries) {
      const Marketplace *m = find_marketplace(c);
      Profile p;
      p.id = std::to_string(10000000000000000ULL +
                            hkey(options_.seed, 0x9f, a.id, hash_str(c)) % 89999999999999999ULL);
      p.account_id = a.id;
      p.enterprise_id = e.enterprise_id;
      p.country_code = m->country_code;
      p.marketplace_id = m->marketplace_id;
      p.type = "seller";
      p.currency = m->currency;
      p.timezone = m->timezone;
      p.account_info_id = info_id;
      p.account_info_name = shop.shop_name;
      w_.profiles.push_back(p);
    }
    const Profile &own = w_.profiles[w_.profiles.size() - countries.size()];
    if (plan.bound_profile)
      a.profile_id = own.id;
    w_.accounts.push_back(a);

    const double per_usd = mp->per_usd;
    const std::int64_t step = std::string(mp->currency) == "JPY" ? 100 : 1;
    Rng r(hkey(options_.seed, 0xacc, a.id));

    // Catalogue.
    std::vector<std::int64_t> product_ids;
    const int n_products = shop_kind == 1 ? 16 : static_cast<int>(r.between(10, 16));
    const std::string prefix = initials(shop.shop_name) + "-" + mp->country_code;
    for (int i = 0; i < n_products; ++i) {
      Product p;
      p.id = static_cast<std::int64_t>(w_.products.size()) + 1;
      p.account_id = a.id;
      p.enterprise_id = e.enterprise_id;
      const std::string line = cat.lines[i % cat.lines.size()];
      static constexpr const char *kVariant[] = {"",         " - Black", " - Natural", " - 2 Pack",
                                                 " - Large", " - Grey",  " - Mini",    " - Set"};
      p.title = line + kVariant[(i / cat.lines.size()) % 8];
      char sku[64];
      std::snprintf(sku, sizeof sku, "%s-%02zu-%03d", prefix.c_str(), i % cat.lines.size() + 1,
                    i + 1);
      p.sku = sku;
      p.asin = asin_for(options_.seed, static_cast<std::uint64_t>(p.id));
      // Shelf prices: 24.99 style, whole hundreds of yen.
      p.price = step == 100 ? money(r.uniform(12, 80), per_usd, 10000)
                            : money(r.uniform(12, 80), per_usd, 100) - 1;
      p.selectable = !(i % 7 == 6);
      product_ids.push_back(p.id);
      w_.products.push_back(p);
    }

    // Brands, Store pages and assets belong to the bound (or first) profile.
    std::vector<std::string> brand_ids;
    {
      Brand b;
      b.id = static_cast<std::int64_t>(w_.brands.size()) + 1;
      b.profile_id = own.id;
      b.account_id = a.id;
      b.enterprise_id = e.enterprise_id;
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
      if (shop_kind == 1 && a.id % 2 == 1) {
        Brand second = b;
        second.id = b.id + 1;
        second.brand_entity_id = b.brand_entity_id.substr(0, 10) + "SUB" + std::to_string(a.id);
        second.brand_name = initials(shop.shop_name) + " Basics";
        second.brand_registry_name.reset();
        w_.brands.push_back(second);
      }
      add_store(b, shop, cat, own, *mp, product_ids);
      add_assets(a, b, shop_kind);
    }

    // Portfolios.
    std::vector<std::int64_t> portfolio_ids;
    {
      struct P {
        const char *name;
        const char *policy;
        double usd;
        std::optional<bool> in_budget;
        const char *state;
      };
      std::vector<P> plans = {{"Brand Defense", "NO_CAP", 0, std::nullopt, "enabled"},
                              {"Always On", "MONTHLY_RECURRING", 3000, true, "enabled"},
                              {"Launch Window", "DATE_RANGE", 1500, false, "enabled"}};
      if (shop_kind == 1 && a.id == 1)
        plans.push_back({"Holiday 2023", "DATE_RANGE", 800, std::nullopt, "ARCHIVED"});
      const std::int64_t today = today_of(a.timezone);
      for (const P &pp : plans) {
        Portfolio p;
        p.id = static_cast<std::int64_t>(w_.portfolios.size()) + 1;
        p.platform_id = platform_id(options_.seed, 7, static_cast<std::uint64_t>(p.id));
        p.account_id = a.id;
        p.enterprise_id = e.enterprise_id;
        p.name = pp.name;
        p.budget_policy = pp.policy;
        if (pp.usd > 0)
          p.budget_amount = money(pp.usd, per_usd, step == 100 ? 10000 : 100);
        p.budget_currency = a.currency;
        if (std::string(pp.policy) == "DATE_RANGE") {
          p.start_date = format_day(today - 30);
          p.end_date = format_day(std::string(pp.state) == "ARCHIVED" ? today - 5 : today + 30);
        } else if (std::string(pp.policy) == "MONTHLY_RECURRING") {
          p.start_date = format_day(today - 200);
        }
        p.in_budget = pp.in_budget;
        p.state = pp.state;
        if (p.state != "ARCHIVED")
          portfolio_ids.push_back(p.id);
        w_.portfolios.push_back(p);
      }
    }

    // Campaigns.
    std::vector<std::pair<AdType, int>> plan_campaigns;
    if (shop_kind == 1) {
      for (int v : plan.sp)
        plan_campaigns.emplace_back(AdType::SP, v);
      for (int v : plan.sb)
        plan_campaigns.emplace_back(AdType::SB, v);
      for (int v : plan.sd)
        plan_campaigns.emplace_back(AdType::SD, v);
    } else {
      static constexpr int kSpMix[] = {1, 2, 0, 1, 3, 2, 4, 1, 2, 5};
      for (int i = 0; i < options_.campaigns_per_extra_account; ++i) {
        const int m = i % 20;
        if (m < 14)
          plan_campaigns.emplace_back(AdType::SP, kSpMix[(i / 2 + i) % 10]);
        else if (m < 17)
          plan_campaigns.emplace_back(AdType::SB, i % 3);
        else
          plan_campaigns.emplace_back(AdType::SD, i % 3);
      }
    }
    int per_type[3] = {0, 0, 0};
    for (const auto &[type, variant] : plan_campaigns) {
      const int nth = per_type[static_cast<int>(type)]++;
      add_campaign(a, own, cat, *mp, step, type, variant, nth, shop_kind, product_ids,
                   portfolio_ids);
    }
    add_creatives(a, shop_kind);
  }

  void add_store(const Brand &b, const Shop &shop, const Category &cat, const Profile &profile,
                 const Marketplace &mp, const std::vector<std::int64_t> &product_ids) {
    const std::string entity =
        "ENTITY" + std::to_string(hkey(options_.seed, 0x570, b.id) % 10000000000000ULL);
    std::vector<std::string> pages = {"Home", "Best Sellers", "New Arrivals"};
    for (std::size_t i = 0; i < std::min<std::size_t>(2, cat.lines.size()); ++i)
      pages.push_back(cat.lines[i]);
    std::string slug;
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
      p.state = i == pages.size() - 1 && pages.size() > 4 ? "draft" : "active";
      // The newest page went live on Amazon after the server last fetched this profile.
      p.held_locally = !(i == 2 && b.id % 2 == 1);
      for (std::size_t k = 0; k < product_ids.size(); ++k)
        if ((k + i) % 3 == 0)
          p.asins.push_back(w_.products[product_ids[k] - 1].asin);
      w_.store_pages.push_back(p);
    }
  }

  void add_assets(const Account &a, const Brand &b, int shop_kind) {
    const std::int64_t day_ms = 86400000;
    auto add = [&](const char *name, const char *type, const char *sub, const char *status, int wd,
                   int ht, std::optional<double> dur, std::vector<std::string> approved,
                   std::vector<std::string> failed) {
      Asset s;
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
      s.thumbnail_url = "https://assets.talvex-ads.example/thumbs/" +
                        hex_id(hkey(options_.seed, 0xa55e8, n), 24) + ".jpg";
      s.width = wd;
      s.height = ht;
      s.duration = dur;
      s.status = status;
      s.updated_ms = options_.now_ms -
                     static_cast<std::int64_t>(hkey(options_.seed, 0xa55e9, n) % 40) * day_ms -
                     3600000;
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

  void add_creatives(const Account &a, int shop_kind) {
    struct C {
      const char *kind;
      const char *approval;
      const char *reason;
      bool linked;
      int w, h;
      std::optional<double> dur;
    };
    std::vector<C> list = {{"image", "approved", nullptr, true, 1200, 628, std::nullopt},
                           {"sd_image", "approved", nullptr, true, 300, 250, std::nullopt},
                           {"hsa_headline", "rejected",
                            "Headline contains a claim that needs substantiation", true, 0, 0,
                            std::nullopt},
                           {"video", "pending", nullptr, false, 1920, 1080, 15.0},
                           {"hsa_video", "draft", nullptr, false, 1920, 1080, 6.0}};
    if (shop_kind != 1)
      list.resize(2);
    std::optional<std::int64_t> sb_campaign, sd_campaign;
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
      if (c.linked)
        cr.amazon_creative_id = platform_id(options_.seed, 8, static_cast<std::uint64_t>(cr.id));
      cr.kind = c.kind;
      const std::string key = hex_id(hkey(options_.seed, 0xc4e, cr.id), 24);
      cr.s3_url = "https://media.talvex-ads.example/creatives/" + key + (c.dur ? ".mp4" : ".jpg");
      cr.thumbnail_url = "https://media.talvex-ads.example/creatives/" + key + "-thumb.jpg";
      if (c.w)
        cr.width = c.w, cr.height = c.h;
      cr.duration = c.dur;
      cr.approval_status = c.approval;
      if (c.reason)
        cr.rejection_reason = std::string(c.reason);
      const std::string kind = c.kind;
      cr.campaign_id = kind.rfind("hsa", 0) == 0 ? sb_campaign
                       : kind == "sd_image"      ? sd_campaign
                                                 : std::nullopt;
      cr.updated_ms = options_.now_ms -
                      static_cast<std::int64_t>(hkey(options_.seed, 0xc4f, cr.id) % 20) * 86400000 -
                      60000;
      w_.creatives.push_back(cr);
    }
  }

  // Serving window of something in a given state, relative to today.
  Serving serving_for(const std::string &state, Rng &r, int paused_lo, int paused_hi) {
    Serving s;
    if (state == "paused")
      s.until = -static_cast<int>(r.between(paused_lo, paused_hi));
    else if (state == "archived")
      s.until = -static_cast<int>(r.between(50, 200));
    return s;
  }

  std::string pick_state(Rng &r, double paused, double archived) {
    const double u = r.uniform();
    return u < archived ? "archived" : u < archived + paused ? "paused" : "enabled";
  }

  void add_campaign(const Account &a, const Profile &profile, const Category &cat,
                    const Marketplace &mp, std::int64_t step, AdType type, int variant, int nth,
                    int shop_kind, const std::vector<std::int64_t> &product_ids,
                    const std::vector<std::int64_t> &portfolio_ids) {
    Campaign c;
    c.id = static_cast<std::int64_t>(w_.campaigns.size()) + 1;
    c.platform_id = platform_id(options_.seed, 2, static_cast<std::uint64_t>(c.id));
    c.account_id = a.id;
    c.profile_id = profile.id;
    c.enterprise_id = a.enterprise_id;
    c.type = type;
    Rng r(hkey(options_.seed, 0xca, c.id));
    const std::string line = cat.lines[static_cast<std::size_t>(nth + variant) % cat.lines.size()];
    const std::string short_name =
        initials(w_.shops[a.shop_id - 1].shop_name) + "-" + mp.country_code;
    static constexpr const char *kSp[] = {
        "Auto", "Exact", "Phrase", "Broad", "PAT - Competitor ASINs", "Category"};
    static constexpr const char *kSb[] = {"Headline", "Video", "Store Spotlight"};
    static constexpr const char *kSd[] = {"Remarketing - Views", "Contextual - Competitors",
                                          "Category"};
    const char *label = type == AdType::SP   ? kSp[variant % 6]
                        : type == AdType::SB ? kSb[variant % 3]
                                             : kSd[variant % 3];
    c.name = short_name + " | " + ad_type_key(type) + " | " + label + " | " + line;
    if (shop_kind == 2)
      c.name += " #" + std::to_string(nth + 1);
    // A few per type stay enabled so that every page has live data.
    c.status = nth < 2 ? "enabled" : pick_state(r, 0.23, 0.12);
    if (type == AdType::SP)
      c.targeting_type = variant == 0 ? "auto" : "manual";
    else if (type == AdType::SB)
      c.targeting_type = variant == 2 ? "product" : "keyword";
    else
      c.targeting_type = variant == 0 ? "audiences" : "contextual";
    c.bidding_strategy = type == AdType::SP ? (variant == 0  ? "AUTO_FOR_SALES"
                                               : variant % 2 ? "LEGACY_FOR_SALES"
                                                             : "MANUAL")
                                            : "LEGACY_FOR_SALES";
    c.serving = serving_for(c.status, r, 3, 40);
    const bool new_campaign = c.status == "enabled" && r.chance(0.12);
    const int started = new_campaign ? -static_cast<int>(r.between(10, 60))
                                     : -static_cast<int>(r.between(120, 600));
    c.serving.from = started;
    const std::int64_t today = today_of(a.timezone);
    c.start_date = format_day(today + started);
    if (c.status == "archived")
      c.end_date = format_day(today + c.serving.until);
    else if (r.chance(0.1))
      c.end_date = format_day(today + r.between(20, 120));
    if (type == AdType::SP && variant != 0) {
      c.placement_top = static_cast<int>(r.between(0, 6)) * 10;
      c.placement_rest = r.chance(0.3) ? static_cast<int>(r.between(1, 3)) * 5 : 0;
      c.placement_product = r.chance(0.4) ? static_cast<int>(r.between(1, 5)) * 10 : 0;
    }
    if (!portfolio_ids.empty() && r.chance(0.45))
      c.portfolio_id = portfolio_ids[r.next() % portfolio_ids.size()];

    const double per_usd = mp.per_usd;
    const std::int64_t base_bid =
        money(type == AdType::SD ? r.uniform(0.5, 1.4) : r.uniform(0.6, 2.2), per_usd, step);
    double demand = 0; // expected spend of an ordinary day, hundredths

    const int n_groups = type == AdType::SP ? 2 : (type == AdType::SD && variant != 0 ? 2 : 1);
    for (int g = 0; g < n_groups; ++g) {
      AdGroup ag;
      ag.id = static_cast<std::int64_t>(w_.ad_groups.size()) + 1;
      ag.platform_id = platform_id(options_.seed, 3, static_cast<std::uint64_t>(ag.id));
      ag.campaign_id = c.id;
      ag.account_id = a.id;
      ag.enterprise_id = a.enterprise_id;
      const std::string theme =
          cat.lines[static_cast<std::size_t>(nth + variant + g) % cat.lines.size()];
      ag.name = theme + (g == 0 ? " - Core" : " - Long tail");
      ag.state =
          c.status == "archived" ? "archived" : (g > 0 && r.chance(0.15) ? "paused" : "enabled");
      ag.serving = ag.state == "paused" ? serving_for("paused", r, 2, 30) : Serving{};
      if (type != AdType::SB)
        ag.default_bid = base_bid;
      // Product ads.
      const int n_ads = type == AdType::SB ? 3 : static_cast<int>(r.between(1, 3));
      std::int64_t price_sum = 0;
      for (int k = 0; k < n_ads; ++k) {
        const Product &p =
            w_.products[product_ids[(static_cast<std::size_t>(c.id) * 3 + g * 5 + k) %
                                    product_ids.size()] -
                        1];
        ProductAd pa;
        pa.id = static_cast<std::int64_t>(w_.product_ads.size()) + 1;
        pa.platform_id = platform_id(options_.seed, 6, static_cast<std::uint64_t>(pa.id));
        pa.campaign_id = c.id;
        pa.ad_group_id = ag.id;
        pa.account_id = a.id;
        pa.enterprise_id = a.enterprise_id;
        pa.asin = p.asin;
        pa.sku = type == AdType::SB ? "" : p.sku;
        pa.state =
            ag.state == "archived" ? "archived" : (k > 0 && r.chance(0.12) ? "paused" : "enabled");
        price_sum += p.price;
        w_.product_ads.push_back(pa);
      }
      ag.price = price_sum / n_ads;
      w_.ad_groups.push_back(ag);
      demand += add_targeting(c, ag, cat, r, type, variant, base_bid, per_usd, step);
    }
    // Campaign-level negatives.
    if (type != AdType::SD) {
      const int n_neg = static_cast<int>(r.between(0, 2));
      for (int k = 0; k < n_neg; ++k)
        add_keyword(c, std::nullopt,
                    cat.negatives[static_cast<std::size_t>(k + nth) % cat.negatives.size()],
                    k % 2 ? "phrase_negative" : "exact_negative", std::nullopt, "enabled",
                    "campaign", true, Serving{});
      if (type == AdType::SP && r.chance(0.3))
        add_target(c, std::nullopt, "brand",
                   "Generic Brand (" + std::to_string(r.between(10000, 99999)) + ")", std::nullopt,
                   "enabled", "campaign", true, Serving{});
    }
    // Budget: most campaigns have room; some run out of money during the day, some may overspend.
    const double u = r.uniform();
    const double budget_factor = u < 0.6    ? r.uniform(1.8, 4.0)
                                 : u < 0.85 ? r.uniform(0.45, 0.8)
                                            : r.uniform(0.75, 0.95);
    c.overspends = u >= 0.85;
    const std::int64_t unit = step == 100 ? 10000 : 100;
    c.budget = std::max<std::int64_t>(money(5, per_usd, unit),
                                      static_cast<std::int64_t>(std::llround(
                                          demand * budget_factor / static_cast<double>(unit))) *
                                          unit);
    w_.campaigns.push_back(c);
  }

  std::string keyword_text(const Category &cat, Rng &r, std::set<std::string> &used) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      const std::string head = cat.heads[r.next() % cat.heads.size()];
      const std::string mod = cat.mods[r.next() % cat.mods.size()];
      std::string text;
      if (mod.empty())
        text = head;
      else if (r.chance(0.5))
        text = mod + " " + head;
      else
        text = head + " " + mod;
      if (used.insert(text).second)
        return text;
    }
    std::string text =
        std::string(cat.heads[r.next() % cat.heads.size()]) + " " + std::to_string(used.size() + 1);
    used.insert(text);
    return text;
  }

  // Adds an ad group's targeting; returns its expected daily spend.
  double add_targeting(const Campaign &c, const AdGroup &ag, const Category &cat, Rng &r,
                       AdType type, int variant, std::int64_t base_bid, double per_usd,
                       std::int64_t step) {
    double demand = 0;
    std::set<std::string> used;
    auto bid_near = [&](double lo, double hi) {
      return std::max(step, static_cast<std::int64_t>(
                                std::llround(static_cast<double>(base_bid) * r.uniform(lo, hi) /
                                             static_cast<double>(step))) *
                                step);
    };
    auto child_state = [&]() {
      return ag.state == "archived" ? std::string("archived") : pick_state(r, 0.1, 0.04);
    };
    auto track = [&](EntityKind kind, std::int64_t id, const std::string &match, std::int64_t bid,
                     const std::string &state) {
      if (state == "archived")
        return;
      const EntityTraits t =
          entity_traits(options_.seed, kind, id, type, match, bid, ag.price, per_usd);
      demand += expected_daily_spend(t);
    };
    const bool keywords = (type == AdType::SP && variant >= 1 && variant <= 3) ||
                          (type == AdType::SB && variant != 2);
    if (keywords) {
      const int n = type == AdType::SB ? static_cast<int>(r.between(6, 10))
                                       : static_cast<int>(r.between(8, 14));
      for (int k = 0; k < n; ++k) {
        std::string match = type == AdType::SP ? (variant == 1   ? "exact"
                                                  : variant == 2 ? "phrase"
                                                                 : "broad")
                                               : (k % 3 == 0   ? "exact"
                                                  : k % 3 == 1 ? "phrase"
                                                               : "broad");
        const std::string state = child_state();
        const std::int64_t bid = bid_near(0.7, 1.4);
        const Serving sv = state == "enabled" ? Serving{} : serving_for(state, r, 1, 30);
        const std::int64_t id = add_keyword(c, ag.id, keyword_text(cat, r, used), match, bid, state,
                                            "adGroup", false, sv);
        track(EntityKind::Keyword, id, match, bid, state);
      }
      const int n_neg = static_cast<int>(r.between(1, 2));
      for (int k = 0; k < n_neg; ++k)
        add_keyword(
            c, ag.id,
            std::string(cat.negatives[static_cast<std::size_t>(k + ag.id) % cat.negatives.size()]) +
                " " + cat.heads[static_cast<std::size_t>(ag.id) % cat.heads.size()],
            k == 0 ? "exact_negative" : "phrase_negative", std::nullopt, "enabled", "adGroup", true,
            Serving{});
      return demand;
    }
    auto target = [&](const std::string &kind, const std::string &value,
                      std::optional<std::int64_t> bid) {
      const std::string state = child_state();
      const Serving sv = state == "enabled" ? Serving{} : serving_for(state, r, 1, 30);
      const std::int64_t id = add_target(c, ag.id, kind, value, bid, state, "adGroup", false, sv);
      track(EntityKind::Target, id, kind, bid ? *bid : ag.default_bid.value_or(base_bid), state);
    };
    auto category_value = [&](std::size_t i) {
      return std::string(cat.category_names[i % cat.category_names.size()]) + " (" +
             std::to_string(1000000 + hkey(options_.seed, 0xc47, hash_str(cat.code), i) % 9000000) +
             ")";
    };
    if (type == AdType::SP && variant == 0) {
      for (const char *clause : {"close-match", "loose-match", "substitutes", "complements"})
        target("auto", clause, std::nullopt);
      add_keyword(c, ag.id, cat.negatives[0], "exact_negative", std::nullopt, "enabled", "adGroup",
                  true, Serving{});
      add_target(c, ag.id, "asin",
                 asin_for(options_.seed, 900000 + static_cast<std::uint64_t>(ag.id)), std::nullopt,
                 "enabled", "adGroup", true, Serving{});
    } else if ((type == AdType::SP && variant == 4) || (type == AdType::SD && variant == 1)) {
      const int n = static_cast<int>(r.between(4, 7));
      for (int k = 0; k < n; ++k)
        target("asin", asin_for(options_.seed, 500000 + static_cast<std::uint64_t>(ag.id) * 16 + k),
               bid_near(0.6, 1.2));
      if (type == AdType::SD)
        target("contentCategorySameAs", category_value(static_cast<std::size_t>(ag.id)),
               bid_near(0.5, 1.0));
      add_target(c, ag.id, "brand", "Rival Goods (" + std::to_string(20000 + ag.id) + ")",
                 std::nullopt, "enabled", "adGroup", true, Serving{});
    } else if (type == AdType::SP && variant == 5) {
      for (int k = 0; k < 3; ++k)
        target("category", category_value(static_cast<std::size_t>(ag.id + k)), bid_near(0.6, 1.1));
      target("brand", "Rival Goods (" + std::to_string(20000 + ag.id) + ")", bid_near(0.6, 1.0));
    } else if (type == AdType::SB) {
      for (int k = 0; k < 3; ++k)
        target("asin", asin_for(options_.seed, 700000 + static_cast<std::uint64_t>(ag.id) * 16 + k),
               bid_near(0.8, 1.3));
      for (int k = 0; k < 2; ++k)
        target("category", category_value(static_cast<std::size_t>(ag.id + k)), bid_near(0.7, 1.2));
    } else if (type == AdType::SD && variant == 0) {
      target("audience", "views=exactProduct lookback=30", bid_near(0.8, 1.3));
      target("audience", "purchases=relatedProduct lookback=60", bid_near(0.7, 1.1));
      target("audience", "In-market: " + std::string(cat.category_names[0]), bid_near(0.6, 1.0));
    } else {
      for (int k = 0; k < 2; ++k)
        target("category", category_value(static_cast<std::size_t>(ag.id + k)), bid_near(0.6, 1.1));
      target("contentCategorySameAs", category_value(static_cast<std::size_t>(ag.id + 7)),
             bid_near(0.5, 0.9));
      add_target(c, ag.id, "asin",
                 asin_for(options_.seed, 800000 + static_cast<std::uint64_t>(ag.id)), std::nullopt,
                 "enabled", "adGroup", true, Serving{});
    }
    return demand;
  }

  std::int64_t add_keyword(const Campaign &c, std::optional<std::int64_t> ad_group,
                           const std::string &text, const std::string &match,
                           std::optional<std::int64_t> bid, const std::string &state,
                           const std::string &level, bool negative, Serving serving) {
    Keyword k;
    k.id = static_cast<std::int64_t>(w_.keywords.size()) + 1;
    k.platform_id = platform_id(options_.seed, 4, static_cast<std::uint64_t>(k.id));
    k.campaign_id = c.id;
    k.ad_group_id = ad_group;
    k.account_id = c.account_id;
    k.enterprise_id = c.enterprise_id;
    k.text = text;
    k.match_type = match;
    k.bid = bid;
    k.state = c.status == "archived" ? "archived" : state;
    k.level = level;
    k.negative = negative;
    k.serving = serving;
    w_.keywords.push_back(std::move(k));
    return w_.keywords.back().id;
  }

  std::int64_t add_target(const Campaign &c, std::optional<std::int64_t> ad_group,
                          const std::string &kind, const std::string &value,
                          std::optional<std::int64_t> bid, const std::string &state,
                          const std::string &level, bool negative, Serving serving) {
    Target t;
    t.id = static_cast<std::int64_t>(w_.targets.size()) + 1;
    t.platform_id = platform_id(options_.seed, 5, static_cast<std::uint64_t>(t.id));
    t.campaign_id = c.id;
    t.ad_group_id = ad_group;
    t.account_id = c.account_id;
    t.enterprise_id = c.enterprise_id;
    t.kind = kind;
    t.value = value;
    t.bid = bid;
    t.state = c.status == "archived" ? "archived" : state;
    t.level = level;
    t.negative = negative;
    t.serving = serving;
    w_.targets.push_back(std::move(t));
    return w_.targets.back().id;
  }

  const WorldOptions &options_;
  World w_;
};

} // namespace

World build_world(const WorldOptions &options) {
  Builder b(options);
  return b.build();
}

} // namespace talvex::sim
