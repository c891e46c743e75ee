// Portfolios, locally and on Amazon.
#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

// Only budget_currency and state are required beyond the ids. budget_policy defaults to NO_CAP,
// and the budget amount, dates and in_budget may be NULL.
constexpr const char *kTables = R"sql(
CREATE TABLE ads_portfolios (
  id INTEGER PRIMARY KEY,
  platform_id TEXT NOT NULL,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  portfolio_name TEXT NOT NULL,
  budget_policy TEXT NOT NULL DEFAULT 'NO_CAP',
  budget_amount INTEGER,
  budget_currency TEXT NOT NULL,
  start_date TEXT,
  end_date TEXT,
  in_budget INTEGER,
  state TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_portfolios_account ON ads_portfolios(account_id);
)sql";

// Maps an absent optional to JSON null, so Amazon's portfolio copy always carries each key.
Json opt(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

// Each world portfolio becomes one local row and one Amazon copy at version 1, both with the same
// updated stamp.
void seed_portfolios(SeedContext &s) {
  s.insert("ads_portfolios",
           {"id", "platform_id", "enterprise_id", "account_id", "portfolio_name", "budget_policy",
            "budget_amount", "budget_currency", "start_date", "end_date", "in_budget", "state",
            "created_at", "updated_at"},
           s.world.portfolios, [&](BulkInsert::Row &r, const domain::Portfolio &x) {
             // Kind 6 keeps portfolio times apart from campaigns (7) and product ads (11).
             const Stamps t = s.stamps(6, x.id);
             // The values follow the column list one for one. The nullable fields are written as
             // they stand.
             r << x.id << x.platform_id << s.enterprise(x.enterprise_id) << x.account_id << x.name
               << x.budget_policy << x.budget_amount << x.budget_currency << x.start_date
               << x.end_date << x.in_budget << x.state << t.created << t.updated;
             // inBudget is turned into null inline when absent, with the same effect as opt.
             s.platform("portfolio", x.platform_id, x.account_id,
                        Json{{"name", x.name},
                             {"state", x.state},
                             {"budgetPolicy", x.budget_policy},
                             {"budgetAmount", opt(x.budget_amount)},
                             {"startDate", opt(x.start_date)},
                             {"endDate", opt(x.end_date)},
                             {"inBudget", x.in_budget ? Json(*x.in_budget) : Json(nullptr)}},
                        t.updated);
           });
}

} // namespace

// Runs after accounts. The campaigns slice runs after this one, because campaign rows and copies
// refer to portfolios.
TALVEX_DATA_SLICE(portfolios, .after = {"accounts"}, .tables = kTables, .seed = seed_portfolios);

} // namespace talvex::store::ads
