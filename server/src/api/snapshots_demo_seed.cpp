// Demo snapshots: per account of the demo company, six snapshots (two whose campaign has changed
// since in restorable fields and child bids, one without `sourceUpdatedAt`, one of another kind,
// one of an archived campaign, one unchanged) and a restore history in every status plus an
// older entry without one. The large seed adds one campaign of 500 keywords with a snapshot whose
// bids all differ, for the preview's speed figure.
#include <algorithm>
#include <cmath>

#include "api/snapshot_fields.hpp"
#include "http/family.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"
#include "store/campaigns.hpp"
#include "store/identity.hpp"
#include "store/snapshots.hpp"

namespace talvex::api {
namespace {

namespace sc = store::campaigns;
namespace se = store::entities;
namespace ss = store::snapshots;

constexpr std::int64_t kDayMs = 86'400'000;

// A money value moved by `step` hundredths (whole yen stay whole).
Json moved(const Json &v, std::int64_t step) {
  if (!v.is_number())
    return v;
  return store::ads::money(std::llround(v.get<double>() * 100.0) + step);
}

// Saved values that differ from today's: the budget, the first ad group's default bid and the
// first three keyword bids; optionally the status.
void drift(Json &d, bool jpy, bool status_too) {
  const std::int64_t step = jpy ? 1500 : 15;
  d["budgetAmount"] = moved(d["budgetAmount"], jpy ? 50000 : 500);
  if (status_too && d["status"] == "enabled")
    d["status"] = "paused";
  if (!d["adGroups"].empty())
    d["adGroups"][0]["defaultBid"] = moved(d["adGroups"][0]["defaultBid"], step);
  int n = 0;
  for (Json &k : d["keywords"])
    if (!k["bid"].is_null() && n++ < 3)
      k["bid"] = moved(k["bid"], step);
}

struct Seeder {
  store::Connection &c;
  const sim::Platform &platform;
  std::int64_t enterprise;
  std::string author;
  std::int64_t now;

  ss::Snapshot snapshot(const sc::Row &r, const std::string &name, std::int64_t age_days) {
    ss::Snapshot s;
    s.enterprise_id = enterprise;
    s.account_id = r.account_id;
    s.campaign_id = r.id;
    s.name = name;
    s.data = snapshot::capture(c, platform, enterprise, r);
    s.created_by = author;
    s.created_at = now - age_days * kDayMs;
    return s;
  }
  std::int64_t put(ss::Snapshot s) { return ss::insert(c, s); }
  // The configuration was read when the snapshot was taken, before today's values.
  static void taken_before(ss::Snapshot &s) {
    s.data["sourceUpdatedAt"] = store::ads::version_text(s.created_at - 3'600'000);
  }

  void history(const ss::Snapshot &s, std::int64_t snapshot_id, const sc::Row &r) {
    auto item = [&](const char *field, const char *key, const Json &target, const char *status,
                    bool confirmed) {
      return Json{{"entityKind", "campaign"},
                  {"entityId", std::to_string(r.id)},
                  {"field", field},
                  {"platformKey", key},
                  {"target", target},
                  {"status", status},
                  {"platformConfirmed", confirmed},
                  {"message", nullptr}};
    };
    const Json saved_budget = s.data["budgetAmount"].is_number()
                                  ? Json(std::llround(s.data["budgetAmount"].get<double>() * 100.0))
                                  : Json(nullptr);
    struct Entry {
      std::optional<std::string> status;
      Json items;
    };
    const std::vector<Entry> entries = {
        {std::nullopt, Json::array()},
        {"reconciled_different",
         Json::array({item("budgetAmount", "budgetAmount", saved_budget, "failed", false)})},
        {"reconciled_match",
         Json::array({item("campaignName", "name", r.name, "confirmed", true)})},
        {"confirmed", Json::array({item("campaignName", "name", r.name, "confirmed", true),
                                   item("status", "state", r.status, "confirmed", false)})},
        // Reconciling these reads Amazon: the name is there, the old budget is not.
        {"unknown", Json::array({item("campaignName", "name", r.name, "unknown", false)})},
        {"pending",
         Json::array({item("budgetAmount", "budgetAmount", saved_budget, "pending", false)})},
    };
    std::int64_t at = now - 6 * kDayMs;
    for (const Entry &e : entries) {
      ss::Restore x;
      x.enterprise_id = enterprise;
      x.account_id = r.account_id;
      x.snapshot_id = snapshot_id;
      x.campaign_id = r.id;
      x.status = e.status;
      x.items = e.items;
      for (const Json &i : e.items)
        if (i["status"] == "confirmed")
          (i["platformConfirmed"].get<bool>() ? x.pushed_fields : x.local_only_fields)
              .push_back(i["field"]);
      x.performed_by = author;
      x.performed_at = at;
      at += kDayMs;
      ss::insert_restore(c, x);
    }
  }

