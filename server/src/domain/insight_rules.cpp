/*
 * Turns one campaign's daily rows into the JSON findings, evidence and proposals of a Result by
 * fixed rules. analyse sums the current and previous periods. It derives ACOS, CPC, the spend
 * change and the number of budget-capped days, and records each figure as an evidence item. It
 * then builds one performance finding and, in the budget_candidates scenario, at most one
 * budget-raise proposal citing evidence ids. Money stays integer hundredths until money(), CPC or
 * the proposal divides it by 100.
 */
#include "domain/insight_rules.hpp"

#include <cmath>

namespace talvex::domain::insight {
namespace {

struct Totals {
  std::int64_t impressions = 0, clicks = 0, spend = 0;
  // sales and orders start at 0 rather than empty, so a sum begins as known. One day lacking the
  // figure makes the total unknown for the whole period.
  std::optional<std::int64_t> sales = 0, orders = 0;
  int days = 0;
};

Totals sum(const std::vector<Day> &days) {
  Totals t;
  for (const Day &d : days) {
    t.impressions += d.impressions;
    t.clicks += d.clicks;
    t.spend += d.spend;
    t.sales = t.sales && d.sales ? std::optional(*t.sales + *d.sales) : std::nullopt;
    t.orders = t.orders && d.orders ? std::optional(*t.orders + *d.orders) : std::nullopt;
    ++t.days;
  }
  return t;
}

std::optional<double> acos_of(const Totals &t) {
  // Unknown or zero sales give no ACOS, which also avoids dividing by zero. Spend and sales are
  // both in hundredths, so the ratio needs no scaling.
  if (!t.sales || *t.sales <= 0)
    return std::nullopt;
  return static_cast<double>(t.spend) / static_cast<double>(*t.sales);
}

Json money(std::optional<std::int64_t> v) {
  return v ? Json(static_cast<double>(*v) / 100.0) : Json(nullptr);
}
Json ratio(std::optional<double> v) {
  // Rounds to four decimals, e.g. 0.123456 → 0.1235.
  return v ? Json(std::round(*v * 10000.0) / 10000.0) : Json(nullptr);
}
std::string percent_text(double v) {
  char buf[32];
  // Example: 0.2534 → "25.3%".
  std::snprintf(buf, sizeof buf, "%.1f%%", v * 100.0);
  return buf;
}

} // namespace

std::int64_t currency_step(const std::string &currency) {
  // JPY and KRW step by 100 hundredths (one whole unit), and every other currency by 1.
  return currency == "JPY" || currency == "KRW" ? 100 : 1;
}

Result analyse(const Input &in) {
  Result r;
  const std::string period = in.from + " — " + in.to;
  // Without rows there is a single finding, with no evidence and no proposals.
  if (in.days.empty()) {
    r.source = "no-data";
    r.data_quality = "insufficient";
    r.findings.push_back({{"id", "no-data"},
                          {"summary", "所选时段没有该活动的报表数据，无法分析。"},
                          {"dataQuality", "insufficient"},
                          {"limitations", {"没有报表行不代表零花费；请确认报表已回传或换一个时段。"}}});
    return r;
  }
  const Totals now = sum(in.days), before = sum(in.previous);
  r.source = "rules";
  // Example: 7 days and 100 clicks are sufficient, and 5 days with 40 clicks are limited. Fewer
  // than 3 days or fewer than 20 clicks are insufficient.
  r.data_quality = now.days >= 7 && now.clicks >= 100 ? "sufficient"
                   : now.days >= 3 && now.clicks >= 20 ? "limited"
                                                       : "insufficient";
  int capped = 0;
  // A day counts once its spend reaches kCappedShare of the budget. With a budget of 10000
  // (100.00), days spending 9500 or more count. The comparison adds 0 or 1.
  if (in.daily_budget && *in.daily_budget > 0)
    for (const Day &d : in.days)
      capped += static_cast<double>(d.spend) >= kCappedShare * static_cast<double>(*in.daily_budget);
  const auto acos = acos_of(now);
  const std::optional<double> cpc =
      now.clicks > 0 ? std::optional(static_cast<double>(now.spend) / 100.0 / now.clicks)
                     : std::nullopt;
  std::optional<double> change;
  // The change is relative to the previous spend: 12000 after 10000 gives 0.2. It is left empty
  // when the previous period spent nothing.
  if (before.spend > 0)
    change = static_cast<double>(now.spend - before.spend) / static_cast<double>(before.spend);

  auto evidence = [&](const char *id, const char *label, Json value, const char *unit) {
    r.evidence.push_back(
        {{"id", id}, {"label", label}, {"value", std::move(value)}, {"unit", unit}, {"period", period}});
  };
  evidence("spend", "花费", money(now.spend), in.currency.c_str());
  evidence("sales", "广告销售额", money(now.sales), in.currency.c_str());
  evidence("acos", "ACOS", ratio(acos), "%");
  evidence("account-acos", "账户 ACOS", ratio(in.account_acos), "%");
  evidence("cpc", "CPC", cpc ? Json(std::round(*cpc * 100.0) / 100.0) : Json(nullptr),
           in.currency.c_str());
  evidence("clicks", "点击量", now.clicks, "");
  evidence("days", "有数据天数", now.days, "天");
  evidence("capped-days", "预算封顶天数", capped, "天");
  evidence("spend-change", "花费较上期变化", ratio(change), "%");

  Json limitations = Json::array();
  if (r.data_quality != "sufficient")
    limitations.push_back("数据量有限：有数据 " + std::to_string(now.days) + " 天、点击 " +
                          std::to_string(now.clicks) + " 次，结论仅供参考。");
  if (!now.sales)
    limitations.push_back("所选归因窗口下部分数据没有销售额，ACOS 无法计算。");
  if (!in.daily_budget)
    limitations.push_back("活动没有每日预算，无法判断预算是否封顶。");

  std::string summary;
  // Known zero sales with clicks take precedence over the ACOS comparison.
  if (now.clicks > 0 && now.sales && *now.sales == 0)
    summary = "本期 " + std::to_string(now.clicks) + " 次点击没有带来归因销售，请核查关键词与商品页。";
  else if (acos && in.account_acos)
    summary = std::string("本期 ACOS ") + percent_text(*acos) +
              (*acos <= *in.account_acos ? "，不高于账户整体 " : "，高于账户整体 ") +
              percent_text(*in.account_acos) + "。";
  else
    summary = "本期花费与点击已汇总，销售数据不足以判断效率。";
  if (change)
    summary += std::string(" 花费较上期") + (*change >= 0 ? "增加 " : "减少 ") +
               percent_text(std::fabs(*change)) + "。";
  if (capped > 0)
    summary += " 有 " + std::to_string(capped) + " 天花费接近或达到每日预算。";
  r.findings.push_back({{"id", "performance"},
                        {"summary", summary},
                        {"dataQuality", r.data_quality},
                        {"limitations", limitations}});

  // A raise needs all of these: the budget_candidates scenario, a budget, three or more capped
  // days, ACOS no higher than the account's, and data better than insufficient.
  if (in.scenario == "budget_candidates" && in.daily_budget && capped >= 3 && acos &&
      in.account_acos && *acos <= *in.account_acos && r.data_quality != "insufficient") {
    const std::int64_t step = currency_step(in.currency);
    // The budget is raised 20% in integers, then rounded up to the currency step. For JPY, 12345 →
    // 14814 → 14900; with a step of 1 it stays 14814.
    const std::int64_t raised = *in.daily_budget * 6 / 5;
    const std::int64_t amount = (raised + step - 1) / step * step;
    r.proposals.push_back(
        {{"id", "budget-raise"},
         {"reason", "预算封顶 " + std::to_string(capped) + " 天，且 ACOS " + percent_text(*acos) +
                        " 不高于账户整体 " + percent_text(*in.account_acos) +
                        "，建议每日预算提高 20%。"},
         {"action",
          {{"campaignId", in.campaign_id},
           {"amount", static_cast<double>(amount) / 100.0},
           {"currency", in.currency}}},
         {"evidenceIds", {"capped-days", "acos", "account-acos"}}});
  }
  return r;
}

} // namespace talvex::domain::insight
