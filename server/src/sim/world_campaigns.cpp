// Campaigns with their ad groups, keywords, product targets and product ads. Generated as one
// tree because a campaign's budget follows from what its targeting is expected to spend.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "domain/data_slice.hpp"
#include "sim/facts.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// Builds each account's campaigns as a tree: ad groups, product ads, keywords and targets. The
// expected daily spend of the live children is summed into the campaign's demand, which then sets
// its budget. All ids are the vector size plus one at push time.
class CampaignsStep {
public:
  explicit CampaignsStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  void run() {
    for (const Account &a : w_.accounts)
      add(a);
  }

private:
  void add(const Account &a) {
    const Marketplace *mp = find_marketplace(a.marketplace_id);
    AccountBuild &ab = b_.of(a);
    const Category &cat = *ab.category;
    const int shop_kind = ab.shop_kind;
    const Profile &own = b_.own_profile(a);
    // JPY amounts are rounded to 100 hundredths, one whole yen. Other currencies round to single
    // hundredths.
    const std::int64_t step = std::string(mp->currency) == "JPY" ? 100 : 1;
    // Campaigns.
    std::vector<std::pair<AdType, int>> plan_campaigns;
    // Kind 1 takes the plan's variant lists; kind 3 gets lean_account_campaigns SP campaigns of
    // variant 0.
    if (shop_kind == 1) {
      for (int v : ab.plan.sp)
        plan_campaigns.emplace_back(AdType::SP, v);
      for (int v : ab.plan.sb)
        plan_campaigns.emplace_back(AdType::SB, v);
      for (int v : ab.plan.sd)
        plan_campaigns.emplace_back(AdType::SD, v);
    } else if (shop_kind == 3) {
      for (int i = 0; i < options_.lean_account_campaigns; ++i)
        plan_campaigns.emplace_back(AdType::SP, 0);
    } else {
      // Generated accounts repeat a 20-campaign pattern: 14 SP with variants from kSpMix, then 3
      // SB and 3 SD with variant i % 3. Example: i=5 gives SP kSpMix[7] = 1 (Exact), and i=15
      // gives SB variant 0.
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
    // Counts the campaigns of each type so far. The count becomes nth, which picks the product
    // line and keeps the first two of each type enabled.
    int per_type[3] = {0, 0, 0};
    for (const auto &[type, variant] : plan_campaigns) {
      const int nth = per_type[static_cast<int>(type)]++;
      add_campaign(a, own, cat, *mp, step, type, variant, nth, shop_kind, ab.product_ids,
                   ab.portfolio_ids);
    }
  }

  // Serving window of something in a given state, relative to today.
  Serving serving_for(const std::string &state, Rng &r, int paused_lo, int paused_hi) {
    // Paused and archived items get a negative until, in days before today; enabled ones keep the
    // default Serving.
    Serving s;
    if (state == "paused")
      s.until = -static_cast<int>(r.between(paused_lo, paused_hi));
    else if (state == "archived")
      s.until = -static_cast<int>(r.between(50, 200));
    return s;
  }

  std::string pick_state(Rng &r, double paused, double archived) {
    // One uniform draw decides the state. With paused 0.23 and archived 0.12: u=0.1 gives
    // archived, u=0.2 gives paused and u=0.5 gives enabled.
    const double u = r.uniform();
    return u < archived ? "archived" : u < archived + paused ? "paused" : "enabled";
  }

  void add_campaign(const Account &a, const Profile &profile, const Category &cat,
                    const Marketplace &mp, std::int64_t step, AdType type, int variant, int nth,
                    int shop_kind, const std::vector<std::int64_t> &product_ids,
                    const std::vector<std::int64_t> &portfolio_ids) {
    Campaign c;
    c.id = static_cast<std::int64_t>(w_.campaigns.size()) + 1;
    // Each entity kind passes its own tag to platform_id: 2 here, 3 for ad groups, 6 for product
    // ads, 4 for keywords and 5 for targets.
    c.platform_id = platform_id(options_.seed, 2, static_cast<std::uint64_t>(c.id));
    c.account_id = a.id;
    c.profile_id = profile.id;
    c.enterprise_id = a.enterprise_id;
    c.type = type;
    // Seeded by the campaign id, so one campaign's draws do not depend on the others. The order of
    // r calls below fixes every later value, so adding a draw shifts the rest.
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
    if (shop_kind != 1)
      c.name += " #" + std::to_string(nth + 1);
    // Staff tell campaigns apart by name: a name that repeats within the account gets a number.
    if (const int uses = ++name_uses_[{a.id, c.name}]; uses > 1)
      c.name += " (" + std::to_string(uses) + ")";
    const bool lean = shop_kind == 3;
    // A few per type stay enabled so that every page has live data.
    c.status = nth < 2 ? "enabled" : pick_state(r, 0.23, 0.12);
    if (type == AdType::SP)
      c.targeting_type = variant == 0 ? "auto" : "manual";
    else if (type == AdType::SB)
      c.targeting_type = variant == 2 ? "product" : "keyword";
    else
      c.targeting_type = variant == 0 ? "audiences" : "contextual";
    // SP variant 0 bids AUTO_FOR_SALES, odd SP variants LEGACY_FOR_SALES and even nonzero SP
    // variants MANUAL.
    c.bidding_strategy = type == AdType::SP ? (variant == 0  ? "AUTO_FOR_SALES"
                                               : variant % 2 ? "LEGACY_FOR_SALES"
                                                             : "MANUAL")
                                            : "LEGACY_FOR_SALES";
    c.serving = serving_for(c.status, r, 3, 40);
    // Only enabled campaigns can be new (12%) and start 10 to 60 days ago. All others start 120 to
    // 600 days ago.
    const bool new_campaign = c.status == "enabled" && r.chance(0.12);
    int started = new_campaign ? -static_cast<int>(r.between(10, 60))
                               : -static_cast<int>(r.between(120, 600));
    // The lean account's campaigns came in one bulk upload during the last month: the longest
    // list, with a short history.
    if (lean)
      started = -(20 + nth % 12);
    c.serving.from = started;
    const std::int64_t today = b_.today_of(a.timezone);
    c.start_date = format_day(today + started);
    // An archived campaign ends on the day it stopped serving. Others get a future end date 20 to
    // 120 days out 10% of the time.
    if (c.status == "archived")
      c.end_date = format_day(today + c.serving.until);
    else if (r.chance(0.1))
      c.end_date = format_day(today + r.between(20, 120));
    // Placement adjustments apply only to manual SP campaigns: top 0 to 60 in tens, rest in fives
    // (30% of the time) and product in tens (40%).
    if (type == AdType::SP && variant != 0) {
      c.placement_top = static_cast<int>(r.between(0, 6)) * 10;
      c.placement_rest = r.chance(0.3) ? static_cast<int>(r.between(1, 3)) * 5 : 0;
      c.placement_product = r.chance(0.4) ? static_cast<int>(r.between(1, 5)) * 10 : 0;
    }
    // portfolio_ids holds only portfolios that are not archived, which is why this slice runs
    // after "portfolios".
    if (!portfolio_ids.empty() && r.chance(0.45))
      c.portfolio_id = portfolio_ids[r.next() % portfolio_ids.size()];

    const double per_usd = mp.per_usd;
    // Base bid in local hundredths, from 0.5 to 1.4 USD for SD and 0.6 to 2.2 USD otherwise.
    const std::int64_t base_bid =
        money(type == AdType::SD ? r.uniform(0.5, 1.4) : r.uniform(0.6, 2.2), per_usd, step);
    double demand = 0; // expected spend of an ordinary day, hundredths

    // Lean campaigns get 1 group, SP 2, SD variants other than 0 get 2, and the rest 1.
    const int n_groups =
        lean ? 1 : type == AdType::SP ? 2 : (type == AdType::SD && variant != 0 ? 2 : 1);
    for (int g = 0; g < n_groups; ++g) {
      AdGroup ag;
      ag.id = static_cast<std::int64_t>(w_.ad_groups.size()) + 1;
      ag.platform_id = platform_id(options_.seed, 3, static_cast<std::uint64_t>(ag.id));
      ag.campaign_id = c.id;
      ag.account_id = a.id;
      ag.enterprise_id = a.enterprise_id;
      // The group index shifts the theme, so two groups take neighbouring product lines.
      const std::string theme =
          cat.lines[static_cast<std::size_t>(nth + variant + g) % cat.lines.size()];
      ag.name = theme + (g == 0 ? " - Core" : " - Long tail");
      ag.state =
          c.status == "archived" ? "archived" : (g > 0 && r.chance(0.15) ? "paused" : "enabled");
      ag.serving = ag.state == "paused" ? serving_for("paused", r, 2, 30) : Serving{};
      // SB ad groups get no default bid.
      if (type != AdType::SB)
        ag.default_bid = base_bid;
      // Product ads.
      const int n_ads = lean ? 1 : type == AdType::SB ? 3 : static_cast<int>(r.between(1, 3));
      std::int64_t price_sum = 0;
      for (int k = 0; k < n_ads; ++k) {
        // product_ids must be non-empty. The index (c.id*3 + g*5 + k) spreads campaigns and groups
        // over the catalogue.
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
        // SB product ads carry an empty SKU.
        pa.sku = type == AdType::SB ? "" : p.sku;
        pa.state =
            ag.state == "archived" ? "archived" : (k > 0 && r.chance(0.12) ? "paused" : "enabled");
        price_sum += p.price;
        w_.product_ads.push_back(pa);
      }
      // Integer mean of the ads' prices; entity_traits uses it to estimate spend.
      ag.price = price_sum / n_ads;
      w_.ad_groups.push_back(ag);
      demand += add_targeting(c, ag, cat, r, type, variant, base_bid, per_usd, step, lean);
    }
    // Campaign-level negatives.
    if (type != AdType::SD && !lean) {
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
    // 60% of budgets are 1.8 to 4 times demand. 25% are 0.45 to 0.8 times and run short. The
    // remaining 15% are 0.75 to 0.95 times and are marked overspends.
    const double budget_factor = u < 0.6    ? r.uniform(1.8, 4.0)
                                 : u < 0.85 ? r.uniform(0.45, 0.8)
                                            : r.uniform(0.75, 0.95);
    c.overspends = u >= 0.85;
    // Budgets round to 10000 hundredths (100 yen) for JPY and to one whole unit otherwise, with
    // money(5 USD) as the minimum. Example: demand 2000, factor 2.5 and unit 100 give 5000.
    const std::int64_t unit = step == 100 ? 10000 : 100;
    c.budget = std::max<std::int64_t>(money(5, per_usd, unit),
                                      static_cast<std::int64_t>(std::llround(
                                          demand * budget_factor / static_cast<double>(unit))) *
                                          unit);
    w_.campaigns.push_back(c);
  }

  // Tries up to 40 head and modifier pairs for text not yet used in this ad group. An empty
  // modifier gives the bare head; otherwise the modifier goes before or after at random. The
  // fallback appends the used count plus one to a random head.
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
                       std::int64_t step, bool lean) {
    double demand = 0;
    std::set<std::string> used;
    // Scales the base bid by a random factor and rounds it to step, never below one step.
    auto bid_near = [&](double lo, double hi) {
      return std::max(step, static_cast<std::int64_t>(
                                std::llround(static_cast<double>(base_bid) * r.uniform(lo, hi) /
                                             static_cast<double>(step))) *
                                step);
    };
    // Children of an archived group stay archived; others are about 10% paused and 4% archived.
    auto child_state = [&]() {
      return ag.state == "archived" ? std::string("archived") : pick_state(r, 0.1, 0.04);
    };
    // Archived children add no spend. The others add expected_daily_spend of their traits to
    // demand, the value this method returns.
    auto track = [&](EntityKind kind, std::int64_t id, const std::string &match, std::int64_t bid,
                     const std::string &state) {
      if (state == "archived")
        return;
      const EntityTraits t =
          entity_traits(options_.seed, kind, id, type, match, bid, ag.price, per_usd);
      demand += expected_daily_spend(t);
    };
    // Keywords are used by SP variants 1 to 3 and by SB except variant 2. Those groups return
    // early and get no targets.
    const bool keywords = (type == AdType::SP && variant >= 1 && variant <= 3) ||
                          (type == AdType::SB && variant != 2);
    if (keywords) {
      const int n = type == AdType::SB ? static_cast<int>(r.between(6, 10))
                                       : static_cast<int>(r.between(8, 14));
      for (int k = 0; k < n; ++k) {
        // SP match type follows the variant; SB cycles exact, phrase and broad by k.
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
      // One or two negative keywords per group, each a negative word plus a head chosen by the ad
      // group id.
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
      // A target without its own bid is tracked at the group's default bid, or the base bid for
      // SB.
      track(EntityKind::Target, id, kind, bid ? *bid : ag.default_bid.value_or(base_bid), state);
    };
    // The category name cycles by i, and a 7-digit number from 1000000 to 9999999 is hashed from
    // the seed, category code and i.
    auto category_value = [&](std::size_t i) {
      return std::string(cat.category_names[i % cat.category_names.size()]) + " (" +
             std::to_string(1000000 + hkey(options_.seed, 0xc47, hash_str(cat.code), i) % 9000000) +
             ")";
    };
    if (lean) {
      target("auto", "close-match", std::nullopt);
    } else if (type == AdType::SP && variant == 0) {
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

  // Campaign-level negatives pass no ad group, and negatives carry no bid. A child of an archived
  // campaign is always archived, whatever state is passed. Returns the new id.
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

  // Same rules as add_keyword, for targets.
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

  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
  // Counts uses of each (account id, name) pair over the whole run, for the numbering of repeated
  // names.
  std::map<std::pair<std::int64_t, std::string>, int> name_uses_;
};

} // namespace

// Runs after "catalogue" and "portfolios" because it reads product_ids and portfolio_ids.
TALVEX_DATA_SLICE(
    campaigns, .after = {"catalogue", "portfolios"},
    .generate = [](WorldBuild &b) { CampaignsStep(b).run(); });

} // namespace talvex::sim
