/*
 * Writes Amazon-confirmed portfolio and campaign settings into the local tables and reads the
 * lookups those writes need. Each update sets updated_at to MAX(now, updated_at + 1), so a row's
 * updated_at rises on every write even when the clock has not moved past it.
 */
#include "store/ads_live_settings.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::live {

namespace {
std::optional<std::string> opt_text(const Json &data, const char *key) {
  // A key that is missing or holds a non-string value gives no text.
  if (!data.contains(key) || !data[key].is_string())
    return std::nullopt;
  return data[key].get<std::string>();
}
} // namespace

std::int64_t save_portfolio(Connection &c, std::int64_t enterprise_id,
                            const domain::PlatformEntity &e, const std::string &currency,
                            std::int64_t now) {
  const Json &d = e.data;
  std::optional<std::int64_t> amount;
  // A non-numeric budget and a non-boolean inBudget are both stored as absent.
  if (d.contains("budgetAmount") && d["budgetAmount"].is_number())
    amount = d["budgetAmount"].get<std::int64_t>();
  std::optional<std::int64_t> in_budget;
  if (d.contains("inBudget") && d["inBudget"].is_boolean())
    in_budget = d["inBudget"].get<bool>() ? 1 : 0;
  // The existing row is matched by Amazon id within the account, whatever its enterprise.
  const auto existing = c.scalar_int(
      "SELECT id FROM ads_portfolios WHERE platform_id = ? AND account_id = ?", e.platform_id,
      e.account_id);
  if (existing) {
    // An update keeps the row's enterprise and currency as they were. Missing members fall back to
    // an empty name, the NO_CAP policy and the enabled state, as on insert.
    c.exec("UPDATE ads_portfolios SET portfolio_name = ?2, budget_policy = ?3, budget_amount = ?4, "
           "start_date = ?5, end_date = ?6, in_budget = ?7, state = ?8, "
           "updated_at = MAX(?9, updated_at + 1) WHERE id = ?1",
           *existing, d.value("name", ""), d.value("budgetPolicy", "NO_CAP"), amount,
           opt_text(d, "startDate"), opt_text(d, "endDate"), in_budget, d.value("state", "enabled"),
           now);
    return *existing;
  }
  c.exec("INSERT INTO ads_portfolios (platform_id, enterprise_id, account_id, portfolio_name, "
         "budget_policy, budget_amount, budget_currency, start_date, end_date, in_budget, state, "
         "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.platform_id, enterprise_id, e.account_id, d.value("name", ""),
         d.value("budgetPolicy", "NO_CAP"), amount, currency, opt_text(d, "startDate"),
         opt_text(d, "endDate"), in_budget, d.value("state", "enabled"), now, now);
  return c.last_insert_rowid();
}

void set_campaign_portfolio(Connection &c, std::int64_t campaign_id,
                            const std::optional<std::string> &portfolio_platform_id,
                            std::int64_t now) {
  // The portfolio is looked up within the campaign's own account. When no portfolio there has the
  // given Amazon id, the subquery yields NULL and the campaign ends up without a portfolio.
  c.exec("UPDATE ads_campaigns SET portfolio_id = (SELECT p.id FROM ads_portfolios p "
         "WHERE p.platform_id = ?2 AND p.account_id = ads_campaigns.account_id), "
         "updated_at = MAX(?3, updated_at + 1) WHERE id = ?1",
         campaign_id, portfolio_platform_id, now);
}

void set_campaign_placements(Connection &c, std::int64_t campaign_id, int top, int rest,
                             int product, std::int64_t now) {
  c.exec("UPDATE ads_campaigns SET placement_top = ?2, placement_rest = ?3, "
         "placement_product = ?4, updated_at = MAX(?5, updated_at + 1) WHERE id = ?1",
         campaign_id, top, rest, product, now);
}

std::map<std::string, std::int64_t> campaign_ids(Connection &c, std::int64_t account_id) {
  std::map<std::string, std::int64_t> out;
  auto s = c.query("SELECT platform_id, id FROM ads_campaigns WHERE account_id = ?", account_id);
  while (s.step())
    out[s.text(0)] = s.int64(1);
  return out;
}

std::optional<std::string> account_currency(Connection &c, std::int64_t enterprise_id,
                                            std::int64_t account_id) {
  // Empty when the account does not exist or belongs to another enterprise.
  return c.scalar_text("SELECT currency_code FROM ads_accounts WHERE id = ? AND enterprise_id = ?",
                       account_id, enterprise_id);
}

} // namespace talvex::store::live
