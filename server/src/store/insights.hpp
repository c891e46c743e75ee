#pragma once
// Insights, action previews and their executions: what a user was shown, what was approved and
// what became of it. Times here are real epoch ms (previews expire in real time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::insights {

struct CampaignHead {
  std::int64_t id = 0, account_id = 0;
  std::string platform_id, name, campaign_type, budget_type, status;
  std::optional<std::int64_t> budget; // hundredths
  std::optional<std::string> currency;
  std::int64_t updated_at = 0;
};
std::optional<CampaignHead> find_campaign(Connection &c, std::int64_t enterprise_id,
                                          std::int64_t campaign_id);
// Amazon's id of a campaign of any enterprise (test hooks).
std::optional<std::string> campaign_platform_id(Connection &c, std::int64_t campaign_id);
// The local record after Amazon confirmed a new budget; returns the new version stamp.
std::int64_t set_campaign_budget(Connection &c, std::int64_t campaign_id, std::int64_t budget,
                                 std::int64_t now);

struct Insight {
  std::string id;
  std::int64_t enterprise_id = 0, user_id = 0, campaign_id = 0;
  std::string scenario;
  Json proposals = Json::array();
  std::int64_t expires_at = 0;
};
void save_insight(Connection &c, const Insight &i);
std::optional<Insight> find_insight(Connection &c, const std::string &id);

struct Preview {
  std::string id, insight_id, proposal_id;
  std::int64_t enterprise_id = 0, user_id = 0, campaign_id = 0;
  std::int64_t before_budget = 0, amount = 0; // hundredths
  std::string currency, campaign_name, hash;
  std::int64_t expires_at = 0, created_at = 0;
};
void save_preview(Connection &c, const Preview &p);
std::optional<Preview> find_preview(Connection &c, const std::string &id);

struct Execution {
  std::string id, preview_id;
  std::int64_t enterprise_id = 0, user_id = 0, campaign_id = 0;
  std::string status; // pending, unknown, succeeded, rejected, reconciled_match, reconciled_different
  std::optional<std::string> reason;
  std::optional<std::int64_t> change_id, observed_budget;
  std::int64_t created_at = 0, updated_at = 0;
};
void insert_execution(Connection &c, const Execution &e);
std::optional<Execution> find_execution(Connection &c, const std::string &id);
void update_execution(Connection &c, const Execution &e);
// The user's latest executions for a campaign, newest first.
std::vector<Execution> user_executions(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t user_id, std::int64_t campaign_id, int limit);

// Demo data: per account a campaign whose budget capped it on most recent days.
struct DemoCandidate {
  std::int64_t account_id = 0, campaign_id = 0;
  std::string platform_id;
  std::int64_t min_spend = 0;
};
bool has_demo_candidates(Connection &c);
std::vector<DemoCandidate> demo_candidates(Connection &c, std::int64_t enterprise_id,
                                           const std::string &from, const std::string &to);
void mark_demo_candidate(Connection &c, std::int64_t campaign_id, std::int64_t budget,
                         std::int64_t now);

} // namespace talvex::store::insights
