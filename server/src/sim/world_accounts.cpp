// Shops, ad accounts and their profiles: the first step of every world. Records for each account
// how it was planned, for the steps that add its catalogue, brands and campaigns.
#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// Builds the shops, their ad accounts and each account's profiles, and records one AccountBuild
// per account. Ids are the vector size plus one at push time, so every id equals its index plus
// one. That makes the order of the push_back calls part of the data.
class AccountsStep {
public:
  explicit AccountsStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  // The primary enterprise gets its hand-made shops (kind 1), then options_.extra_shops generated
  // shops (kind 2), then one lean shop (kind 3) only when lean_account_campaigns is positive.
  // Every other enterprise gets exactly one kind 1 shop with a single US account.
  void run() {
    for (const EnterpriseSeed &e : options_.enterprises) {
      if (e.primary) {
        for (const ShopPlan &plan : primary_shops())
          add_shop(e, plan, 1);
        for (int i = 0; i < options_.extra_shops; ++i)
          add_shop(e, extra_plan(i), 2);
        // The lean shop's account has empty campaign variant lists; the campaigns step gives kind
        // 3 its lean_account_campaigns SP campaigns instead.
        if (options_.lean_account_campaigns > 0)
          add_shop(e,
                   ShopPlan{"Mega Catalog Co", "US", "A2MEGACATALOG1", "bp-mega", "tools",
                            {{"US", {}, true, "active", true, 0, {}, {}, {}}}},
                   3);
      } else {
        // With an empty label the name falls back to a fixed one. The seller id is "A1" plus a
        // hash of seed and enterprise id reduced below 10^11, so it stays stable for the same
        // inputs. The browser profile is null, so add_shop leaves browser_profile_id unset.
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
  }

private:
  // The i-th generated shop follows from i and the seed alone. The adjective cycles every 12, the
  // noun index (i/12 + i) % 10 shifts each round of 12, and the suffix i+1 keeps names apart.
  // Example i=13: country "UK", category "fitness", name "Silver Goods 14".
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
    // DE, JP and FR shops have fixed categories; every other country rotates through four by i %
    // 4.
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
    // The comma operator sets both fields, for i = 4, 13, 22 and so on.
    if (i % 9 == 4)
      a.auth = "reauth_required", a.stop_days_ago = 12;
    p.accounts.push_back(a);
    // A second CA account is added when i % 7 == 3 and the country is US. For example i=3 is a US
    // shop, so it gets one.
    if (i % 7 == 3 && c == "US")
      p.accounts.push_back(AccountPlan{"CA", {}, true, "active", true, 0, {}, {}, {}});
    return p;
  }

  // The category is looked up once and shared by every account of the shop.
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
      // Hand-made shops keep the plan's profile name as given. Other shops append "-<shop id>", so
      // the shared "bp-extra" becomes "bp-extra-7" on shop 7.
      s.browser_profile_id = shop_kind == 1
                                 ? std::string(plan.browser_profile)
                                 : std::string(plan.browser_profile) + "-" + std::to_string(s.id);
    }
    w_.shops.push_back(s);
    const Category &cat = category(plan.category);
    for (const AccountPlan &ap : plan.accounts)
      add_account(e, s, ap, cat, shop_kind);
  }

  // Adds one account and one profile per marketplace in its plan, pushed consecutively, then the
  // AccountBuild that later steps read.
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
    // One advertising-account id is shared by all profiles of this account and derived from the
    // account id.
    const std::string info_id =
        "A" + std::to_string(hkey(options_.seed, 0x1f0, a.id) % 10000000000000ULL);
    for (const char *c : countries) {
      const Marketplace *m = find_marketplace(c);
      Profile p;
      // 10^16 + h % 89999999999999999 always has 17 digits. The country is part of the hash, so
      // each profile of an account gets its own id.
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
    if (plan.bound_profile)
      a.profile_id = w_.profiles[w_.profiles.size() - countries.size()].id;
    w_.accounts.push_back(a);
    // Pushed right after the account, so the index equals id - 1, which WorldBuild::of and
    // own_profile rely on. own_profile is recorded even when the account is not bound.
    b_.accounts.push_back(AccountBuild{.category = &cat,
                                       .plan = plan,
                                       .shop_kind = shop_kind,
                                       .own_profile = w_.profiles.size() - countries.size()});
  }

  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
};

} // namespace

// Each world run creates a fresh AccountsStep over the same WorldBuild.
TALVEX_DATA_SLICE(
    accounts, .generate = [](WorldBuild &b) { AccountsStep(b).run(); });

} // namespace talvex::sim
