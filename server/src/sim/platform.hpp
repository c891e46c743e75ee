#pragma once
// The simulated Amazon Ads platform. Every change that "reaches Amazon" passes through here and
// nowhere else: it waits the simulated latency, then Amazon confirms it, rejects it with a reason,
// or the answer is lost (unknown: the change may or may not have been applied). Outcome rates,
// forced outcomes and latency come from the fault settings (store/fault_settings.hpp), which tests
// set through PUT /api/v1/test-hooks/faults.
//
// Amazon's own copy of each entity (store/platform_copies.hpp) changes only here. The server's
// records are its view of that copy; sync and reconcile compare the two through the read calls,
// which never change anything and never fail by fault settings.
//
// Entity data is a JSON object in the server's field names (amounts in hundredths):
//   campaign      name, state, campaignType, targetingType, budgetAmount, biddingStrategy,
//                 startDate, endDate, portfolioId, placements {top, restOfSearch, productPage}
//   adGroup       campaignId, name, state, defaultBid
//   keyword       campaignId, adGroupId, keywordText, matchType, bid, state, level, isNegative
//   productTarget campaignId, adGroupId, targetKind, targetValue, bid, state, level, isNegative
//   productAd     campaignId, adGroupId, asin, sku, state
//   portfolio     name, state, budgetPolicy, budgetAmount, startDate, endDate, inBudget
//   storePage     profileId, entityId, storePageId, brandEntityId, storeName, storePageUrl,
//                 storePageName, state, asins
// campaignId / adGroupId / portfolioId inside the data are Amazon ids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "domain/platform_entity.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::sim {

using domain::PlatformEntity;

struct PlatformResult {
  store::PlatformOutcome outcome = store::PlatformOutcome::Confirmed;
  std::string message;                  // rejected: why; unknown: what went wrong
  std::string platform_id;              // creations: known only when confirmed
  std::optional<PlatformEntity> entity; // confirmed: what Amazon holds now

  bool confirmed() const { return outcome == store::PlatformOutcome::Confirmed; }
  bool rejected() const { return outcome == store::PlatformOutcome::Rejected; }
  bool unknown() const { return outcome == store::PlatformOutcome::Unknown; }
  std::string_view outcome_name() const { return store::outcome_name(outcome); }
};

class Platform {
public:
  Platform(store::Database &db, store::FaultControl &faults) : db_(db), faults_(faults) {}

  // Changes. Call them outside any open write transaction: Amazon commits on its own, whatever
  // becomes of the caller's transaction. The fault operation name is "<kind>.create" or
  // "<kind>.update" (e.g. "campaign.update").
  PlatformResult create(std::string_view kind, std::int64_t account_id, const Json &fields);
  // Members of `changes` replace those of the entity; a null member removes one.
  PlatformResult update(std::string_view kind, std::string_view platform_id, const Json &changes);

  // Reads.
  std::optional<PlatformEntity> read(std::string_view kind, std::string_view platform_id) const;
  // Many entities in one read, named by (kind, platform id): each once, in no particular order;
  // those Amazon does not hold are absent.
  std::vector<PlatformEntity>
  read_many(const std::vector<std::pair<std::string, std::string>> &keys) const;
  std::vector<PlatformEntity> list(std::string_view kind, std::int64_t account_id) const;
  // The account's entities whose data holds every member of `match` with an equal value.
  std::vector<PlatformEntity> find(std::string_view kind, std::int64_t account_id,
                                   const Json &match) const;

  // Amazon's state as first fetched (seeding); no latency, no faults, inside the caller's
  // transaction.
  static void put(store::Connection &c, const PlatformEntity &e);

private:
  void check_outside_transaction();
  store::Database &db_;
  store::FaultControl &faults_;
};

} // namespace talvex::sim
