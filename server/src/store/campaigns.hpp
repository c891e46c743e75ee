#pragma once
// SQL of campaigns as the API lists and changes them: rows with their account's currency, the
// open (pending or unknown) change of each, and the writes of the change path, of sync and of
// reconcile. Money is hundredths of the account currency; `updated_at` is the version.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "domain/platform_entity.hpp"
#include "store/database.hpp"

namespace talvex::store::campaigns {

struct Row {
  std::int64_t id = 0;
  std::string platform_id;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::string profile_id;
  std::optional<std::int64_t> portfolio_id;
  std::string campaign_type; // sponsoredProducts | sponsoredBrands | sponsoredDisplay
  std::string name;
  std::string status; // enabled | paused | archived
  std::string targeting_type;
  std::optional<std::int64_t> budget; // daily, hundredths
  std::string budget_type;
  std::optional<std::string> bidding_strategy, start_date, end_date;
  std::int64_t created_at = 0, updated_at = 0;
  // The account's
  std::string currency;
  std::string marketplace_id;
  bool account_usable = true; // connected and authorized: changes reach Amazon
};

struct Filter {
  std::int64_t enterprise_id = 0;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> campaign_type; // long form
  std::optional<std::string> status;
  std::vector<std::int64_t> ids; // empty: any
};

// In id order.
std::vector<Row> list(Connection &c, const Filter &f);
std::optional<Row> find(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// The enterprise's accounts that hold campaigns, in id order.
std::vector<std::int64_t> accounts_with_campaigns(Connection &c, std::int64_t enterprise_id);
std::optional<Row> find_by_platform_id(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t account_id, const std::string &platform_id);

// The open change of each campaign that has one: {changeId, action, state, requested, message,
// createdAt}. `requested` is what was sent, in the API's field names.
std::map<std::int64_t, Json> open_changes(Connection &c, std::int64_t enterprise_id,
                                          const std::vector<std::int64_t> &ids);
// Open unknown changes of the enterprise's campaigns (of one account when given): change ids by
// campaign id.
std::vector<std::pair<std::int64_t, std::int64_t>>
unknown_changes(Connection &c, std::int64_t enterprise_id, std::optional<std::int64_t> account_id);

// Fields a change may set, in the platform's terms (budget in hundredths).
struct Fields {
  std::optional<std::string> name;
  std::optional<std::string> status;
  std::optional<std::int64_t> budget;
  std::optional<std::string> bidding_strategy;
  std::optional<std::string> start_date;
  std::optional<std::optional<std::string>> end_date;
  std::optional<std::string> targeting_type;
};
// Fields from Amazon's data of a campaign (name, state, budgetAmount, …).
Fields fields_from_platform(const Json &data);
// The members of `f` that differ from the row.
Fields differences(const Row &r, const Fields &f);
bool empty(const Fields &f);

// Sets the fields and a new version; returns the row as it is now.
Row update(Connection &c, const Row &r, const Fields &f, std::int64_t now);
// A campaign Amazon holds that this server did not: inserted with Amazon's values.
Row insert_from_platform(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                         const domain::PlatformEntity &e, std::int64_t now);

// The account of the enterprise, when it is one: {usable}.
struct AccountInfo {
  std::int64_t id = 0;
  std::string profile_id;
  bool usable = false;
};
std::optional<AccountInfo> account(Connection &c, std::int64_t enterprise_id,
                                   std::int64_t account_id);

} // namespace talvex::store::campaigns
