// Metric diagnostics over real HTTP on the demo world: counters equal their detail totals for
// every basis and follow saved thresholds; reminder rules are checked, paged and searched;
// product spend sums one currency with an exclusive end; periods kept per server equal a fresh read;
// reminder rules raise one task per crossing.
#include <gtest/gtest.h>

#include <tuple>

#include "alert_server.hpp"
#include "api/warning_indicators.hpp"
#include "core/iso_time.hpp"
#include "sim/time.hpp"
#include "store/ads_facts.hpp"
#include "store/ads_metrics.hpp"

using namespace talvex;

namespace {

using alerts_test::AlertServer;
using alerts_test::temp_db;

// Start instant handed to every AlertServer in this file, so each test begins from the same
// simulated clock and the same demo data.
constexpr const char *kStart = "2026-03-04T18:05:00Z";
// Eight counter names, each used twice: as a key in the counts response and as the last path
// segment of the detail route in total_of. A counter added here is therefore checked against its
// own detail listing.
const std::vector<std::string> kCounters = {
    "numImpressions",         "numClicks",         "numCSRT",         "numACOS",
    "absoluteNumImpressions", "absoluteNumClicks", "absoluteNumCSRT", "absoluteNumACOS"};

// Fetches one detail page of up to 500 rows for a counter and returns the server's total, not the
// row count. The rows must number min(total, 500): a total of 37 gives 37 rows, and a total of 812
// gives 500.
int total_of(AlertServer &s, const std::string &kind, const std::string &ftype, const std::string &counter) {
  auto r = s.call("POST", "/ads/warnings/" + kind + "-warning/detail/" + ftype + "/" + counter,
                  {{"page", 1}, {"pageSize", 500}});
  EXPECT_EQ(r.first, 200) << r.second.dump();
  const int total = r.second["total"].get<int>();
  EXPECT_EQ(static_cast<int>(r.second["records"].size()), std::min(total, 500));
  // Each row names its entity and campaign: names are read per page, apart from the counting.
  for (const Json &row : r.second["records"]) {
    // Keyword warnings name their entity in "keyword" and product warnings in "asin". The ternary
    // picks the field that must be non-empty for the kind being read.
    EXPECT_FALSE(row[kind == "keyword" ? "keyword" : "asin"].get<std::string>().empty()) << row.dump();
    EXPECT_FALSE(row["campaignName"].get<std::string>().empty()) << row.dump();
  }
  return total;
}

// Crosses two kinds with three bases, comparing each counter with its detail total. It then checks
// paging order, saved thresholds and their validation, and finally that a viewer may not save.
TEST(WarningsApi, CountersEqualDetailTotalsAndFollowSavedThresholds) {
  AlertServer s(":memory:", kStart);
  for (const std::string kind : {"keyword", "product"}) {
    for (const std::string ftype : {"yesterday", "sequent", "co"}) {
      auto counts = s.call("GET", "/ads/warnings/" + kind + "-warning?ftype=" + ftype);
      ASSERT_EQ(counts.first, 200) << counts.second.dump();
      for (const std::string &c : kCounters) {
        // For "co" the counter is JSON null rather than 0, while the detail route still answers
        // with a zero total. The continue skips the positive-count check, which would fail there.
        if (ftype == "co") { // the facts do not reach back a year: no count, and no rows
          EXPECT_TRUE(counts.second[c].is_null()) << kind << " " << c;
          EXPECT_EQ(total_of(s, kind, ftype, c), 0);
          continue;
        }
        // The count and the detail total must agree exactly, so both must apply the same
        // thresholds to the same rows.
        EXPECT_EQ(counts.second[c].get<int>(), total_of(s, kind, ftype, c)) << kind << " " << ftype << " " << c;
        // The demo's thresholds show every kind of warning.
        EXPECT_GT(counts.second[c].get<int>(), 0) << kind << " " << ftype << " " << c;
      }
    }
  }
  // Later pages continue the first one, in the same order.
  auto page = [&](int n, int size) {
    // Returns only the records array of one page of keyword/yesterday/numImpressions details, at
    // the given page number and size.
    return s.call("POST", "/ads/warnings/keyword-warning/detail/yesterday/numImpressions",
                  {{"page", n}, {"pageSize", size}})
        .second["records"];
  };
  // Six rows from a single page must equal page 1 followed by page 2 at size 3. This holds only if
  // the order is stable across calls and page n starts at row (n-1)*size.
  const Json six = page(1, 6);
  ASSERT_EQ(six.size(), 6u);
  Json halves = page(1, 3);
  for (const Json &row : page(2, 3))
    halves.push_back(row);
  EXPECT_EQ(halves, six);
  // Thresholds move the counters and their details alike, per record type and basis.
  const std::string path = "/ads/warnings/keyword-warning?ftype=yesterday";
  // Snapshot of the keyword/yesterday counts taken before any threshold is saved.
  const Json before = s.call("GET", path).second;
  // Saves thresholds for keyword/yesterday only. numImpressions is sent as a number and
  // absoluteNumClicks as the string "1"; the 200 shows a numeric string is accepted.
  ASSERT_EQ(s.call("POST", "/ads/warnings/date",
                   {{"recordType", "keyword"}, {"ftype", "yesterday"}, {"numImpressions", 0.95},
                    {"absoluteNumClicks", "1"}})
                .first,
            200);
  const Json after = s.call("GET", path).second;
  // Saving 0.95 must lower the numImpressions count and saving 1 must raise the absoluteNumClicks
  // count, which shows the counts read the saved values.
  EXPECT_LT(after["numImpressions"], before["numImpressions"]);
  EXPECT_GT(after["absoluteNumClicks"], before["absoluteNumClicks"]);
  // The detail routes must move with the counters under the new thresholds, not keep the old ones.
  EXPECT_EQ(after["numImpressions"].get<int>(), total_of(s, "keyword", "yesterday", "numImpressions"));
  EXPECT_EQ(after["absoluteNumClicks"].get<int>(), total_of(s, "keyword", "yesterday", "absoluteNumClicks"));
  EXPECT_EQ(s.call("GET", "/ads/warnings/keyword-warning?ftype=sequent").second["numImpressions"],
            s.call("GET", "/ads/warnings/keyword-warning?ftype=sequent").second["numImpressions"]);
  // Reading the thresholds back returns the saved value for a field that was sent.
  auto saved = s.call("GET", "/ads/warnings/date?recordType=keyword&ftype=yesterday").second;
  EXPECT_DOUBLE_EQ(saved["numImpressions"].get<double>(), 0.95);
  EXPECT_DOUBLE_EQ(saved["absoluteNumACOS"].get<double>(), 30); // unsent: its default
  // Product thresholds for the same basis still read 0.3, so a save with recordType keyword leaves
  // product thresholds untouched.
  auto product = s.call("GET", "/ads/warnings/date?recordType=product&ftype=yesterday").second;
  EXPECT_DOUBLE_EQ(product["numImpressions"].get<double>(), 0.3);
  // Each body carries exactly one invalid value: a fractional numClicks, a negative
  // absoluteNumACOS or a non-numeric numCSRT. Each alone must bring a 400.
  for (const Json &bad : {Json{{"numClicks", 1.5}}, Json{{"absoluteNumACOS", -1}}, Json{{"numCSRT", "x"}}}) {
    // The loop element is const, so it is copied before recordType and ftype are added.
    Json body = bad;
    body["recordType"] = "keyword";
    body["ftype"] = "yesterday";
    EXPECT_EQ(s.call("POST", "/ads/warnings/date", body).first, 400) << bad.dump();
  }
  // The same save made with the viewer's token is refused with 403, so changing thresholds needs
  // more than view rights.
  EXPECT_EQ(s.call("POST", "/ads/warnings/date", {{"recordType", "keyword"}, {"ftype", "yesterday"}},
                   s.viewer())
                .first,
            403);
}

TEST(WarningsApi, RemindersAreCheckedPagedAndSearched) {
  AlertServer s(":memory:", kStart);
  auto first = s.call("GET", "/ads/warnings/remind-list?page=1&pageSize=20");
  ASSERT_EQ(first.first, 200);
  // The demo holds 45 reminder rules. At 20 per page that gives pages of 20, 20 and 5, which is
  // why page 3 has 5 records.
  EXPECT_EQ(first.second["total"], 45);
  EXPECT_EQ(first.second["records"].size(), 20u);
  EXPECT_EQ(s.call("GET", "/ads/warnings/remind-list?page=3&pageSize=20").second["records"].size(), 5u);

  const Json sample = first.second["records"][0];
  // Field names are used exactly as the API spells them, including "campaingsid".
  const std::string profile = sample["profileid"], campaign = sample["campaingsid"];
  // Finds any profile other than the sample's, so that the sample's campaign can be paired with a
  // foreign profile. Falls back to "0" if every rule shares one profile.
  const std::string other_profile = [&] {
    const Json all = s.call("GET", "/ads/warnings/remind-list?page=1&pageSize=45").second;
    for (const Json &r : all["records"])
      if (r["profileid"] != profile)
        return r["profileid"].get<std::string>();
    return std::string("0");
  }();
  // A valid body that every case below starts from. The amount is the string "1e3", so exponent
  // notation has to be accepted.
  const Json base{{"profileid", profile}, {"campaingsid", campaign}, {"days", "7"}, {"quota", "cost"},
                  {"fcondition", "lg"},   {"subtrahend", "last1"},  {"amount", "1e3"}};
  // Copies base and replaces one field, or removes it when v is null. Each case therefore differs
  // from a valid body in a single field.
  auto with = [&](const char *key, Json v) {
    Json b = base;
    if (v.is_null())
      b.erase(key);
    else
      b[key] = std::move(v);
    return b;
  };
  struct Case {
    const char *what;
    Json body;
    int status;
  };
  // Only the last case is valid. The nine 422 cases must create nothing, which the total of 46
  // below confirms.
  for (const Case &c : std::vector<Case>{
           {"no profile", with("profileid", nullptr), 422},
           {"blank campaign", with("campaingsid", "  "), 422},
           {"unknown profile", with("profileid", "123"), 422},
           {"campaign of another profile", with("profileid", other_profile), 422},
           {"amount not a number", with("amount", "abc"), 422},
           {"amount infinite", with("amount", "1e999"), 422},
           {"days 2", with("days", "2"), 422},
           {"unknown quota", with("quota", "roas"), 422},
           {"unknown basis", with("subtrahend", "last3"), 422},
           {"amount 1e3", base, 201},
       })
    EXPECT_EQ(s.call("POST", "/ads/warnings/remind", c.body).first, c.status) << c.what;

  // The new rule is expected as the first record of page 1, so the list puts the newest rule
  // first.
  auto listed = s.call("GET", "/ads/warnings/remind-list?page=1&pageSize=20").second;
  EXPECT_EQ(listed["total"], 46);
  const Json mine = listed["records"][0];
  // The amount comes back as the string that was sent, "1e3", not normalised to 1000.
  EXPECT_EQ(mine["amount"], "1e3");
  // Search over ids, keyword text, SKU and ASIN.
  const Json with_keyword = [&] {
    // Scans all 46 rules for one whose keywordsid is a string; rules without a keyword do not
    // carry a string there.
    const Json all = s.call("GET", "/ads/warnings/remind-list?page=1&pageSize=46").second;
    for (const Json &r : all["records"])
      if (r["keywordsid"].is_string())
        return r;
    return Json();
  }();
  ASSERT_TRUE(with_keyword.is_object());
  // Reads the keyword text straight from the database, so the search below uses text the API never
  // returned.
  const std::string text = s.app().services().db.read([&](store::Connection &c) {
    return *c.scalar_text("SELECT keyword_text FROM ads_keywords WHERE id = ?",
                          std::stoll(with_keyword["keywordsid"].get<std::string>()));
  });
  // The text is URL-encoded because keyword text may contain spaces or reserved characters.
  auto found = s.call("GET", "/ads/warnings/remind-list?page=1&search=" +
                                 httplib::detail::encode_query_param(text));
  ASSERT_GE(found.second["total"].get<int>(), 1);
  bool has = false;
  for (const Json &r : found.second["records"])
    has = has || r["id"] == with_keyword["id"];
  EXPECT_TRUE(has);
  // "%25" decodes to a single "%". If this were passed on as a LIKE wildcard it would match every
  // rule; a total of 0 shows it is matched literally.
  EXPECT_EQ(s.call("GET", "/ads/warnings/remind-list?search=%25").second["total"], 0);

  const std::string id_path = "/ads/warnings/remind/" + mine["id"].get<std::string>();
  EXPECT_EQ(s.call("GET", id_path).first, 200);
  // A raw client sends the DELETE with the viewer's bearer token, adding the /api/v1 prefix by
  // hand.
  httplib::Client c("127.0.0.1", s.app().port());
  EXPECT_EQ(c.Delete(("/api/v1" + id_path).c_str(), {{"Authorization", "Bearer " + s.viewer()}})->status, 403);
  // The admin's delete answers 204, after which the same id reads as 404.
  EXPECT_EQ(s.call("DELETE", id_path).first, 204);
  EXPECT_EQ(s.call("GET", id_path).first, 404);
}

TEST(WarningsApi, ProductSpendSumsOneCurrencyWithAnExclusiveEnd) {
  AlertServer s(":memory:", kStart);
  const std::string day = "2026-03-01";
  // The end date is exclusive, so begin 2026-03-01 and end 2026-03-02 cover exactly one day.
  auto one_day = s.call("POST", "/ads/warnings/sum-product",
                        {{"begin", day}, {"end", "2026-03-02"}, {"currency", "USD"}});
  ASSERT_EQ(one_day.first, 200) << one_day.second.dump();
  // Computes the expected figure independently: ProductAd spend for that day, summed over every
  // active USD account of the demo company.
  const double expected = s.app().services().db.read([&](store::Connection &c) {
    std::int64_t spend = 0;
    auto ids = c.query("SELECT a.id, a.enterprise_id FROM ads_accounts a JOIN companies co "
                       "ON co.id = a.enterprise_id WHERE co.slug = 'demo' AND a.is_active = 1 "
                       "AND a.currency_code = 'USD'");
    while (ids.step()) {
      store::metrics::Query q;
      q.enterprise_id = ids.int64(1);
      q.account_ids = {ids.int64(0)};
      // The aggregate query takes an inclusive range, so from == to selects the same single day
      // that the API selects with an exclusive end.
      q.from = q.to = day;
      q.level = store::metrics::Level::ProductAd;
      for (const auto &r : store::metrics::aggregate(c, q))
        spend += r.spend;
    }
    // Spend is summed as integer hundredths, then divided by 100.0; for example, 12345 becomes
    // 123.45.
    return spend / 100.0;
  });
  EXPECT_GT(expected, 0);
  // The 0.005 tolerance, half a hundredth, allows for rounding in the API's figure.
  EXPECT_NEAR(one_day.second["totalSpend"].get<double>(), expected, 0.005);
  // An end equal to the begin makes the range empty, so the total is 0 rather than an error.
  EXPECT_EQ(s.call("POST", "/ads/warnings/sum-product", {{"begin", day}, {"end", day}, {"currency", "USD"}})
                .second["totalSpend"],
            0);
  // "yesterday" is not a date, and the currency is absent; the request is refused with 400.
  EXPECT_EQ(s.call("POST", "/ads/warnings/sum-product", {{"begin", "yesterday"}, {"end", day}}).first, 400);
}

} // namespace

