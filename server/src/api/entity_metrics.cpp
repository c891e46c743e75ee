/*
 * Reads the reporting period from query parameters, loads keyword-level figures and writes the
 * keyword list as JSON by hand. figure_period gives from, to and attribution window.
 * keyword_figures runs one aggregate query and indexes its rows by keyword id. keyword_list_json
 * then looks up each keyword's row and writes derived ratios and totals, writing null wherever a
 * figure cannot be known.
 */
#include "api/entity_metrics.hpp"

#include "api/json_append.hpp"
#include "http/services.hpp"
#include "sim/facts.hpp"
#include "sim/time.hpp"
#include "store/ads_store.hpp"

namespace talvex::api::entities {

namespace {

using namespace json_append;

// An absent or empty parameter takes the fallback; any other value must parse as a day, or the
// request is a 400.
std::string day_query(http::Ctx &c, const char *name, const std::string &fallback) {
  auto v = c.query(name);
  if (!v || v->empty())
    return fallback;
  if (!sim::parse_day(*v))
    throw http::ApiError(400, "invalid_field", std::string(name) + " is a day YYYY-MM-DD",
                         {{"field", name}});
  return *v;
}

// Converts stored hundredths to units: 1234 becomes 12.34.
double units(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

void append_opt_money(std::string &out, const std::optional<std::int64_t> &v) {
  if (v)
    append_money(out, *v);
  else
    out += "null";
}

// A flat figure: the value, or null where store::metrics::to_json leaves it out.
template <class T, class Append>
void append_flat(std::string &out, bool &first, const char *name, bool known, T v, Append a) {
  // The key is always written, and the value is written as null when the figure is not known, so
  // every keyword object has the same members.
  key(out, first, name);
  if (known)
    a(out, v);
  else
    out += "null";
}

} // namespace

FigurePeriod figure_period(http::Ctx &c) {
  // Milliseconds are divided into whole days. "to" defaults to today, and "from" defaults to 29
  // days earlier whether or not "to" was given.
  const std::int64_t today = store::now_ms() / 86400000;
  FigurePeriod p;
  p.to = day_query(c, "to", sim::format_day(today));
  p.from = day_query(c, "from", sim::format_day(today - 29));
  if (auto w = c.query("attributionWindow"); w && !w->empty()) {
    // A negative index means the text is not a known window. When the parameter is absent, the
    // FigurePeriod default is kept.
    p.window = sim::window_index(*w);
    if (p.window < 0)
      throw http::ApiError(400, "invalid_field", "attributionWindow is 1d, 7d, 14d or 30d",
                           {{"field", "attributionWindow"}});
  }
  return p;
}

Figures keyword_figures(store::Connection &c, const store::entities::Filter &f,
                        const FigurePeriod &p) {
  store::metrics::Query q;
  q.enterprise_id = f.enterprise_id;
  // Account and campaign are limited only when the filter sets them; otherwise the query covers
  // the whole enterprise.
  if (f.account_id)
    q.account_ids = {*f.account_id};
  if (f.campaign_id)
    q.campaign_ids = {*f.campaign_id};
  q.campaign_type = f.campaign_type;
  q.from = p.from;
  q.to = p.to;
  q.window = p.window;
  q.level = store::metrics::Level::Keyword;
  Figures out;
  // Rows are keyed by keyword id, and emplace keeps the first row if an id repeats.
  for (auto &r : store::metrics::aggregate(c, q))
    out.emplace(r.id, std::move(r));
  return out;
}

std::string keyword_list_json(const std::vector<store::entities::KeywordItem> &rows,
                              const Figures &figures) {
  std::string out;
  // About 600 bytes per keyword plus the brackets, so most lists need no reallocation.
  out.reserve(rows.size() * 600 + 2);
  out += '[';
  for (const auto &k : rows) {
    // The output is just "[" only before the first object, so every later one is preceded by a
    // comma.
    if (out.size() > 1)
      out += ',';
    const auto found = figures.find(k.id);
    const store::metrics::Row *m = found == figures.end() ? nullptr : &found->second;
    // acos is spend over sales when sales is above 0: spend 500 with sales 2000 gives 0.25. Both
    // are hundredths, so the ratio needs no scaling.
    const bool sales = m && m->sales;
    bool first = true;
    out += '{';
    // Keys in the JSON library's sorted order.
    append_flat(out, first, "acos", sales && *m->sales > 0,
                sales && *m->sales > 0 ? static_cast<double>(m->spend) / *m->sales : 0.0,
                append_double);
    key(out, first, "adAccountId");
    append_id(out, k.account_id);
    key(out, first, "adGroupId");
    if (k.ad_group_id)
      append_id(out, *k.ad_group_id);
    else
      out += "null";
    key(out, first, "amazonKeywordId");
    append_string(out, k.platform_id);
    key(out, first, "bid");
    append_opt_money(out, k.bid);
    key(out, first, "campaignId");
    append_id(out, k.campaign_id);
    key(out, first, "campaignType");
    append_string(out, k.campaign_type);
    append_flat(out, first, "clicks", m != nullptr, m ? m->clicks : 0, append_int);
    // ctr is clicks over impressions, written as null when there are no impressions rather than
    // dividing by zero.
    append_flat(out, first, "ctr", m && m->impressions > 0,
                m && m->impressions > 0
                    ? static_cast<double>(m->clicks) / static_cast<double>(m->impressions)
                    : 0.0,
                append_double);
    key(out, first, "id");
    append_id(out, k.id);
    append_flat(out, first, "impressions", m != nullptr, m ? m->impressions : 0, append_int);
    key(out, first, "isNegative");
    out += k.negative ? "true" : "false";
    key(out, first, "keywordText");
    append_string(out, k.keyword_text);
    key(out, first, "level");
    append_string(out, k.level);
    key(out, first, "matchType");
    append_string(out, k.match_type);
    key(out, first, "metrics");
    if (m)
      append_metrics(out, *m);
    else
      out += "null";
    // orders and sales are optional in a row, so they are null when missing even when other
    // figures exist; spend and sales are written in units.
    append_flat(out, first, "orders", m && m->orders, m && m->orders ? *m->orders : 0, append_int);
    append_flat(out, first, "roas", sales && m->spend > 0,
                sales && m->spend > 0 ? static_cast<double>(*m->sales) / m->spend : 0.0,
                append_double);
    append_flat(out, first, "sales", sales, sales ? units(*m->sales) : 0.0, append_double);
    append_flat(out, first, "spend", m != nullptr, m ? units(m->spend) : 0.0, append_double);
    key(out, first, "state");
    append_string(out, k.state);
    key(out, first, "updatedAt");
    append_string(out, store::ads::version_text(k.updated_at));
    out += '}';
  }
  out += ']';
  return out;
}

} // namespace talvex::api::entities
