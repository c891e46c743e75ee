/*
 * Simulates advertising metrics for campaigns. Each draw is seeded by hkey from the seed and
 * identifiers, not from shared state. entity_traits fixes each entity's baseline rates. day_factor
 * scales them by weekday, season, a per-campaign wave and noise. campaign_day draws each entity's
 * impressions, clicks, spend, orders and sales, and scales the whole day down when it passes the
 * budget cap. hourly_rows and product_rows then divide a day's rows across hours or product ads
 * with split_metrics_step, which keeps integer totals and keeps attribution windows nested.
 */
#include "sim/facts.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sim/rng.hpp"
#include "sim/time.hpp"

namespace talvex::sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Uniform in (0, 1), never 0, for logarithms.
double open_unit(std::uint64_t h) {
  // h >> 11 keeps the top 53 bits of the hash. Adding 0.5 before dividing by 2^53 keeps the result
  // strictly between 0 and 1.
  return (static_cast<double>(h >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

double normal(std::uint64_t h1, std::uint64_t h2) {
  // Box–Muller transform: a standard normal value from two uniform values. open_unit keeps the
  // logarithm away from log(0).
  return std::sqrt(-2.0 * std::log(open_unit(h1))) * std::cos(kTwoPi * unit(h2));
}

// Zero for a non-positive or NaN lambda. Below 40 it inverts the cumulative distribution: with λ=2
// and u=0.5, the running sums are e^-2≈0.135, then ≈0.406, then ≈0.677, so k=2. The loop stops at
// 400 steps. From 40 up it uses a rounded normal approximation, clamped at 0.
std::int64_t poisson(double lambda, std::uint64_t h1, std::uint64_t h2) {
  if (!(lambda > 0))
    return 0;
  if (lambda < 40) {
    const double u = unit(h1);
    double p = std::exp(-lambda), cdf = p;
    std::int64_t k = 0;
    while (u > cdf && k < 400) {
      ++k;
      p *= lambda / static_cast<double>(k);
      cdf += p;
    }
    return k;
  }
  return std::max<std::int64_t>(0, std::llround(lambda + std::sqrt(lambda) * normal(h1, h2)));
}

std::int64_t round_step(double amount, std::int64_t step) {
  if (!(amount > 0))
    return 0;
  // Rounds to the nearest multiple of step: 137 with step 5 gives llround(27.4)=27, which is 135.
  // A non-positive amount gives 0.
  return std::llround(amount / static_cast<double>(step)) * step;
}

// Spreads u geometrically between lo and hi: u=0.5 over 0.004..0.025 gives 0.004·√6.25 = 0.01.
double log_uniform(double lo, double hi, double u) { return lo * std::pow(hi / lo, u); }

// Relative traffic by local hour: quiet nights, a morning rise, the evening peak.
constexpr std::array<double, 24> kHourCurve = {14, 9,  6,  5,  5,  7,  12, 20, 30, 38, 44, 48,
                                               52, 52, 50, 50, 52, 56, 62, 68, 70, 64, 48, 30};

// Fourth Thursday of November.
std::int64_t thanksgiving(int year) {
  const std::int64_t first = days_from_civil(year, 11, 1);
  // (4 − weekday + 7) % 7 is the number of days to the first Thursday, with weekday 0 as Sunday;
  // +21 reaches the fourth. If Nov 1 is a Sunday, that is +4 to Nov 5, then Nov 26.
  return first + ((4 - weekday(first) + 7) % 7) + 21;
}

// Second Tuesday of July.
std::int64_t prime_day(int year) {
  const std::int64_t first = days_from_civil(year, 7, 1);
  // The same count with Tuesday as 2, plus 7 for the second one. If Jul 1 is a Friday (5), that is
  // +4 to Jul 5, then Jul 12.
  return first + ((2 - weekday(first) + 7) % 7) + 7;
}

double season(std::int64_t day) {
  const Civil c = civil_from_days(day);
  const std::int64_t doy = day - days_from_civil(c.year, 1, 1);
  // A ±8% yearly wave that rises through zero at day 100 of the year. The factors below multiply
  // into it.
  double f = 1.0 + 0.08 * std::sin(kTwoPi * (static_cast<double>(doy) - 100.0) / 365.25);
  if (c.month == 1 || (c.month == 2 && c.day <= 10))
    f *= 0.88;
  const std::int64_t pd = prime_day(c.year);
  if (day == pd || day == pd + 1)
    f *= 1.9;
  else if (day >= pd - 7 && day < pd)
    f *= 0.94;
  const std::int64_t tg = thanksgiving(c.year);
  // Because this is an else-if chain, the four days after Thanksgiving get 1.9 instead of the 1.25
  // of the mid-November to Dec 20 range, not both.
  if (day >= tg + 1 && day <= tg + 4)
    f *= 1.9; // Black Friday to Cyber Monday
  else if (day >= days_from_civil(c.year, 11, 15) && day <= days_from_civil(c.year, 12, 20))
    f *= 1.25;
  else if (c.month == 12 && c.day > 20)
    f *= 0.9;
  return f;
}

// The sum stays unset only while both sides are unset; once either is set, a missing side counts
// as 0.
void add_optional(std::optional<std::int64_t> &into, const std::optional<std::int64_t> &v) {
  if (v)
    into = into.value_or(0) + *v;
}

void add(Metrics &into, const Metrics &m) {
  into.impressions += m.impressions;
  into.clicks += m.clicks;
  into.spend += m.spend;
  for (int w = 0; w < kWindowCount; ++w) {
    add_optional(into.sales[w], m.sales[w]);
    add_optional(into.orders[w], m.orders[w]);
  }
}

std::vector<double> as_weights(const std::vector<std::int64_t> &v) {
  return std::vector<double>(v.begin(), v.end());
}

std::vector<double> diff_weights(const std::vector<std::int64_t> &a,
                                 const std::vector<std::int64_t> &b) {
  std::vector<double> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    out[i] = static_cast<double>(std::max<std::int64_t>(0, a[i] - b[i]));
  return out;
}

// Splits `amount` by weights, falling back to `fallback` when the weights are all zero.
std::vector<std::int64_t> split_or(std::int64_t amount, const std::vector<double> &weights,
                                   const std::vector<double> &fallback) {
  const bool any = std::any_of(weights.begin(), weights.end(), [](double w) { return w > 0; });
  return split_integer(amount, any ? weights : fallback);
}

std::vector<std::int64_t> plus(const std::vector<std::int64_t> &a,
                               const std::vector<std::int64_t> &b) {
  std::vector<std::int64_t> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    out[i] = a[i] + b[i];
  return out;
}

// Rounds each count after scaling, then caps clicks at impressions and orders at clicks. Spend and
// sales are rounded to whole steps. Unset windows stay unset.
Metrics scale(const Metrics &m, double f, std::int64_t step) {
  Metrics s;
  s.impressions = std::llround(static_cast<double>(m.impressions) * f);
  s.clicks = std::min<std::int64_t>(s.impressions, std::llround(static_cast<double>(m.clicks) * f));
  s.spend = std::llround(static_cast<double>(m.spend) / static_cast<double>(step) * f) * step;
  for (int w = 0; w < kWindowCount; ++w) {
    if (m.orders[w])
      s.orders[w] =
          std::min<std::int64_t>(s.clicks, std::llround(static_cast<double>(*m.orders[w]) * f));
    if (m.sales[w])
      s.sales[w] =
          std::llround(static_cast<double>(*m.sales[w]) / static_cast<double>(step) * f) * step;
  }
  return s;
}

// Impressions are split by the weights. Clicks are split by impression shares, and spend in whole
// steps by click shares. Each falls back to the next coarser weights when the finer ones are all
// zero.
std::vector<Metrics> split_metrics_step(const Metrics &whole, const std::vector<double> &weights,
                                        std::int64_t step) {
  const std::size_t n = weights.size();
  std::vector<Metrics> parts(n);
  const auto imp = split_integer(whole.impressions, weights);
  const auto clicks = split_or(whole.clicks, as_weights(imp), weights);
  const auto click_w = as_weights(clicks);
  const auto spend = split_or(whole.spend / step, click_w, as_weights(imp));
  for (std::size_t i = 0; i < n; ++i) {
    parts[i].impressions = imp[i];
    parts[i].clicks = clicks[i];
    parts[i].spend = spend[i] * step;
  }
  // Orders: the 14-day count follows the clicks; the shorter windows are nested inside it and the
  // 30-day window adds to it, so every part keeps 1d ≤ 7d ≤ 14d ≤ 30d.
  std::array<std::vector<std::int64_t>, kWindowCount> orders;
  // Index 2 is the 14-day window. The 1-day orders are split by each part's 14-day orders. The
  // 7-day orders add the 7d−1d difference, spread over each part's remaining 14d−1d room. The
  // 30-day orders add the 30d−14d difference, spread over clicks not yet ordered.
  if (whole.orders[2])
    orders[2] = split_or(*whole.orders[2], click_w, as_weights(imp));
  if (whole.orders[0] && whole.orders[2])
    orders[0] = split_or(*whole.orders[0], as_weights(orders[2]), click_w);
  if (whole.orders[1] && whole.orders[0] && whole.orders[2])
    orders[1] = plus(orders[0], split_or(*whole.orders[1] - *whole.orders[0],
                                         diff_weights(orders[2], orders[0]), click_w));
  if (whole.orders[3] && whole.orders[2])
    orders[3] = plus(orders[2], split_or(*whole.orders[3] - *whole.orders[2],
                                         diff_weights(clicks, orders[2]), click_w));
  // Sales follow the orders of their window, in the same nesting.
  std::array<std::vector<std::int64_t>, kWindowCount> sales;
  std::vector<std::int64_t> zero(n, 0);
  std::int64_t prev_total = 0;
  const std::vector<std::int64_t> *prev_orders = &zero;
  const std::vector<std::int64_t> *prev_sales = &zero;
  for (int w = 0; w < kWindowCount; ++w) {
    // Skips windows without sales or without split orders; prev then stays on the last window that
    // was filled.
    if (!whole.sales[w] || orders[w].empty())
      continue;
    // The sales beyond the previous window's total, in whole steps and clamped at 0. They are
    // spread by each part's extra orders over the previous window and added to that window's
    // sales.
    const std::int64_t extra = (*whole.sales[w] - prev_total) / step;
    sales[w] = plus(*prev_sales, [&] {
      auto p = split_or(std::max<std::int64_t>(0, extra), diff_weights(orders[w], *prev_orders),
                        click_w);
      for (auto &v : p)
        v *= step;
      return p;
    }());
    prev_total = *whole.sales[w];
    prev_orders = &orders[w];
    prev_sales = &sales[w];
  }
  for (std::size_t i = 0; i < n; ++i)
    for (int w = 0; w < kWindowCount; ++w) {
      if (!orders[w].empty())
        parts[i].orders[w] = orders[w][i];
      if (!sales[w].empty())
        parts[i].sales[w] = sales[w][i];
    }
  return parts;
}

} // namespace

// Returns -1 for a window name that is not in kWindows.
int window_index(const std::string &window) {
  for (int i = 0; i < kWindowCount; ++i)
    if (window == kWindows[i])
      return i;
  return -1;
}

std::vector<std::int64_t> split_integer(std::int64_t total, const std::vector<double> &weights) {
  const std::size_t n = weights.size();
  std::vector<std::int64_t> out(n, 0);
  if (n == 0)
    return out;
  double sum = 0;
  for (double w : weights)
    sum += std::max(0.0, w);
  // When no weight is positive, the total is split evenly.
  const bool even = !(sum > 0);
  if (even)
    sum = static_cast<double>(n);
  std::vector<std::pair<double, std::size_t>> rema;
  rema.reserve(n);
  std::int64_t given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = even ? 1.0 : std::max(0.0, weights[i]);
    const double exact = static_cast<double>(total) * w / sum;
    // Each share is floored first; the shortfall then goes one unit at a time to the largest
    // remainders. For 10 over weights 1,1,1, the floors are 3,3,3, and the stable sort keeps equal
    // remainders in index order, giving 4,3,3.
    out[i] = static_cast<std::int64_t>(std::floor(exact));
    given += out[i];
    if (w > 0)
      rema.emplace_back(exact - static_cast<double>(out[i]), i);
  }
  std::stable_sort(rema.begin(), rema.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  // k wraps around rema, so the shortfall is still handed out even when it exceeds the number of
  // entries. Entries with zero weight never receive a unit.
  for (std::size_t k = 0; given < total && !rema.empty(); k = (k + 1) % rema.size()) {
    ++out[rema[k].second];
    ++given;
  }
  return out;
}

std::vector<Metrics> split_metrics(const Metrics &whole, const std::vector<double> &weights) {
  return split_metrics_step(whole, weights, 1);
}

EntityTraits entity_traits(std::uint64_t seed, EntityKind kind, std::int64_t id, AdType type,
                           const std::string &match, std::int64_t bid, std::int64_t price,
                           double per_usd) {
  // Seeded only by the seed, the kind and the id, so an entity's traits do not depend on which
  // other entities exist.
  Rng r(hkey(seed, 0x7a17, static_cast<std::uint64_t>(kind), static_cast<std::uint64_t>(id)));
  const double z = normal(r.next(), r.next());
  EntityTraits t;
  // These defaults cover SP match types not listed below. The last else branch covers every type
  // other than SP and SB.
  double mu = 70, sigma = 1.3, ctr_lo = 0.003, ctr_hi = 0.015, cvr_lo = 0.05, cvr_hi = 0.14;
  if (type == AdType::SP) {
    if (match == "exact")
      mu = 45, ctr_lo = 0.004, ctr_hi = 0.025, cvr_lo = 0.08, cvr_hi = 0.2;
    else if (match == "broad")
      mu = 110, ctr_lo = 0.002, ctr_hi = 0.01, cvr_lo = 0.03, cvr_hi = 0.1;
    else if (match == "auto")
      mu = 150, ctr_lo = 0.0015, ctr_hi = 0.008, cvr_lo = 0.04, cvr_hi = 0.12;
    else if (match == "asin")
      mu = 90, ctr_lo = 0.002, ctr_hi = 0.009, cvr_lo = 0.04, cvr_hi = 0.12;
    else if (match == "category" || match == "brand")
      mu = 120, ctr_lo = 0.0015, ctr_hi = 0.006, cvr_lo = 0.03, cvr_hi = 0.09;
  } else if (type == AdType::SB) {
    mu = 180, sigma = 1.1, ctr_lo = 0.0025, ctr_hi = 0.012, cvr_lo = 0.03, cvr_hi = 0.09;
  } else {
    mu = 900, sigma = 1.2, ctr_lo = 0.0004, ctr_hi = 0.0035, cvr_lo = 0.01, cvr_hi = 0.06;
    if (match == "audience")
      cvr_lo = 0.03, cvr_hi = 0.1;
  }
  // Lognormal baseline impressions around mu, with spread sigma.
  t.impressions = mu * std::exp(sigma * z);
  // With a 35% chance the entity serves every day; otherwise it serves on a fraction of days
  // between 0.15 and 0.9, which campaign_day compares against its daily draw.
  t.serve_rate = r.chance(0.35) ? 1.0 : r.uniform(0.15, 0.9);
  t.ctr = log_uniform(ctr_lo, ctr_hi, r.uniform());
  const bool never_converts = kind == EntityKind::Keyword ? r.chance(0.12) : r.chance(0.06);
  t.cvr = never_converts ? 0.0 : log_uniform(cvr_lo, cvr_hi, r.uniform());
  const double min_cpc = 2.0 * per_usd; // 0.02 in the account currency
  // The cost per click is 50–95% of the bid, but never below the floor.
  t.cpc = std::max(min_cpc, static_cast<double>(bid) * r.uniform(0.5, 0.95));
  t.order_value = std::max(100.0 * per_usd, static_cast<double>(price) * r.uniform(0.9, 1.3));
  return t;
}

double expected_daily_spend(const EntityTraits &t) {
  // Mean of the lognormal-free part: what an ordinary day costs on average.
  return t.impressions * t.serve_rate * t.ctr * t.cpc;
}

// Multiplies four factors: the weekday, the season, a per-campaign sine wave of ±22% with a 30–120
// day period and a random phase, and daily noise between 0.9 and 1.1.
double day_factor(std::uint64_t seed, std::int64_t campaign_id, std::int64_t day) {
  static constexpr double kWeekday[7] = {0.92, 1.05, 1.04, 1.02, 1.0, 0.95, 0.88}; // Sun..Sat
  const std::uint64_t c = hkey(seed, 0xda7, static_cast<std::uint64_t>(campaign_id));
  const double period = 30.0 + 90.0 * unit(hkey(c, 1));
  const double phase = period * unit(hkey(c, 2));
  const double trend = 1.0 + 0.22 * std::sin(kTwoPi * (static_cast<double>(day) + phase) / period);
  const double noise = 0.9 + 0.2 * unit(hkey(c, 3, static_cast<std::uint64_t>(day)));
  return kWeekday[weekday(day)] * season(day) * trend * noise;
}

CampaignDay campaign_day(std::uint64_t seed, const FactCampaign &c, std::int64_t day) {
  CampaignDay out;
  out.day = day;
  if (day < c.from_day || day > c.until_day)
    return out;
  const double df = day_factor(seed, c.id, day);
  const std::int64_t step = c.money_step;
  const bool all_windows = c.type == AdType::SP;

  // A campaign without product ads serves in every ad group; otherwise a group needs one of its
  // product ads to be live on that day.
  auto group_serves = [&](std::int64_t ad_group_id) {
    if (c.products.empty())
      return true;
    return std::any_of(c.products.begin(), c.products.end(), [&](const FactProduct &p) {
      return p.ad_group_id == ad_group_id && day >= p.from_day && day <= p.until_day;
    });
  };

  std::int64_t total_spend = 0;
  for (const FactEntity &e : c.entities) {
    if (day < e.from_day || day > e.until_day)
      continue;
    const EntityTraits &t = e.traits;
    const std::uint64_t h = hkey(seed, 0xfac7, static_cast<std::uint64_t>(e.kind),
                                 static_cast<std::uint64_t>(e.id), static_cast<std::uint64_t>(day));
    if (unit(hkey(h, 1)) >= t.serve_rate)
      continue;
    if (!group_serves(e.ad_group_id))
      continue;
    // The baseline scaled by the day factor and by a per-entity daily draw between 0.55 and 1.45.
    const double lambda = t.impressions * df * (0.55 + 0.9 * unit(hkey(h, 2)));
    Metrics m;
    m.impressions = poisson(lambda, hkey(h, 3), hkey(h, 4));
    if (m.impressions == 0)
      continue;
    m.clicks = std::min(m.impressions, poisson(static_cast<double>(m.impressions) * t.ctr *
                                                   (0.7 + 0.6 * unit(hkey(h, 5))),
                                               hkey(h, 6), hkey(h, 7)));
    m.spend =
        round_step(static_cast<double>(m.clicks) * t.cpc * (0.85 + 0.3 * unit(hkey(h, 8))), step);
    // Any day with clicks costs at least one step.
    if (m.clicks > 0 && m.spend == 0)
      m.spend = step;
    std::array<std::int64_t, kWindowCount> orders{}, sales{};
    const std::int64_t o14 =
        std::min(m.clicks, poisson(static_cast<double>(m.clicks) * t.cvr, hkey(h, 9), hkey(h, 10)));
    // Each 14-day order draws its attribution lag: 74% first count in the 1-day window, 20% in the
    // 7-day and 6% in the 14-day. It is counted in that window and every later one, which keeps
    // the windows nested. Its value is 0.55–1.45 times the order value, and at least one step.
    for (std::int64_t i = 0; i < o14; ++i) {
      const double u = unit(hkey(h, 100, static_cast<std::uint64_t>(i)));
      const int first_window = u < 0.74 ? 0 : (u < 0.94 ? 1 : 2); // attribution lag of the order
      const std::int64_t value = std::max(
          step, round_step(t.order_value *
                               (0.55 + 0.9 * unit(hkey(h, 300, static_cast<std::uint64_t>(i)))),
                           step));
      for (int w = first_window; w < kWindowCount; ++w) {
        ++orders[w];
        sales[w] += value;
      }
    }
    // Late orders count only in the 30-day window. The cap keeps the total number of orders at or
    // below the clicks.
    const std::int64_t late =
        std::min(m.clicks - o14,
                 poisson(static_cast<double>(m.clicks) * t.cvr * 0.07, hkey(h, 11), hkey(h, 12)));
    for (std::int64_t i = 0; i < late; ++i) {
      ++orders[3];
      sales[3] += std::max(
          step, round_step(t.order_value *
                               (0.55 + 0.9 * unit(hkey(h, 500, static_cast<std::uint64_t>(i)))),
                           step));
    }
    for (int w = 0; w < kWindowCount; ++w) {
      // SP rows get every window; other types keep only the 14-day window and leave the rest
      // unset.
      if (all_windows || w == 2) {
        m.orders[w] = orders[w];
        m.sales[w] = sales[w];
      }
    }
    total_spend += m.spend;
    out.rows.push_back(FactRow{e.kind, e.id, e.ad_group_id, m});
  }

  // The cap is the budget, or 125% of it for overspending campaigns. For a budget of 1000 and a
  // spend of 1600 without overspend, f=0.625 scales every row, and rows that round to zero
  // impressions are dropped. A budget of 0 or less disables the cap.
  const double cap = static_cast<double>(c.budget) * (c.overspends ? 1.25 : 1.0);
  if (c.budget > 0 && static_cast<double>(total_spend) > cap) {
    const double f = cap / static_cast<double>(total_spend);
    out.served_fraction = f;
    std::vector<FactRow> kept;
    kept.reserve(out.rows.size());
    for (FactRow &r : out.rows) {
      r.m = scale(r.m, f, step);
      if (r.m.impressions > 0)
        kept.push_back(r);
    }
    out.rows = std::move(kept);
  }
  return out;
}

void hourly_rows(std::uint64_t seed, const FactCampaign &c, const CampaignDay &day, int upto_hour,
                 std::vector<HourRow> &out) {
  if (day.rows.empty() || upto_hour <= 0)
    return;
  std::vector<double> w(24);
  double total = 0;
  for (int hr = 0; hr < 24; ++hr) {
    // The hour curve is jittered by 0.85–1.15 per campaign, day and hour.
    w[hr] = kHourCurve[hr] * (0.85 + 0.3 * unit(hkey(seed, 0x4077, static_cast<std::uint64_t>(c.id),
                                                     static_cast<std::uint64_t>(day.day), hr)));
    total += w[hr];
  }
  // Keeps weight from midnight onward until served_fraction of the total weight is used up. The
  // hours after that get zero weight.
  if (day.served_fraction < 1) {
    // The budget ran out: traffic runs from midnight until the money is gone, then stops.
    double left = total * day.served_fraction;
    for (int hr = 0; hr < 24; ++hr) {
      const double take = std::min(w[hr], left);
      left -= take;
      w[hr] = take;
    }
  }
  // The rows are split over all 24 hours before any are cut off, so the earlier hours come out the
  // same whatever upto_hour is. Only hours before it are emitted.
  const int upto = std::min(upto_hour, 24);
  for (const FactRow &r : day.rows) {
    const auto parts = split_metrics_step(r.m, w, c.money_step);
    for (int hr = 0; hr < upto; ++hr) {
      if (parts[hr].impressions == 0)
        continue;
      out.push_back(HourRow{hr, FactRow{r.kind, r.entity_id, r.ad_group_id, parts[hr]}});
    }
  }
}

void product_rows(std::uint64_t seed, const FactCampaign &c, const CampaignDay &day,
                  std::vector<ProductRow> &out) {
  if (day.rows.empty() || c.products.empty())
    return;
  // Sums the day's rows per ad group before splitting them across that group's product ads.
  std::vector<std::pair<std::int64_t, Metrics>> groups; // in first-seen order
  for (const FactRow &r : day.rows) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto &g) { return g.first == r.ad_group_id; });
    if (it == groups.end()) {
      groups.emplace_back(r.ad_group_id, Metrics{});
      it = std::prev(groups.end());
    }
    add(it->second, r.m);
  }
  for (const auto &[group, total] : groups) {
    std::vector<const FactProduct *> serving;
    std::vector<double> weights;
    for (const FactProduct &p : c.products) {
      if (p.ad_group_id != group || day.day < p.from_day || day.day > p.until_day)
        continue;
      serving.push_back(&p);
      const double u = unit(hkey(seed, 0x9a0d, static_cast<std::uint64_t>(p.product_ad_id)));
      // A fixed weight per product ad, between 0.2 and 1.2.
      weights.push_back(0.2 + u * u);
    }
    if (serving.empty())
      continue;
    const auto parts = split_metrics_step(total, weights, c.money_step);
    for (std::size_t i = 0; i < serving.size(); ++i) {
      if (parts[i].impressions == 0)
        continue;
      out.push_back(ProductRow{serving[i]->product_ad_id, group, parts[i]});
    }
  }
}

} // namespace talvex::sim
