/*
 * Picks one delivery issue and serving status from the facts by a fixed priority: unread copy,
 * then paused or archived, then the schedule, payment failure, account budget, portfolio budget,
 * campaign budget, creative rejection and incompleteness. The first check that matches wins, and a
 * campaign that matches none is serving and has no issue.
 */
#include "sim/delivery.hpp"

namespace talvex::sim {

Delivery derive_delivery(const DeliveryFacts &f) {
  if (!f.copy_read)
    return {"unknown", std::nullopt};
  if (f.state == "paused" || f.state == "archived")
    return {"paused", f.state == "paused" ? "CAMPAIGN_PAUSED" : "CAMPAIGN_ARCHIVED"};
  // The dates are compared as strings, which orders YYYY-MM-DD values correctly; a missing or
  // empty date skips the check.
  if (f.today && f.start_date && !f.start_date->empty() && *f.today < *f.start_date)
    return {"schedule", "PENDING_START_DATE"};
  if (f.today && f.end_date && !f.end_date->empty() && *f.today > *f.end_date)
    return {"schedule", "ENDED"};
  if (f.payment_failure)
    return {"payment", "ADVERTISER_PAYMENT_FAILURE"};
  if (f.account_limit)
    return {"account_budget", "ACCOUNT_OUT_OF_BUDGET"};
  if (f.portfolio_out_of_budget)
    return {"portfolio_budget", "PORTFOLIO_OUT_OF_BUDGET"};
  if (f.usage_percent && *f.usage_percent >= 100.0)
    return {"campaign_budget", "CAMPAIGN_OUT_OF_BUDGET"};
  if (f.creative_rejected)
    return {"review", "AD_POLICING_SUSPENDED"};
  if (f.incomplete)
    return {"incomplete", "CAMPAIGN_INCOMPLETE"};
  return {std::nullopt, "CAMPAIGN_STATUS_ENABLED"};
}

} // namespace talvex::sim
