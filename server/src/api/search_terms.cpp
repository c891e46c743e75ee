// GET /ads/reports/search-terms: the 500 search terms of an account (optionally of one campaign)
// with the most spend in a period, per campaign, ad group and term.
#include <algorithm>

#include "api/search_term_rows.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"

namespace talvex::api {
namespace {

// Applied after sorting by spend, so the reply holds the 500 rows with the most spend.
constexpr std::size_t kMaxTerms = 500;

[[noreturn]] void invalid(const std::string &field, const std::string &message) {
  throw http::ApiError(422, "invalid_field", message, {{"field", field}});
}

// A missing or unreadable date is a 422 on that parameter. The parsed day is formatted back, so
// the caller's to < from compares canonical YYYY-MM-DD text, which orders like dates.
std::string day_param(http::Ctx &c, const char *name) {
  const auto v = c.query(name);
  const auto d = v ? sim::parse_day(*v) : std::nullopt;
  if (!d)
    invalid(name, std::string(name) + " must be a date YYYY-MM-DD");
  return sim::format_day(*d);
}

// A zero ad group id becomes null. acos is spend divided by sales, both integer cents (250 over
// 1000 gives 0.25). It is null when sales are absent or zero.
Json term_json(const reports::TermRow &t) {
  const auto &m = t.m;
  return Json{{"searchTerm", t.term},
              {"campaignId", std::to_string(t.campaign_id)},
              {"adGroupId", t.ad_group_id ? Json(std::to_string(t.ad_group_id)) : Json(nullptr)},
              {"impressions", m.impressions},
              {"clicks", m.clicks},
              {"spend", store::ads::money(m.spend)},
              {"sales", store::ads::money(m.sales)},
              {"orders", m.orders ? Json(*m.orders) : Json(nullptr)},
              {"acos", m.sales && *m.sales > 0 ? Json(static_cast<double>(m.spend) / *m.sales)
                                               : Json(nullptr)}};
}

http::Reply list_terms(http::Ctx &c) {
  reports::TermQuery q;
  q.enterprise_id = c.auth().org_id;
  const auto account = c.query("accountId");
  const auto id = account ? store::ads::parse_local_id(*account) : std::nullopt;
  if (!id)
    invalid("accountId", "accountId is required");
  q.account_id = *id;
  // An empty campaignId is treated as absent, which covers the whole account.
  if (auto campaign = c.query("campaignId"); campaign && !campaign->empty()) {
    const auto cid = store::ads::parse_local_id(*campaign);
    if (!cid)
      invalid("campaignId", "campaignId is not an id");
    q.campaign_ids = {*cid};
  }
  q.from = day_param(c, "from");
  q.to = day_param(c, "to");
  if (q.to < q.from)
    invalid("to", "to is before from");
  // Defaults to 14d. window_index returns a negative value for any name it does not know.
  q.window = sim::window_index(c.query("attributionWindow").value_or("14d"));
  if (q.window < 0)
    invalid("attributionWindow", "attributionWindow is 1d, 7d, 14d or 30d");
  // q.by_day stays false, so each row holds period totals per campaign, ad group and term.
  return c.services.db.read([&](store::Connection &db) {
    if (!store::ads::account_access(db, q.enterprise_id, q.account_id))
      throw http::ApiError(404, "not_found", "ad account not found");
    auto rows = reports::search_term_rows(db, q);
    // The most spend first; ties keep the rows' stable order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
      return a.m.spend > b.m.spend;
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < rows.size() && i < kMaxTerms; ++i)
      out.push_back(term_json(rows[i]));
    return out;
  });
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/reports/search-terms",
        {.scopes_any = {"ads:report:read", "ads:campaign:read", "ads:campaign:manage"}},
        list_terms);
}

} // namespace

TALVEX_FAMILY(search_terms, .routes = routes);

} // namespace talvex::api
