// Campaign details the generator does not make on its own: in the first US account of the main
// enterprise one campaign has no budget, and Amazon's copy has drifted from the local one (a
// budget changed and a campaign paused in Amazon's console, a campaign created there), so a sync
// visibly changes something.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"
#include "store/platform_copies.hpp"

namespace talvex::store::ads {
namespace {

constexpr const char *kFirstUS = "ATVPDKIKX0DER";

void seed_drift(SeedContext &s) {
  const domain::World &w = s.world;
  const domain::Account *us = nullptr;
  for (const domain::Account &a : w.accounts)
    if (a.marketplace_id == kFirstUS) {
      us = &a;
      break;
    }
  if (!us)
    return;
  std::vector<const domain::Campaign *> enabled;
  for (const domain::Campaign &c : w.campaigns)
    if (c.account_id == us->id && c.type == domain::AdType::SP && c.status == "enabled")
      enabled.push_back(&c);
  if (enabled.size() < 4)
    return;
  s.finish(); // Amazon's copies written so far, before they are changed below

  // The last enabled campaigns, away from the ones the lists show first.
  const domain::Campaign &unbudgeted = *enabled[enabled.size() - 1];
  const domain::Campaign &rebudgeted = *enabled[enabled.size() - 2];
  const domain::Campaign &paused = *enabled[enabled.size() - 3];
  s.c.exec("UPDATE ads_campaigns SET budget_amount = NULL WHERE id = ?", unbudgeted.id);
  auto drift = [&](const domain::Campaign &c, const Json &changes) {
    auto copy = find_platform_copy(s.c, "campaign", c.platform_id);
    if (!copy)
      return;
    for (auto it = changes.begin(); it != changes.end(); ++it)
      copy->data[it.key()] = it.value();
    copy->version += 1;
    copy->updated_at = s.now;
    put_platform_copy(s.c, *copy);
  };
  drift(unbudgeted, {{"budgetAmount", nullptr}});
  drift(rebudgeted, {{"budgetAmount", rebudgeted.budget + 500}});
  drift(paused, {{"state", "paused"}});

  // Created in Amazon's console: only Amazon knows it until a sync.
  domain::PlatformEntity created;
  created.kind = "campaign";
  // Beyond the generator's ids of kind 2 (campaigns), so it cannot collide with one.
  created.platform_id = std::to_string(290000000000000000LL + us->id);
  created.account_id = us->id;
  created.data = {{"name", paused.name.substr(0, paused.name.find(" | ")) + " | sp | Console launch"},
                  {"state", "enabled"},
                  {"campaignType", "sponsoredProducts"},
                  {"targetingType", "auto"},
                  {"budgetAmount", 2500},
                  {"biddingStrategy", "AUTO_FOR_SALES"},
                  {"startDate", paused.start_date},
                  {"endDate", nullptr},
                  {"portfolioId", nullptr}};
  created.updated_at = s.now;
  put_platform_copy(s.c, created);
}

} // namespace

TALVEX_DATA_SLICE(campaign_drift, .after = {"campaigns", "facts"}, .seed = seed_drift);

} // namespace talvex::store::ads
