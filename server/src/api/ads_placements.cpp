// Placement bid adjustments of a Sponsored Products campaign, read live from Amazon's copy with
// its version; one confirmed change at a time against that version; the history is the operation
// log's entries of those changes (who, before, after).
#include "api/change_answers.hpp"
#include "change/http_change.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_live_settings.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"
#include "store/platform_copies.hpp"

namespace talvex::api {
namespace {

using http::ApiError;

// Reads and changes a campaign's three placement bid adjustments held in its platform copy, always
// listing them in kPlacements order. live_campaign ties the local campaign id to that copy and
// underlies every route. get_config returns the adjustments together with the copy's version as
// expectedVersion. change_placement merges one new percentage into the current three and runs them
// through change::Runner with placement_ops, whose load, call and store steps read the version,
// send the update and record the platform's answer. history returns the audit entries recorded
// under the same kAction.
struct PlacementName {
  const char *api;    // PLACEMENT_TOP …
  const char *amazon; // member of the campaign's `placements`
};
// Maps each API placement name to its member in the campaign data's placements object. The order
// here fixes the order of every response list.
constexpr PlacementName kPlacements[] = {{"PLACEMENT_TOP", "top"},
                                         {"PLACEMENT_REST_OF_SEARCH", "restOfSearch"},
                                         {"PLACEMENT_PRODUCT_PAGE", "productPage"}};
// Shared by placement_ops and history. History keeps only entries with this action, so changing
// the text hides entries written under the old one.
constexpr const char *kAction = "update_placements";

// A non-object placements, a missing member and a non-number value all read as 0, so a campaign
// with no adjustments shows three zeros.
int percentage_of(const Json &placements, const char *member) {
  return placements.is_object() && placements.contains(member) && placements[member].is_number()
             ? placements[member].get<int>()
             : 0;
}

// {dynamicBidding: {placementBidding: [{placement, percentage}]}}, always in the same order.
Json bidding_json(const Json &placements) {
  // Example: placements {"top": 50} gives top 50, rest of search 0 and product page 0.
  Json list = Json::array();
  for (const auto &p : kPlacements)
    list.push_back({{"placement", p.api}, {"percentage", percentage_of(placements, p.amazon)}});
  return {{"dynamicBidding", {{"placementBidding", list}}}};
}

struct Live {
  store::entities::Parent campaign;
  domain::PlatformEntity entity;
};

// An unparsable id, a campaign outside the enterprise, or a campaign without a platform copy each
// give nullopt, which every caller turns into a 404.
std::optional<Live> live_campaign(store::Connection &c, std::int64_t enterprise,
                                  const std::string &id) {
  auto local = store::ads::parse_local_id(id);
  auto p = local ? store::entities::find_campaign_parent(c, enterprise, *local) : std::nullopt;
  if (!p)
    return std::nullopt;
  auto e = store::find_platform_copy(c, "campaign", p->campaign_platform_id);
  if (!e)
    return std::nullopt;
  return Live{*p, *e};
}

// The name prefers the platform copy's value over the local name. strategy is null when the copy
// has none. The client sends expectedVersion back when making a change.
Json config_json(const Live &l, std::int64_t now) {
  const Json bidding = bidding_json(l.entity.data.value("placements", Json::object()));
  const Json &placements = bidding["dynamicBidding"]["placementBidding"];
  return {{"campaignId", std::to_string(l.campaign.campaign_id)},
          {"campaignName", l.entity.data.value("name", l.campaign.campaign_name)},
          {"campaignType", l.campaign.campaign_type},
          {"readAt", store::iso8601(now)},
          {"strategy", l.entity.data.value("biddingStrategy", Json(nullptr))},
          {"expectedVersion", std::to_string(l.entity.version)},
          {"placements", placements}};
}

http::Reply get_config(http::Ctx &c) {
  auto l = c.services.db.read([&](store::Connection &db) {
    return live_campaign(db, c.auth().org_id, c.param("id"));
  });
  if (!l)
    throw ApiError(404, "not_found", "campaign not found");
  return config_json(*l, store::now_ms());
}

// load reports the version and the current bidding shape as the before value. call sends only
// placements to the platform. store records what the platform returned.
change::EntityOps placement_ops(std::int64_t enterprise) {
  change::EntityOps ops;
  ops.entity_kind = "campaign";
  ops.action = kAction;
  ops.target_kind = "placement";
  ops.load = [enterprise](store::Connection &c,
                          const change::Item &i) -> std::optional<change::Current> {
    auto l = live_campaign(c, enterprise, i.entity_id);
    if (!l)
      return std::nullopt;
    return change::Current{std::to_string(l->entity.version),
                           bidding_json(l->entity.data.value("placements", Json::object())),
                           l->entity.platform_id, l->campaign.account_id};
  };
  ops.call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update("campaign", cur.platform_id, {{"placements", i.request["placements"]}});
  };
  ops.store = [enterprise](store::Connection &c, const change::Current &, const change::Item &i,
                           const sim::PlatformResult &r) {
    // Percentages come from the platform result rather than the request, so the local columns
    // follow the platform's answer.
    const Json &pl = r.entity->data["placements"];
    const std::int64_t id = *store::ads::parse_local_id(i.entity_id);
    store::live::set_campaign_placements(c, id, percentage_of(pl, "top"),
                                         percentage_of(pl, "restOfSearch"),
                                         percentage_of(pl, "productPage"), store::now_ms());
    // Re-read after the write so the returned config carries the new version. The first Stored
    // field stays empty here, whereas the portfolio create step passes the new platform id.
    auto l = live_campaign(c, enterprise, i.entity_id);
    return change::Stored{"", std::to_string(r.entity->version), bidding_json(pl),
                          config_json(*l, store::now_ms())};
  };
  return ops;
}

http::Reply change_placement(http::Ctx &c) {
  const Json &b = c.body();
  http::write_safety::require_confirmed(b);
  const std::string expected = http::field::id(b, "expectedVersion");
  // Exactly one change per request. An empty list or several changes is a 400 before anything is
  // read.
  if (!b.contains("changes") || !b["changes"].is_array() || b["changes"].size() != 1 ||
      !b["changes"][0].is_object())
    throw ApiError(400, "invalid_field", "changes holds exactly one adjustment",
                   {{"field", "changes"}});
  const Json &change = b["changes"][0];
  const std::string placement = change.value("placement", "");
  const PlacementName *which = nullptr;
  for (const auto &p : kPlacements)
    if (placement == p.api)
      which = &p;
  if (!which)
    throw ApiError(422, "invalid_placement", "unknown placement", {{"field", "placement"}});
  const Json &pct = change.value("percentage", Json(nullptr));
  // Only JSON integers from 0 to 900 pass. Values such as 12.5 or "50" are rejected.
  if (!pct.is_number_integer() || pct.get<std::int64_t>() < 0 || pct.get<std::int64_t>() > 900)
    throw ApiError(422, "invalid_percentage", "the adjustment is an integer from 0 to 900",
                   {{"field", "percentage"}});

  // The other two placements keep Amazon's current values.
  auto l = c.services.db.read([&](store::Connection &db) {
    return live_campaign(db, c.auth().org_id, c.param("id"));
  });
  if (!l)
    throw ApiError(404, "not_found", "campaign not found");
  // The type check uses the local campaign record, not the platform copy's data.
  if (l->campaign.campaign_type != "sponsoredProducts")
    throw ApiError(422, "unsupported", "placement adjustments are for Sponsored Products");
  // Example: with top 20, rest of search 0 and product page 40, changing PLACEMENT_PRODUCT_PAGE to
  // 100 sends {top 20, restOfSearch 0, productPage 100}.
  Json placements = Json::object();
  const Json current = l->entity.data.value("placements", Json::object());
  for (const auto &p : kPlacements)
    placements[p.amazon] = percentage_of(current, p.amazon);
  placements[which->amazon] = pct.get<int>();

  const change::EntityOps ops = placement_ops(c.auth().org_id);
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  // The client's expectedVersion is handed to the runner alongside the version that load reports.
  // The reply is a 200.
  return answer_outcome(c,
                        runner.apply({.entity_id = c.param("id"),
                                      .request = {{"placements", placements}},
                                      .expected_version = expected}),
                        200);
}

// The 404 check runs first, so an unknown campaign is an error rather than an empty list. At most
// 1000 placement-targeted entries are fetched and then narrowed to kAction.
http::Reply history(http::Ctx &c) {
  const auto &who = c.auth();
  return c.services.db.read([&](store::Connection &db) -> http::Reply {
    auto l = live_campaign(db, who.org_id, c.param("id"));
    if (!l)
      throw ApiError(404, "not_found", "campaign not found");
    store::AuditQuery q;
    q.company_id = who.org_id;
    q.entity_kind = "campaign";
    q.entity_id = c.param("id");
    q.target_kind = "placement";
    q.limit = 1000;
    Json out = Json::array();
    for (Json &e : store::list_audit_entries(db, q))
      if (e.value("action", "") == kAction)
        out.push_back(std::move(e));
    return out;
  });
}

// Reading also accepts the product-target scopes. Changing needs ads:campaign:manage.
void routes(http::Router &r, http::Services &) {
  const std::vector<std::string> read = {"ads:product-target:read", "ads:product-target:manage",
                                         "ads:campaign:read"};
  r.get("/ads/campaigns/{id}/placements", {.scopes_any = read}, get_config);
  r.post("/ads/campaigns/{id}/placements", {.scopes_any = {"ads:campaign:manage"}},
         change_placement);
  r.get("/ads/campaigns/{id}/placements/history", {.scopes_any = read}, history);
}

} // namespace

TALVEX_FAMILY(ads_placements, .routes = routes);

} // namespace talvex::api
