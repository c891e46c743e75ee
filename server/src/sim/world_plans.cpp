// The hand-made parts of the generated world: product categories with their keyword vocabulary,
// and the shops of the main demo enterprise.
#include "sim/world_build.hpp"

namespace talvex::sim {

// Built once, on first call, as a function-local static, so the returned reference stays valid for
// the rest of the program. Each entry holds a code followed by five lists of text written in that
// category's own language. The catalogue step cycles an account's products through the entry's
// lines. The shop plans below name categories by these codes.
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

// Compares the code as text against each entry in order; an unknown code falls back to the first
// entry instead of failing.
const Category &category(const char *code) {
  for (const Category &c : categories())
    if (std::string(c.code) == code)
      return c;
  return categories().front();
}

// The first US account's Sponsored Products: more than a page of the campaign list (50 rows),
// every variant in every state.
static std::vector<int> many_sp() {
  // The first eight entries are fixed. The loop then appends (i * 5 + 1) % 6 until there are 56
  // entries, which is 48 more. Traced: i = 0 gives 1, then 0, 5, 4, 3, 2, and at i = 6 it returns
  // to 1. Every value from 0 to 5 therefore repeats in a six-step cycle.
  std::vector<int> v = {0, 1, 2, 3, 4, 5, 1, 0};
  for (int i = 0; v.size() < 56; ++i)
    v.push_back((i * 5 + 1) % 6);
  return v;
}

// Hand-made shops of the main demo enterprise; the world they make covers every state the pages
// distinguish (connected, needing authorization, disconnected, never connected, no seller id).
const std::vector<ShopPlan> &primary_shops() {
  // Built once as a static; many_sp runs during that first construction. Each plan gives a shop
  // name, a country, a seller id, an optional browser profile (nullptr for none), a category code
  // that should match an entry of categories() or fall back to the first, and a list of account
  // plans. Each account plan opens with a marketplace, its extra marketplaces, a flag and an auth
  // status string, followed by further fields and three index lists. The last two shops have no
  // account plans, and the last one also has an empty seller id.
  static const std::vector<ShopPlan> shops = {
      {"Northwind Home",
       "US",
       "A2NWH0ME7US3QX",
       "bp-northwind-01",
       "home",
       {{"US", {"MX"}, true, "active", true, 0, many_sp(), {0, 1, 2}, {0, 1, 2}},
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

} // namespace talvex::sim