// Period totals are kept per server once their days are written: a period read while its last
// day was still today's hours is read again once that day is written, so the kept figures always
// equal a fresh read, also for the thresholds saved meanwhile.
TEST(WarningIndicators, KeptPeriodsEqualAFreshRead) {
  // A fresh in-memory server, so the cache starts empty and the facts are the demo's initial ones.
  AlertServer s(":memory:", kStart);
  store::Database &db = s.app().services().db;
  const std::int64_t enterprise = db.read([](store::Connection &c) {
    return *c.scalar_int("SELECT id FROM companies WHERE slug = 'demo'");
  });
  // One cache shared by every call in this test, so periods kept by one read are reused by the
  // next.
  api::warnings::PeriodCache kept;
  using Hits = std::vector<std::tuple<std::size_t, std::int64_t, int, double, double>>;
  // Flattens each hit into a tuple so that whole results compare with ==. A null cache forces a
  // fresh read.
  auto hits = [&](const std::string &type, const std::string &ftype, std::int64_t at,
                  api::warnings::PeriodCache *cache) {
    Hits out;
    db.read([&](store::Connection &c) {
      for (const auto &h : api::warnings::indicators(c, enterprise, type, ftype, at, cache).hits)
        out.emplace_back(h.account, h.id, h.counter, h.x.current, h.x.previous);
    });
    return out;
  };
  const std::int64_t now = s.app().services().clock.now_ms();
  // One day later: 24 × 3600 × 1000 = 86,400,000 ms after now.
  const std::int64_t next_day = now + 24 * 3600 * 1000LL;
  for (const std::string type : {"keyword", "product"})
    for (const std::string ftype : {"yesterday", "sequent"}) {
      const Hits fresh = hits(type, ftype, now, nullptr);
      EXPECT_FALSE(fresh.empty()) << type << " " << ftype;
      // The first call fills kept and the second reads from it; both must equal the fresh result.
      EXPECT_EQ(hits(type, ftype, now, &kept), fresh);
      EXPECT_EQ(hits(type, ftype, now, &kept), fresh) << "from the kept periods";
      // A day on, today's hours so far became yesterday: not kept until the day is written.
      EXPECT_EQ(hits(type, ftype, next_day, &kept), hits(type, ftype, next_day, nullptr));
    }
  // Writes facts up to next_day. At least one completed day is required, so that the period read
  // earlier as partial now becomes written.
  ASSERT_GT(store::advance_facts(db, next_day).days_completed, 0);
  // Changes the keyword/yesterday numClicks threshold after the cache was filled. The loop below
  // still requires cached reads to equal fresh ones.
  ASSERT_EQ(s.call("POST", "/ads/warnings/date",
                   {{"recordType", "keyword"}, {"ftype", "yesterday"}, {"numClicks", 0.1}})
                .first,
            200);
  for (const std::string type : {"keyword", "product"})
    for (const std::string ftype : {"yesterday", "sequent"})
      EXPECT_EQ(hits(type, ftype, next_day, &kept), hits(type, ftype, next_day, nullptr))
          << type << " " << ftype;
}

