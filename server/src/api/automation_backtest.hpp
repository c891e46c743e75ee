#pragma once
// Rule backtest: replays the hourly runs of the last `days` completed local days with the same
// planning function as the live runs, starting from the state the objects really had then (bids
// and states rolled back through the executions and the operation log), applying other sources'
// changes at their times and its own simulated changes in place of the rule's real ones.
// Conditions read the real facts. Read-only.
#include <cstdint>

#include "api/automation_definition.hpp"
#include "core/json.hpp"
#include "http/router.hpp"
#include "store/database.hpp"

namespace talvex::automation {

struct BacktestInput {
  std::int64_t company_id = 0;
  std::int64_t account_id = 0;
  std::int64_t rule_id = 0; // 0: an unsaved draft
  Definition definition;
  int days = 7;
  std::int64_t now_ms = 0;
};

// {days: [{date, checked, matched, changes, blocked, projected}], totals}
Json backtest(store::Connection &c, const BacktestInput &in);

void backtest_routes(http::Router &r);

} // namespace talvex::automation
