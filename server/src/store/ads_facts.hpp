#pragma once
// Writing the fact tables: the seed's history, and keeping them up with the clock (completed
// days become daily rows, today's past hours hourly rows), always from the same deterministic
// model (sim/facts.hpp) and the entities' current state.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/fact_stream.hpp"
#include "sim/facts.hpp"
#include "store/database.hpp"

namespace talvex::store {

class BulkInsert;

// Writes keyword/target rows, product rows and the per-campaign roll-up (ads_fact_campaign_daily)
// of each day it is given; rows are buffered, so call finish() before the transaction commits.
class FactWriter {
public:
  explicit FactWriter(Connection &c);
  ~FactWriter();
  // The completed days from first_day to last_day (inclusive) of an account's campaigns, day by
  // day (the tables' key order), then today's hours before `hour`. Days before `detail_from` get
  // only their per-campaign roll-up, without keyword, target and product rows. The facts are
  // generated on a second thread while this one writes them.
  void account(std::uint64_t seed, const std::vector<sim::FactCampaign> &campaigns,
               std::int64_t first_day, std::int64_t last_day, std::int64_t today, int hour,
               std::int64_t detail_from = std::numeric_limits<std::int64_t>::min());
  void finish();
  std::int64_t rows() const;

private:
  void write(const sim::CampaignFacts &f);

  std::unique_ptr<BulkInsert> daily_, hourly_, product_, campaign_;
};

// The seed the facts were generated from (ads_meta), if any.
std::optional<std::uint64_t> fact_seed(Connection &c);

// The campaigns of an account as the fact model sees them today: what serves is what is enabled
// now (campaign, ad group, keyword or target, and at least one product ad).
std::vector<sim::FactCampaign> fact_campaigns_of_account(Connection &c, std::int64_t account_id,
                                                         std::uint64_t seed);

struct AdvanceReport {
  int accounts = 0;
  int days_completed = 0;
  std::int64_t rows = 0;
};
// Brings every authorized account's facts up to `now_ms` (simulated): days completed since the
// last run get their daily rows, today is rewritten up to the current local hour. Accounts
// without any facts start today. Idempotent.
AdvanceReport advance_facts(Database &db, std::int64_t now_ms);

} // namespace talvex::store