// Reminder rules are evaluated with the alert rules: one task and one notification when the
// comparison starts to hold, none while it keeps holding or never holds, and a restart changes
// nothing. The absolute figure is the aggregation's over the reminder's days.
TEST(WarningsApi, RemindersRaiseOneTaskPerCrossing) {
  // A file-backed database, so s.restart() later keeps the reminders, tasks and notifications.
  AlertServer s(temp_db("reminders"), kStart);
  const Json sample = s.call("GET", "/ads/warnings/remind-list?page=1&pageSize=1").second["records"][0];
  // Builds a cost-versus-last0 reminder on the sample's campaign; update() lets extra override any
  // of these fields.
  auto create = [&](const Json &extra) {
    Json body{{"profileid", sample["profileid"]}, {"campaingsid", sample["campaingsid"]},
              {"days", "7"}, {"quota", "cost"}, {"fcondition", "lg"}, {"subtrahend", "last0"}};
    body.update(extra);
    auto r = s.call("POST", "/ads/warnings/remind", body);
    EXPECT_EQ(r.first, 201) << r.second.dump();
    return r.second;
  };
  // Three reminders: amount 0, which spend can exceed; 1e12, which it is not expected to reach;
  // and a click comparison against last7 using "lt" 1e9.
  const Json spends = create({{"amount", "0"}});
  const Json never = create({{"amount", "1e12"}});
  const Json change = create({{"quota", "click"}, {"subtrahend", "last7"}, {"fcondition", "lt"},
                              {"amount", "1e9"}});
  const std::string account = spends["accountId"];
  // Filters the account's inbox down to the tasks raised by one reminder.
  auto tasks_of = [&](const Json &reminder) {
    std::vector<Json> out;
    for (const Json &t : s.call("GET", "/ads/alert-inbox?accountId=" + account).second)
      if (t["reminderId"] == reminder["id"])
        out.push_back(t);
    return out;
  };
  // Advancing the clock three hours lets the evaluation run.
  s.advance_hours(3);
  ASSERT_EQ(tasks_of(spends).size(), 1u);
  EXPECT_TRUE(tasks_of(never).empty());
  ASSERT_EQ(tasks_of(change).size(), 1u);
  const Json task = tasks_of(spends)[0];
  EXPECT_EQ(task["entityKind"], "campaign");
  EXPECT_EQ(task["entityId"], sample["campaingsid"]);
  EXPECT_EQ(task["status"], "open");
  // A null ruleId marks a task raised by a reminder rather than by an alert rule.
  EXPECT_TRUE(task["ruleId"].is_null());
  EXPECT_EQ(s.notifications_of(task), 1);
  EXPECT_EQ(s.notifications_of(tasks_of(change)[0]), 1);
  const double value = task["metricValue"].get<double>();
  const double spent = s.app().services().db.read([&](store::Connection &c) {
    const std::int64_t at = *parse_iso_instant(task["createdAt"].get<std::string>());
    auto zone = c.scalar_text("SELECT timezone FROM ads_accounts WHERE id = ?", std::stoll(account));
    // The day is taken in the account's timezone, or UTC when none is stored, so it matches the
    // reminder's notion of today.
    const std::int64_t today = sim::zone_or_utc(zone.value_or("UTC")).local(at).day;
    store::metrics::Query q;
    q.enterprise_id = *c.scalar_int("SELECT enterprise_id FROM ads_accounts WHERE id = ?", std::stoll(account));
    q.account_ids = {std::stoll(account)};
    q.campaign_ids = {std::stoll(sample["campaingsid"].get<std::string>())};
    // today-6 through today inclusive is 7 days, matching the reminder's "days" of "7".
    q.from = sim::format_day(today - 6);
    q.to = sim::format_day(today);
    return store::metrics::to_json(store::metrics::sum(store::metrics::aggregate(c, q)))["spend"].get<double>();
  });
  EXPECT_GT(value, 0);
  // The task's value was measured at creation, and the sum here reads a later state.
  EXPECT_LE(value, spent); // later hours only add spend

  // After a restart and two more hours, the counts must not grow: a condition that keeps holding
  // raises nothing new.
  s.restart();
  s.advance_hours(2);
  EXPECT_EQ(tasks_of(spends).size(), 1u);
  EXPECT_EQ(tasks_of(change).size(), 1u);
  EXPECT_EQ(s.notifications_of(task), 1);
  // A deleted reminder is no longer evaluated.
  ASSERT_EQ(s.call("DELETE", "/ads/warnings/remind/" + spends["id"].get<std::string>()).first, 204);
  // One more hour passes after the deletion, and the deleted reminder's task count stays at 1.
  s.advance_hours(1);
  EXPECT_EQ(tasks_of(spends).size(), 1u);
}
