#pragma once
// Demo alert rules and inbox tasks for every active account of an enterprise.
#include <cstdint>

#include "store/database.hpp"

namespace talvex::store::alerts {

// Five enabled rules and one disabled per account, and 32 inbox tasks in every status and
// severity (account and campaign tasks, some without a rule); `extra_rules` more enabled rules
// spread over the accounts (load tests). Returns the rules created; nothing when seeded already.
int seed_demo(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now, int extra_rules);

} // namespace talvex::store::alerts
