// What Amazon offers each shop's grant (its advertising profiles, some not yet held here), the
// report task history the account rows show, and a draft Store page not yet given an address.
#include <map>

#include "domain/data_slice.hpp"
#include "store/database.hpp"
#include "store/ads_seed_context.hpp"

namespace talvex::store::ads {
namespace {

constexpr std::int64_t kMinute = 60000;

// The report task queue's table. The report work drives it; account rows only read it. Created
// here (with the same columns) when that work has not created it yet: with the advertising schema
// on a new database, by this family's migration on an older one.
constexpr const char *kReportTaskTable = R"sql(
CREATE TABLE IF NOT EXISTS ads_report_tasks (
  id INTEGER PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  account_id INTEGER NOT NULL REFERENCES ads_accounts(id),
  report_type TEXT NOT NULL,
  from_day TEXT NOT NULL,
  to_day TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('waiting', 'delayed', 'active', 'completed', 'failed')),
  stage TEXT,
  queue_unavailable INTEGER NOT NULL DEFAULT 0,
  requested_at INTEGER NOT NULL,
  completed_at INTEGER,
  error TEXT,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ads_report_tasks_account ON ads_report_tasks(account_id, updated_at);
)sql";

const MigrationRegistrar report_task_table(
    "ads.accounts_report_tasks",
    {{.version = 1, .name = "report tasks", .sql = kReportTaskTable}});

std::uint64_t mix(std::uint64_t seed, std::int64_t a, const std::string &b) {
  std::uint64_t h = 1469598103934665603ULL ^ seed;
  auto feed = [&](unsigned char ch) { h = (h ^ ch) * 1099511628211ULL; };
  for (int i = 0; i < 8; ++i)
    feed(static_cast<unsigned char>(a >> (8 * i)));
  for (char ch : b)
    feed(static_cast<unsigned char>(ch));
  return h;
}

Json profile_data(const domain::Profile &p, const std::string &seller_id) {
  return {{"sellerId", seller_id},          {"countryCode", p.country_code},
          {"marketplaceId", p.marketplace_id}, {"type", p.type},
          {"currencyCode", p.currency},     {"timezone", p.timezone},
          {"accountInfoId", p.account_info_id}, {"accountInfoName", p.account_info_name}};
}

void seed_amazon_profiles(SeedContext &s) {
  const domain::World &w = s.world;
  std::map<std::string, const domain::Profile *> by_marketplace; // a model per marketplace
  for (const domain::Profile &p : w.profiles)
    by_marketplace.emplace(p.marketplace_id, &p);
  auto offer = [&](const domain::Shop &shop, std::int64_t account_id, const domain::Profile &model,
                   const std::string &info_id) {
    domain::Profile p = model;
    p.id = std::to_string(30000000000000000ULL + mix(s.seed, shop.id, model.marketplace_id) %
                                                     60000000000000000ULL);
    p.account_info_id = info_id;
    p.account_info_name = shop.shop_name;
    s.platform("profile", p.id, account_id, profile_data(p, shop.seller_id), s.now);
  };

  std::map<std::int64_t, bool> has_account;
  for (const domain::Profile &p : w.profiles) {
    const domain::Account &a = by_id(w.accounts, p.account_id);
    const domain::Shop &shop = by_id(w.shops, a.shop_id);
    has_account[shop.id] = true;
    s.platform("profile", p.id, a.id, profile_data(p, shop.seller_id), s.now);
  }
  for (const domain::Shop &shop : w.shops) {
    if (shop.seller_id.empty())
      continue;
    if (!has_account[shop.id]) {
      // Never connected: Amazon offers the shop's own marketplace and its neighbour.
      const std::string info = "A" + std::to_string(mix(s.seed, shop.id, "info") % 10000000000ULL);
      for (const char *m : {shop.marketplace.c_str(), "A2EUQ1WTGCTBG2"})
        if (auto it = by_marketplace.find(m); it != by_marketplace.end())
          offer(shop, 0, *it->second, info);
    } else if (shop.shop_name == "Thames Kitchen") {
      // Gained European marketplaces on Amazon since the last profile sync.
      for (const domain::Account &a : w.accounts)
        if (a.shop_id == shop.id)
          for (const char *m : {"A1PA6795UKMFR9", "A13V1IB3VIYZZH"})
            if (auto it = by_marketplace.find(m); it != by_marketplace.end())
              offer(shop, a.id, *it->second, "A" + std::to_string(mix(s.seed, a.id, "i") % 1000000));
    }
  }
}

// Report task history per account: completed, the newest failed, delayed, the queue unavailable,
// and none at all.
void seed_report_tasks(SeedContext &s) {
  std::int64_t id = 0;
  BulkInsert rows(s.c, "ads_report_tasks",
                  {"id", "enterprise_id", "account_id", "report_type", "from_day", "to_day",
                   "status", "stage", "queue_unavailable", "requested_at", "completed_at", "error",
                   "updated_at"});
  for (const domain::Account &a : s.world.accounts) {
    const int pattern = static_cast<int>(a.id % 5);
    if (pattern == 4 || !a.is_active)
      continue; // no history
    const int count = 3 + static_cast<int>(a.id % 4);
    for (int i = count; i >= 1; --i) {
      const std::int64_t at = s.now - (i * 360 + a.id % 60) * kMinute;
      std::string status = "completed";
      std::optional<std::string> error, stage = std::string("ready");
      if (i == 1 && pattern == 1)
        status = "failed", error = "Amazon did not produce the report in time", stage.reset();
      if (i == 1 && (pattern == 2 || pattern == 3))
        status = "delayed", stage = std::string("requesting");
      const bool queue_down = i == 1 && pattern == 3;
      const std::optional<std::int64_t> done =
          status == "completed" ? std::optional<std::int64_t>(at) : std::nullopt;
      rows.add([&](BulkInsert::Row &r) {
        r << ++id << s.enterprise(a.enterprise_id) << a.id << "sp_campaigns" << "2024-05-01"
          << "2024-05-19" << status << stage << queue_down << at - 5 * kMinute << done << error
          << at;
      });
    }
  }
  rows.finish();
}

void seed_authorization(SeedContext &s) {
  seed_amazon_profiles(s);
  seed_report_tasks(s);
  // The main enterprise's last draft page has no address yet.
  if (!s.world.shops.empty())
    s.c.exec("UPDATE ads_store_pages SET store_page_url = NULL WHERE id = (SELECT MAX(id) FROM "
             "ads_store_pages WHERE state = 'draft' AND enterprise_id = ?)",
             s.enterprise(s.world.shops.front().enterprise_id));
}

} // namespace

TALVEX_DATA_SLICE(authorization, .after = {"accounts", "brands"}, .tables = kReportTaskTable,
                  .seed = seed_authorization);

} // namespace talvex::store::ads
