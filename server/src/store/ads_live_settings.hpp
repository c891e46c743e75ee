#pragma once
// The server's copy of settings changed live on Amazon from the portfolio and placement pages:
// portfolios, campaign membership and placement adjustments, written after Amazon confirmed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "domain/platform_entity.hpp"
#include "store/database.hpp"

namespace talvex::store::live {

// Writes Amazon's portfolio into the local table (inserted when new); returns its local id.
std::int64_t save_portfolio(Connection &c, std::int64_t enterprise_id,
                            const domain::PlatformEntity &e, const std::string &currency,
                            std::int64_t now);
// The campaign's portfolio by Amazon id (none: unassigned).
void set_campaign_portfolio(Connection &c, std::int64_t campaign_id,
                            const std::optional<std::string> &portfolio_platform_id,
                            std::int64_t now);
void set_campaign_placements(Connection &c, std::int64_t campaign_id, int top, int rest,
                             int product, std::int64_t now);
// Local campaign ids of an account by Amazon id.
std::map<std::string, std::int64_t> campaign_ids(Connection &c, std::int64_t account_id);
// The account's currency, when it is the enterprise's.
std::optional<std::string> account_currency(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id);

} // namespace talvex::store::live