  void account(const std::vector<sc::Row> &campaigns) {
    std::vector<const sc::Row *> live;
    const sc::Row *archived = nullptr;
    for (const sc::Row &r : campaigns) {
      if (r.status == "archived")
        archived = archived ? archived : &r;
      else
        live.push_back(&r);
    }
    if (live.size() < 4)
      return;
    // Campaigns with keyword bids first: their snapshots show child bids changed since.
    auto bids = [&](const sc::Row *r) {
      se::Filter f;
      f.enterprise_id = enterprise;
      f.campaign_id = r->id;
      f.negative = false;
      return se::list(c, se::Kind::Keyword, f).size() >= 3;
    };
    std::stable_partition(live.begin(), live.end(), bids);
    const bool jpy = live[0]->currency == "JPY";
    ss::Snapshot first = snapshot(*live[0], "Before the autumn bid push", 12);
    drift(first.data, jpy, false);
    taken_before(first);
    first.notes = "Budget and bids as they were before the seasonal push";
    const std::int64_t first_id = put(first);
    ss::Snapshot second = snapshot(*live[1], "Weekend budget test", 9);
    drift(second.data, jpy, true);
    taken_before(second);
    put(second);
    ss::Snapshot legacy = snapshot(*live[2], "Imported configuration", 40);
    legacy.data.erase("sourceUpdatedAt");
    legacy.created_by.reset();
    put(legacy);
    ss::Snapshot other;
    other.enterprise_id = enterprise;
    other.account_id = live[0]->account_id;
    other.kind = "portfolio";
    other.name = "Portfolio layout (older kind)";
    other.data = {{"note", "kept from an older scope"}};
    other.created_at = now - 60 * kDayMs;
    put(other);
    if (archived)
      put(snapshot(*archived, "Retired campaign", 20));
    put(snapshot(*live[3], "Current setup", 1));
    history(first, first_id, *live[0]);
  }
};

// Tops one SP campaign up to 500 keywords, on Amazon too, and keeps a snapshot of it with every
// bid moved.
void seed_bench_campaign(Seeder &s) {
  const auto group = se::first_live_ad_group(s.c, s.enterprise, "sponsoredProducts");
  if (!group)
    return;
  const auto parent = se::find_ad_group_parent(s.c, s.enterprise, *group);
  se::Filter f;
  f.enterprise_id = s.enterprise;
  f.campaign_id = parent->campaign_id;
  int have = static_cast<int>(se::list(s.c, se::Kind::Keyword, f).size());
  for (int n = 0; have < 500; ++n, ++have) {
    const std::string text = "bench keyword " + std::to_string(n);
    const std::string pid =
        "8" + std::to_string(700000000000000000LL + parent->campaign_id * 1000 + n);
    const Json fields = {{"keywordText", text}, {"matchType", "broad"}, {"bid", 75},
                         {"state", "enabled"},  {"level", "adGroup"},   {"isNegative", false}};
    se::insert(s.c, se::Kind::Keyword, s.enterprise, *parent, fields, pid, s.now);
    Json amazon = fields;
    amazon["campaignId"] = parent->campaign_platform_id;
    amazon["adGroupId"] = parent->ad_group_platform_id;
    domain::PlatformEntity e{"keyword", pid, parent->account_id, amazon, 1, s.now};
    sim::Platform::put(s.c, e);
  }
  const auto r = sc::find(s.c, s.enterprise, parent->campaign_id);
  ss::Snapshot snap = s.snapshot(*r, "Bench: 500 keywords", 3);
  for (Json &k : snap.data["keywords"])
    k["bid"] = moved(k["bid"], 10);
  s.put(snap);
}

void seed(http::Services &svc, const std::string &name) {
  if (name != "demo" && name != "large")
    return;
  const sim::Platform platform(svc.db, svc.faults);
  svc.db.write([&](store::Connection &c) {
    const auto company = store::find_company(c, "demo");
    if (!company || store::snapshots::any(c, company->id))
      return; // seeded before
    const auto admin = store::find_user(c, company->id, "admin");
    Seeder s{c, platform, company->id,
             admin ? (admin->display_name.empty() ? admin->username : admin->display_name) : "",
             svc.clock.now_ms()};
    // Account by account: the large world holds tens of thousands of campaigns, and a few
    // accounts are enough there beside the bench campaign.
    std::vector<std::int64_t> accounts = sc::accounts_with_campaigns(c, company->id);
    if (name == "large" && accounts.size() > 3)
      accounts.resize(3);
    for (std::int64_t account : accounts) {
      sc::Filter f;
      f.enterprise_id = company->id;
      f.account_id = account;
      s.account(sc::list(c, f));
    }
    if (name == "large")
      seed_bench_campaign(s);
  });
}

} // namespace

TALVEX_FAMILY(snapshots_demo_seed, .seed = seed);

} // namespace talvex::api
