// Demo creation jobs of `admin` on the first USD account, one in each settled status: a draft, a
// ready one, a succeeded one with its paused campaign, a failed one stopped at a rejected keyword,
// an unknown one whose campaign Amazon holds (verify it with the id the Amazon console shows), and
// a cancelled one. Queued and running jobs only exist while the worker builds them.
#include "api/creation_plan.hpp"
#include "http/family.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "sim/time.hpp"
#include "store/ads_entities.hpp"
#include "store/campaigns.hpp"
#include "store/creation_jobs.hpp"
#include "store/identity.hpp"
#include "store/ads_overview.hpp"

namespace talvex::api {
namespace {

using store::creation::Job;

Json demo_input(const std::string &account, const std::string &name, const std::string &sku,
                const std::string &start) {
  return creation::normalise({{"accountId", account},
                              {"campaignType", "sponsoredProducts"},
                              {"name", name},
                              {"budget", "15.00"},
                              {"startDate", start},
                              {"targeting", "keywords"},
                              {"strategy", "MANUAL"},
                              {"adGroupName", name + " — group"},
                              {"bid", "0.65"},
                              {"skus", {sku}},
                              {"keywords",
                               {{{"text", "demo trail shoes"}, {"match", "EXACT"}, {"bid", "0.80"}},
                                {{"text", "demo hiking boots"}, {"match", "PHRASE"}, {"bid", "0.70"}}}}});
}

// Amazon's entity of a step as the worker would have made it.
domain::PlatformEntity made(const Job &j, std::size_t i, std::int64_t now, int n) {
  domain::PlatformEntity e;
  e.kind = creation::platform_kind(j.steps[i]);
  e.platform_id = std::to_string(730000000000000000LL + j.id * 1000 + n);
  e.account_id = j.account_id;
  const auto pid = [&](std::size_t k) {
    return j.steps.size() > k && j.steps[k]["platformId"].is_string()
               ? j.steps[k]["platformId"].get<std::string>()
               : std::string();
  };
  e.data = creation::amazon_request(j.input, j.steps[i], pid(0), pid(1));
  e.updated_at = now;
  return e;
}

void seed(http::Services &s, const std::string &name) {
  if (name != "demo")
    return;
  s.db.write([&](store::Connection &c) {
    auto company = store::find_company(c, "demo");
    auto admin = company ? store::find_user(c, company->id, "admin") : std::nullopt;
    if (!admin || store::creation::find_by_key(c, company->id, "demo-creation-job-draft"))
      return;
    std::optional<store::overview::AccountHead> usd;
    for (const auto &a : store::overview::connected_accounts(c, company->id))
      if (a.currency == "USD" && a.usable && !usd)
        usd = a;
    if (!usd)
      return;
    auto sku = store::creation::first_selectable_sku(c, usd->id);
    if (!sku)
      return;
    const std::int64_t now = store::now_ms();
    const std::string today =
        sim::format_day(sim::zone_or_utc(usd->timezone.value_or("UTC")).local(s.clock.now_ms()).day);
    const char *states[] = {"draft", "ready", "succeeded", "failed", "unknown", "cancelled"};
    int n = 0;
    for (const char *status : states) {
      Job j;
      j.enterprise_id = company->id;
      j.account_id = usd->id;
      j.created_by = admin->id;
      j.request_key = std::string("demo-creation-job-") + status;
      j.status = "draft";
      j.input = demo_input(std::to_string(usd->id), std::string("Demo wizard — ") + status, *sku,
                           today);
      j.created_at = j.updated_at = now - (6 - n++) * 3600 * 1000;
      j.id = store::creation::insert(c, j);
      if (std::string(status) == "draft")
        continue;
      j.steps = creation::plan(j.input);
      for (auto &st : j.steps)
        if (st["kind"] == "productAd")
          st["data"]["asin"] = store::creation::product(c, usd->id, *sku)->asin;
      j.input_hash = creation::input_hash(j.input, j.steps);
      j.preview_expires = now + 15 * 60 * 1000;
      j.status = status;
      const std::string st(status);
      // Build on Amazon and locally as the worker would: all steps, up to the failing keyword, or
      // only the campaign (Amazon has it; its answer was lost).
      const std::size_t upto = st == "succeeded" ? j.steps.size() : st == "failed" ? 4 : st == "unknown" ? 1 : 0;
      std::optional<std::int64_t> campaign_local, group_local;
      for (std::size_t i = 0; i < upto; ++i) {
        const auto e = made(j, i, now, static_cast<int>(i));
        sim::Platform::put(c, e);
        if (st == "unknown") { // Amazon has it; the job does not know its id
          j.steps[i]["state"] = "unknown";
          break;
        }
        j.steps[i]["platformId"] = e.platform_id;
        j.steps[i]["state"] = "succeeded";
        const std::string kind = creation::platform_kind(j.steps[i]);
        Json fields = e.data;
        fields.erase("campaignId");
        fields.erase("adGroupId");
        namespace ent = store::entities;
        if (kind == "campaign") {
          campaign_local = store::campaigns::insert_from_platform(c, company->id, usd->id, e, now).id;
          j.steps[i]["localId"] = *campaign_local;
        } else if (kind == "adGroup") {
          auto parent = ent::find_campaign_parent(c, company->id, *campaign_local);
          group_local = ent::insert(c, ent::Kind::AdGroup, company->id, *parent, fields, e.platform_id, now);
          j.steps[i]["localId"] = *group_local;
        } else {
          auto parent = ent::find_ad_group_parent(c, company->id, *group_local);
          j.steps[i]["localId"] = ent::insert(
              c, kind == "keyword" ? ent::Kind::Keyword : ent::Kind::ProductAd, company->id,
              *parent, fields, e.platform_id, now);
        }
      }
      if (st == "failed") {
        j.steps[upto]["state"] = "rejected";
        j.steps[upto]["error"] = "INVALID_ARGUMENT: keyword text violates the marketplace policy";
        j.error = j.steps[upto]["key"].get<std::string>() + ": " + j.steps[upto]["error"].get<std::string>();
      }
      if (st == "unknown")
        j.error = "Amazon's answer to step campaign was lost; verify it with the id Amazon shows";
      store::creation::save(c, j, j.created_at);
    }
  });
}

} // namespace

TALVEX_FAMILY(creation_jobs_seed, .seed = seed);

} // namespace talvex::api
