// GET /ads/reports/overview: every connected account's figures over a period of its local report
// days, from the one aggregation of the facts. Unknown stays null all the way up: an account or a
// day whose rows lack the window has no sales, never the sales of the rows that have it.
#include <algorithm>
#include <map>

#include "api/read_cache.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_metrics.hpp"
#include "store/ads_overview.hpp"

namespace talvex::api {
namespace {

namespace metrics = store::metrics;

constexpr std::size_t kTopCampaigns = 10;
constexpr std::int64_t kMaxDays = 366;

[[noreturn]] void bad(const std::string &field, const std::string &message) {
  throw http::ApiError(400, "invalid_field", message, Json{{"field", field}});
}

struct Period {
  std::string from, to;
  int window = 2;
};

Period read_period(http::Ctx &c) {
  Period p;
  auto day = [&](const char *name) {
    auto v = c.query(name);
    if (!v || !sim::parse_day(*v))
      bad(name, std::string(name) + " must be a date written YYYY-MM-DD");
    return *v;
  };
  p.from = day("from");
  p.to = day("to");
  const std::int64_t from = *sim::parse_day(p.from), to = *sim::parse_day(p.to);
  if (from > to)
    bad("from", "from must not be after to");
  if (to - from + 1 > kMaxDays)
    bad("from", "the period may span at most 366 days");
  const std::string window = c.query("attributionWindow").value_or("14d");
  p.window = sim::window_index(window);
  if (p.window < 0)
    bad("attributionWindow", "attributionWindow must be one of 1d, 7d, 14d, 30d");
  return p;
}

Json nullable(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }

// The aggregation's JSON with every unknown figure spelled out as null.
Json figures(const metrics::Row &r) {
  Json j = metrics::to_json(r);
  for (const char *k : {"sales", "orders", "acos", "roas", "ctr", "cpc"})
    if (!j.contains(k))
      j[k] = nullptr;
  return j;
}

// An account without rows in the period: nothing lacks a window, and its empty time series
// tells the page that no reports arrived (which is not zero spend).
Json empty_summary() {
  metrics::Row none;
  none.sales = 0;
  none.orders = 0;
  return figures(none);
}

Json compute_overview(store::Connection &db, std::int64_t org, const Period &p) {
  const auto accounts = store::overview::connected_accounts(db, org);
  Json out = Json::array();
  if (accounts.empty())
    return Json{{"accounts", out}};

  std::vector<std::int64_t> ids;
  for (const auto &a : accounts)
    ids.push_back(a.id);
  auto figures_of = store::overview::period_figures(db, ids, p.from, p.to, p.window);

  std::vector<std::int64_t> top_ids;
  for (auto &f : figures_of) {
    auto &rows = f.campaigns;
    const std::size_t n = std::min(rows.size(), kTopCampaigns);
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                      [](const metrics::Row &a, const metrics::Row &b) {
                        return a.spend != b.spend ? a.spend > b.spend : a.id < b.id;
                      });
    rows.resize(n);
    for (const auto &r : rows)
      top_ids.push_back(r.id);
  }
  const auto names = store::overview::campaign_names(db, org, top_ids);

  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const auto &a = accounts[i];
    const auto &f = figures_of[i];
    Json summary = f.total ? figures(*f.total) : empty_summary();
    Json series = Json::array();
    for (const auto &d : f.days) {
      Json point = figures(d);
      point["date"] = d.day;
      series.push_back(std::move(point));
    }
    Json top = Json::array();
    for (const auto &r : f.campaigns) {
      Json m = figures(r);
      auto name = names.find(r.id);
      top.push_back({{"campaignId", std::to_string(r.id)},
                     {"campaignName", name == names.end() ? Json(nullptr) : Json(name->second)},
                     {"spend", m["spend"]},
                     {"sales", m["sales"]},
                     {"orders", m["orders"]},
                     {"clicks", m["clicks"]},
                     {"impressions", m["impressions"]}});
    }
    summary["timeSeries"] = std::move(series);
    summary["topCampaigns"] = std::move(top);
    out.push_back({{"accountId", std::to_string(a.id)},
                   {"accountName", a.name},
                   {"profileId", nullable(a.profile_id)},
                   {"currency", nullable(a.currency)},
                   {"timezone",
                    a.timezone && sim::find_zone(*a.timezone) ? Json(*a.timezone) : Json(nullptr)},
                   {"summary", std::move(summary)}});
  }
  return Json{{"accounts", out}};
}

// Answers of the last periods asked, while nothing in the database changed.
struct OverviewCache : ReadCache {
  OverviewCache() : ReadCache(16) {}
};

http::Reply overview(http::Ctx &c) {
  const Period p = read_period(c);
  const std::int64_t org = c.auth().org_id;
  const std::string key =
      std::to_string(org) + " " + p.from + " " + p.to + " " + std::to_string(p.window);
  auto text = c.services.db.read([&](store::Connection &db) {
    // Past days' figures do not depend on the clock: valid until the data change.
    return c.services.states.get<OverviewCache>().get(db, key, 0, [&] {
      return ReadCache::Answer{
          compute_overview(db, org, p).dump(-1, ' ', false, Json::error_handler_t::replace)};
    });
  });
  return json_text_reply(c, std::move(text));
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/reports/overview", {.scopes_any = {"ads:campaign:read", "ads:report:read"}},
        overview);
}

} // namespace
TALVEX_FAMILY(
    overview, .routes = routes,
    .start = [](http::Services &) { return http::make_state<OverviewCache>(); });
} // namespace talvex::api
