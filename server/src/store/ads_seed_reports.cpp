// Report demo data: 60 ingested days of every common report kind per account (the detail kinds
// only as far back as the facts hold keyword rows), and a history of report tasks in every
// status for the main enterprise's accounts. sp_purchased_product stays never ingested.
#include <algorithm>

#include "domain/data_slice.hpp"
#include "domain/report_kinds.hpp"
#include "sim/time.hpp"
#include "store/ads_seed_context.hpp"
#include "store/jobs.hpp"
#include "store/reports.hpp"

namespace talvex::store::ads {
namespace {

constexpr int kIngestedDays = 60;
constexpr int kTasksPerAccount = 34;
constexpr std::int64_t kHourMs = 3600 * 1000;

bool campaign_level(domain::reports::Base b) {
  return b == domain::reports::Base::Campaign || b == domain::reports::Base::Placement;
}

void seed_reports(SeedContext &s) {
  const domain::World &w = s.world;
  if (w.accounts.empty())
    return;
  const std::string &main_enterprise = w.accounts.front().enterprise_id;
  for (const domain::Account &a : w.accounts) {
    const std::int64_t today = sim::zone_or_utc(a.timezone).local(s.now).day;
    const std::int64_t last = today - 1 - a.facts_stop_days_ago;
    std::vector<const domain::reports::Kind *> ingested;
    for (const auto &k : domain::reports::kinds()) {
      if (!domain::reports::ingested_in_demo(k))
        continue;
      int days = kIngestedDays;
      if (!campaign_level(k.base) && w.detail_days > 0)
        days = std::min(days, w.detail_days);
      reports::mark_ingested(s.c, a.id, k.text, sim::format_day(today - days),
                             sim::format_day(today - 1));
      ingested.push_back(&k);
    }
    if (a.enterprise_id != main_enterprise)
      continue;
    // The account rows show every kind of history: none at all, the newest failed, or open
    // tasks ahead of finished ones.
    const int pattern = static_cast<int>(a.id % 5);
    if (pattern == 4)
      continue;
    // Newest first: open tasks on the latest days, then a history of finished ones.
    for (int i = 0; i < kTasksPerAccount; ++i) {
      const auto &k = *ingested[static_cast<std::size_t>(i) % ingested.size()];
      reports::Task t;
      t.enterprise_id = SeedContext::enterprise(a.enterprise_id);
      t.account_id = a.id;
      t.kind = k.text;
      t.to = sim::format_day(last - i);
      t.from = sim::format_day(last - i - 6);
      t.dimension = k.dimensions.front();
      t.created_at = s.now - (i + 1) * 3 * kHourMs;
      t.updated_at = t.created_at + 20 * 60 * 1000;
      if (i == 0 && pattern == 3) {
        t.status = "failed";
        t.failures = 3;
        t.error = "No answer from Amazon to the report download";
      } else if (pattern == 3 && i <= 3) {
        t.status = "completed"; // nothing open: the failure stays the newest
        t.stage = "ready";
      } else if (i == 0) {
        t.status = "waiting";
      } else if (i <= 2) {
        t.status = "active";
        t.stage = i == 1 ? "requesting" : "downloading";
      } else if (i == 3) {
        t.status = "delayed";
        t.failures = 1;
        t.error = "Amazon refused the report request (rate limited)";
      } else if (i % 7 == 5) {
        t.status = "failed";
        t.failures = 3;
        t.error = i % 2 ? "No answer from Amazon to the report download"
                        : "Amazon refused the report request (rate limited)";
      } else {
        t.status = "completed";
        t.stage = "ready";
      }
      t.id = reports::insert_task(s.c, t);
      // Open tasks carry on when the server runs. Keyed, so that a seed written again after an
      // interruption (which keeps the job table) queues each task once.
      if (t.status == "waiting" || t.status == "active" || t.status == "delayed")
        enqueue_job(s.c, {.kind = "reports.task",
                          .payload = Json{{"taskId", t.id}},
                          .due_at = s.now + (i + 1) * 5000,
                          .dedupe_key = "reports.seed-task:" + std::to_string(t.id)});
    }
  }
}

} // namespace

TALVEX_DATA_SLICE(reports, .after = {"facts"}, .seed = seed_reports);

} // namespace talvex::store::ads
