// Demo data of guarded creation: two unresolved SP keyword requests of `admin` whose answers were
// lost, one that Amazon applied (a check finds it exactly once) and one it never saw (a check
// frees the list).

#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_entities.hpp"
#include "store/change_records.hpp"
#include "store/creation_ledger.hpp"
#include "store/identity.hpp"

namespace talvex::api {
namespace {

// One demo request: its request key, its keyword text, and whether the simulated platform gets the
// keyword as if Amazon had applied it.
struct OpenRequest {
  const char *key;
  const char *text;
  bool applied;
};
constexpr OpenRequest kRequests[] = {
    {"demo-open-applied-0001", "waterproof trail shoes", true},
    {"demo-open-lost-000002", "lightweight hiking boots", false},
};

void seed_open_attempts(http::Services &s, const std::string &seed) {
  if (seed != "demo")
    return;
  s.db.write([&](store::Connection &c) {
    auto company = store::find_company(c, "demo");
    auto admin = company ? store::find_user(c, company->id, "admin") : std::nullopt;
    if (!admin)
      return;
    // The first request's ledger entry marks an earlier seeding, so running the seed again adds
    // nothing.
    if (store::ledger::find(c, company->id, admin->id, kRequests[0].key))
      return; // seeded before
    // Without a live Sponsored Products ad group there is no parent for the keywords, and nothing
    // is seeded.
    auto group = store::entities::first_live_ad_group(c, company->id, "sponsoredProducts");
    if (!group)
      return;
    const auto parent = store::entities::find_ad_group_parent(c, company->id, *group);
    const std::int64_t now = store::now_ms();
    int n = 0;
    for (const OpenRequest &r : kRequests) {
      // The body as Amazon would have received it, addressed with platform ids and bid 85. The
      // ledger request below uses the local ad group id and bid 0.85.
      const Json amazon = {{"campaignId", parent->campaign_platform_id},
                           {"adGroupId", parent->ad_group_platform_id},
                           {"keywordText", r.text},
                           {"matchType", "exact"},
                           {"level", "adGroup"},
                           {"isNegative", false},
                           {"bid", 85},
                           {"state", "enabled"}};
      store::ledger::Attempt a;
      a.enterprise_id = company->id;
      a.user_id = admin->id;
      a.resource = "keyword";
      a.request_key = r.key;
      a.account_id = parent->account_id;
      a.profile_id = parent->profile_id;
      a.campaign_id = parent->campaign_id;
      a.ad_group_id = parent->ad_group_id;
      // The attempt's request takes the form a client sends, with local ids and its requestKey.
      a.request = {{"adGroupId", std::to_string(*group)},
                   {"keywordText", r.text},
                   {"matchType", "exact"},
                   {"bid", 0.85},
                   {"state", "enabled"},
                   {"campaignType", "sponsoredProducts"},
                   {"isNegative", false},
                   {"requestKey", r.key}};
      // As a repeat of this request will hash it: its members without the request key.
      Json payload = a.request;
      payload.erase("requestKey");
      a.payload_hash =
          crypto::sha256_hex(Json{{"resource", a.resource}, {"request", payload}}.dump());
      // Spaces the attempts an hour apart in the past. The first is created two hours before `now`
      // (2 - 0), the second one hour before (2 - 1).
      a.created_at = now - (2 - n++) * 3600 * 1000;
      const auto id = store::ledger::open(c, a);
      store::ChangeRecord change;
      change.company_id = company->id;
      change.account_id = parent->account_id;
      change.user_id = admin->id;
      change.entity_kind = "keyword";
      change.action = "create";
      change.source = "manual";
      change.intent_kind = "keyword.create";
      // The intent key ties the change record to the ledger attempt through the attempt's id.
      change.intent_key = "attempt-" + std::to_string(*id);
      change.request = amazon;
      change.created_at = a.created_at;
      const auto change_id = store::open_change(c, change);
      // The change and the attempt both settle as unknown with the same reason and time. The
      // attempt is then linked to its change, leaving the unresolved pair that a later check works
      // from.
      store::settle_change(c, change_id, "unknown", "the answer from Amazon was lost", now);
      store::ledger::set_change(c, *id, change_id);
      store::ledger::settle(c, *id, "unknown", "the answer from Amazon was lost", std::nullopt,
                            std::nullopt, now);
      // Only the applied request leaves a keyword on the simulated platform, carrying the data
      // Amazon was sent. The other leaves nothing there.
      if (r.applied) {
        domain::PlatformEntity e;
        e.kind = "keyword";
        // The platform id is derived from the attempt id, so each seeded keyword gets its own.
        e.platform_id = "9" + std::to_string(100000000000000000LL + *id);
        e.account_id = parent->account_id;
        e.data = amazon;
        e.updated_at = a.created_at;
        sim::Platform::put(c, e);
      }
    }
  });
}

} // namespace

// Registers only a seed hook for this family: no routes and no start hook.
TALVEX_FAMILY(ads_guarded_creation_seed, .seed = seed_open_attempts);

} // namespace talvex::api
