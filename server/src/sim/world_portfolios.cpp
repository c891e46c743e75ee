// Portfolios: each account's budget groups, one of every budget policy.
#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

// Adds each account's portfolios; its slice runs after accounts, and later steps draw on the ids
// it records.
class PortfoliosStep {
public:
  explicit PortfoliosStep(WorldBuild &b) : b_(b), options_(b.options), w_(b.world) {}

  void run() {
    for (const Account &a : w_.accounts)
      add(a);
  }

private:
  void add(const Account &a) {
    const Marketplace *mp = find_marketplace(a.marketplace_id);
    AccountBuild &ab = b_.of(a);
    const int shop_kind = ab.shop_kind;
    const double per_usd = mp->per_usd;
    // As in the catalogue, money rounds yen with 10000 and every other currency with 100.
    const std::int64_t step = std::string(mp->currency) == "JPY" ? 100 : 1;
    // Portfolios.
    {
      struct P {
        const char *name;
        const char *policy;
        double usd;
        std::optional<bool> in_budget;
        const char *state;
      };
      // Every account gets these three plans; the archived fourth plan is added only for account 1
      // when its shop_kind is 1.
      std::vector<P> plans = {{"Brand Defense", "NO_CAP", 0, std::nullopt, "enabled"},
                              {"Always On", "MONTHLY_RECURRING", 3000, true, "enabled"},
                              {"Launch Window", "DATE_RANGE", 1500, false, "enabled"}};
      if (shop_kind == 1 && a.id == 1)
        plans.push_back({"Holiday 2023", "DATE_RANGE", 800, std::nullopt, "ARCHIVED"});
      // Dates are counted from today in the account's own timezone.
      const std::int64_t today = b_.today_of(a.timezone);
      for (const P &pp : plans) {
        Portfolio p;
        p.id = static_cast<std::int64_t>(w_.portfolios.size()) + 1;
        p.platform_id = platform_id(options_.seed, 7, static_cast<std::uint64_t>(p.id));
        p.account_id = a.id;
        p.enterprise_id = a.enterprise_id;
        p.name = pp.name;
        p.budget_policy = pp.policy;
        // A plan with no amount, such as the uncapped one, leaves budget_amount unset.
        if (pp.usd > 0)
          p.budget_amount = money(pp.usd, per_usd, step == 100 ? 10000 : 100);
        p.budget_currency = a.currency;
        // Date ranges start 30 days back and end 30 days ahead, or 5 days back for the archived
        // plan, so its range is already over. A monthly recurring budget starts 200 days back and
        // has no end.
        if (std::string(pp.policy) == "DATE_RANGE") {
          p.start_date = format_day(today - 30);
          p.end_date = format_day(std::string(pp.state) == "ARCHIVED" ? today - 5 : today + 30);
        } else if (std::string(pp.policy) == "MONTHLY_RECURRING") {
          p.start_date = format_day(today - 200);
        }
        p.in_budget = pp.in_budget;
        p.state = pp.state;
        // Archived portfolios are stored but left out of portfolio_ids, so later steps that pick
        // from that list never attach anything to them.
        if (p.state != "ARCHIVED")
          ab.portfolio_ids.push_back(p.id);
        w_.portfolios.push_back(p);
      }
    }
  }

  WorldBuild &b_;
  const WorldOptions &options_;
  World &w_;
};

} // namespace

TALVEX_DATA_SLICE(
    portfolios, .after = {"accounts"}, .generate = [](WorldBuild &b) { PortfoliosStep(b).run(); });

} // namespace talvex::sim
