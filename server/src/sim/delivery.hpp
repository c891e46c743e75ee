#pragma once
// Why Amazon reports a campaign as not delivering, from explicit states only: the campaign's own
// copy, its portfolio, the account's standing and today's budget usage. A campaign whose copy was
// not read has an unknown issue; one that serves has none.
#include <optional>
#include <string>

namespace talvex::sim {

struct DeliveryFacts {
  bool copy_read = false;
  std::string state;                  // enabled / paused / archived
  std::optional<std::string> start_date, end_date, today; // YYYY-MM-DD
  bool portfolio_out_of_budget = false;
  bool payment_failure = false;
  bool account_limit = false;
  bool creative_rejected = false;
  bool incomplete = false;            // no ad group or no product ad
  std::optional<double> usage_percent;
};

struct Delivery {
  std::optional<std::string> issue;          // monitoring's issue names; none when serving
  std::optional<std::string> serving_status; // Amazon's text; none when not read
};

Delivery derive_delivery(const DeliveryFacts &f);

} // namespace talvex::sim
