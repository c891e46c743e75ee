// Campaigns one at a time: the list with figures, a campaign's detail and daily chart, and its
// changes (name, budget, pause, resume), each through the change path. The bulk, reconcile and
// sync routes live in campaigns_bulk.cpp and campaigns_sync.cpp.
#include <algorithm>
#include <unordered_map>

#include <httplib.h>

#include "api/campaign_changes.hpp"
#include "api/campaign_figures.hpp"
#include "api/campaigns_list_json.hpp"
#include "change/http_change.hpp"
#include "domain/ads_records.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_store.hpp"
#include "store/campaigns.hpp"

namespace talvex::api {
namespace {

namespace sc = store::campaigns;
namespace cc = campaign_change;
namespace cf = campaign_figures;

// Scopes for the read routes and for the change routes.
const std::vector<std::string> kRead = {"ads:campaign:read"};
const std::vector<std::string> kManage = {"ads:campaign:manage"};

// Any form parse_ad_type accepts is answered with its canonical name, so the filter matches the
// stored type.
std::optional<std::string> type_filter(const http::Ctx &c) {
  const auto v = c.query("campaignType");
  if (!v || v->empty())
    return std::nullopt;
  const auto t = domain::parse_ad_type(*v);
  if (!t)
    throw http::ApiError(400, "invalid_field", "campaignType must be sp, sb, sd or a long form",
                         {{"field", "campaignType"}});
  return std::string(domain::ad_type_name(*t));
}

// Unlike the type, the state is passed on exactly as given once it is one of the three values.
std::optional<std::string> state_filter(const http::Ctx &c) {
  const auto v = c.query("state");
  if (!v || v->empty())
    return std::nullopt;
  if (*v != "enabled" && *v != "paused" && *v != "archived")
    throw http::ApiError(400, "invalid_field", "state must be enabled, paused or archived",
                         {{"field", "state"}});
  return v;
}

// An id from the query or the path; a text that is no local id can name nothing.
std::int64_t id_or_none(const std::string &text) {
  // A failed parse gives 0, used as an id that matches no campaign, so the lookups below answer
  // 404 rather than 400.
  return store::ads::parse_local_id(text).value_or(0);
}

// Builds the JSON array text directly inside one read, with figures only when a period is given.
http::Reply list_campaigns(http::Ctx &c) {
  const std::int64_t org = c.auth().org_id;
  sc::Filter f;
  f.enterprise_id = org;
  if (auto a = c.query("accountId"); a && !a->empty())
    f.account_id = id_or_none(*a);
  f.campaign_type = type_filter(c);
  f.status = state_filter(c);
  const auto period = cf::period_of(c);
  std::string body = c.services.db.read([&](store::Connection &db) {
    const std::vector<sc::Row> rows = sc::list(db, f);
    // Open changes are read once for the whole list; each row looks up its own id below.
    const auto open = sc::open_changes(db, org, {});
    std::unordered_map<std::int64_t, store::metrics::Row> figures;
    // The totals are skipped when there are no rows to attach them to.
    if (period && !rows.empty())
      figures = cf::totals(db, org, f.account_id, *period);
    std::string out;
    // Capacity guess of about 640 bytes per record plus the two brackets.
    out.reserve(rows.size() * 640 + 2);
    out += '[';
    for (const sc::Row &r : rows) {
      // out holds only "[" until the first record, so every record but the first is preceded by a
      // comma.
      if (out.size() > 1)
        out += ',';
      const auto o = open.find(r.id);
      const Json *change = o == open.end() ? nullptr : &o->second;
      if (!period) {
        campaign_list_json::append_record(out, r, change, nullptr);
        continue;
      }
      const auto m = figures.find(r.id);
      // A campaign missing from the totals gets the zero-traffic figures for its type and window;
      // otherwise `none` is built but never used.
      const store::metrics::Row none =
          m == figures.end() ? cf::no_traffic_row(r.campaign_type, period->window)
                             : store::metrics::Row{};
      campaign_list_json::append_record(out, r, change, m == figures.end() ? &none : &m->second);
    }
    out += ']';
    return out;
  });
  // Without a charset the HTTP library compresses JSON for clients that accept it, at brotli's
  // slowest setting: seconds for a large account, to a caller on this machine.
  c.res.set_content(std::move(body), "application/json; charset=utf-8");
  // The body is already set on c.res, so the reply only reports that it was written.
  return http::Reply::written();
}

// Nothing when the id names no campaign of the enterprise; figures are added only when the query
// gives a period.
std::optional<Json> detail(http::Ctx &c, std::int64_t id) {
  const std::int64_t org = c.auth().org_id;
  const auto period = cf::period_of(c);
  return c.services.db.read([&](store::Connection &db) -> std::optional<Json> {
    const auto row = sc::find(db, org, id);
    if (!row)
      return std::nullopt;
    const auto open = sc::open_changes(db, org, {id});
    Json j = cc::record(*row, open.count(id) ? std::optional(open.at(id)) : std::nullopt);
    if (period) {
      // A campaign without facts in the period has zero traffic, as in the list; never null.
      auto figures = cf::metrics(db, org, {id}, {}, {}, *period);
      const auto m = figures.find(id);
      j["metrics"] = m != figures.end() ? std::move(m->second)
                                        : cf::no_traffic(row->campaign_type, period->window);
    }
    return j;
  });
}

// A change of one campaign. A confirmed change answers the record with `pushedFields`; Amazon's
// refusal 422; an unknown outcome 409 outcome_unknown (the record keeps `unconfirmedChange`
// until it is checked); an account that needs authorization keeps a local draft.
http::Reply change_campaign(http::Ctx &c, const std::string &action, const sc::Fields &wanted) {
  const std::int64_t org = c.auth().org_id;
  const std::string id = c.param("id");
  // The row is read in its own read before the runner starts, so the archived and difference
  // checks use this copy.
  const auto row = c.services.db.read(
      [&](store::Connection &db) { return sc::find(db, org, id_or_none(id)); });
  if (!row)
    throw http::ApiError(404, "not_found", "campaign not found");
  // Checked before the difference, so even a request that changes nothing gets 409 for an archived
  // campaign.
  if (row->status == "archived")
    throw http::ApiError(409, "campaign_archived", "archived campaigns cannot be changed");
  // Only fields that differ from the row are kept; pausing a paused campaign leaves nothing and
  // answers the record with `unchanged` without running a change.
  const sc::Fields diff = sc::differences(*row, wanted);
  if (sc::empty(diff)) {
    Json j = cc::record(*row);
    j["pushedFields"] = Json::array();
    j["unchanged"] = true;
    return j;
  }
  // An account that is not usable makes the change a draft through the ops.
  const bool draft = !row->account_usable;
  const change::EntityOps ops = cc::ops(org, action, draft);
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  const Json request = cc::platform_request(diff);
  // The entity is named by the path text, not by the parsed id.
  const change::Outcome o = runner.apply({.entity_id = id, .request = request});
  switch (o.status) {
  case change::Outcome::Status::Succeeded: {
    Json j = o.stored->answer;
    // A draft reached no platform, so it reports no pushed fields.
    j["pushedFields"] = draft ? Json::array() : cc::pushed_fields(request);
    if (draft)
      j["localDraft"] = true;
    return j;
  }
  case change::Outcome::Status::Unknown: {
    // Read again after the runner, so `unconfirmedChange` shows the open change the runner left;
    // null when the campaign cannot be read.
    const Json record = detail(c, row->id).value_or(nullptr);
    throw http::ApiError(
        409, "outcome_unknown",
        "Amazon's answer was lost; check the campaign before changing it again",
        {{"changeId", std::to_string(o.change_id)},
         {"unconfirmedChange", record.is_object() ? record.value("unconfirmedChange", Json())
                                                  : Json()}});
  }
  case change::Outcome::Status::Failed:
    // A refusal falls out of the switch to the 422 below.
    break;
  }
  // An empty message from the outcome is replaced by a generic one.
  throw http::ApiError(422, o.code, o.message.empty() ? "Amazon rejected the change" : o.message,
                       {{"changeId", std::to_string(o.change_id)}});
}

http::Reply patch_campaign(http::Ctx &c) {
  const Json &b = c.body();
  sc::Fields wanted;
  // The name is capped at 512 characters on input and at 128 after trimming.
  if (auto name = http::field::opt_string(b, "campaignName", 512)) {
    std::string t = *name;
    // Trimming spaces, tabs and line breaks from both ends: an all-blank name becomes empty and is
    // refused.
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    if (t.empty() || t.size() > 128)
      throw http::ApiError(400, "invalid_field", "campaignName must have 1 to 128 characters",
                           {{"field", "campaignName"}});
    wanted.name = t;
  }
  // "status" and "state" are both read; when both are sent, "state" comes last and wins.
  for (const char *key : {"status", "state"})
    if (auto st = http::field::opt_string(b, key, 16)) {
      if (*st != "enabled" && *st != "paused" && *st != "archived")
        throw http::ApiError(400, "invalid_field", "status must be enabled, paused or archived",
                             {{"field", key}});
      wanted.status = *st;
    }
  std::optional<double> budget;
  // A null budgetAmount counts as absent.
  if (b.contains("budgetAmount") && !b["budgetAmount"].is_null())
    budget = http::field::number(b, "budgetAmount", -1e12, 1e12);
  if (!wanted.name && !wanted.status && !budget)
    throw http::ApiError(400, "nothing_to_change",
                         "name one of campaignName, budgetAmount or status");
  // The budget check needs the campaign's currency, so the row is read here as well as in
  // change_campaign.
  if (budget) {
    const std::int64_t org = c.auth().org_id;
    const auto row = c.services.db.read(
        [&](store::Connection &db) { return sc::find(db, org, id_or_none(c.param("id"))); });
    if (!row)
      throw http::ApiError(404, "not_found", "campaign not found");
    // The amount becomes hundredths of the currency, or a problem text that is answered as 400.
    const cc::Budget checked = cc::check_budget(*budget, row->currency);
    if (!checked.hundredths)
      throw http::ApiError(400, "invalid_budget", checked.problem,
                           {{"field", "budgetAmount"}, {"currencyCode", row->currency}});
    wanted.budget = checked.hundredths;
  }
  return change_campaign(c, "update", wanted);
}

http::Reply set_state(http::Ctx &c, const std::string &state, const std::string &action) {
  c.body_or_empty();
  sc::Fields wanted;
  // Only the state is wanted; name and budget stay unset.
  wanted.status = state;
  return change_campaign(c, action, wanted);
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/campaigns", {.scopes_any = kRead}, list_campaigns);
  r.get("/ads/campaigns/{id}", {.scopes_any = kRead}, [](http::Ctx &c) -> http::Reply {
    // An id that names no campaign answers JSON null.
    return detail(c, id_or_none(c.param("id"))).value_or(Json(nullptr));
  });
  r.get("/ads/campaigns/{id}/chart", {.scopes_any = kRead}, [](http::Ctx &c) -> http::Reply {
    const std::int64_t org = c.auth().org_id;
    // The period is required before the campaign is looked up, so missing dates answer 400 even
    // for an unknown id.
    const cf::Period p = cf::required_period(c);
    return c.services.db.read([&](store::Connection &db) -> Json {
      const auto row = sc::find(db, org, id_or_none(c.param("id")));
      if (!row)
        throw http::ApiError(404, "not_found", "campaign not found");
      return cf::chart(db, org, row->id, row->account_id, row->campaign_type, p);
    });
  });
  r.patch("/ads/campaigns/{id}", {.scopes_any = kManage}, patch_campaign);
  r.patch("/ads/campaigns/{id}/pause", {.scopes_any = kManage},
          [](http::Ctx &c) { return set_state(c, "paused", "pause"); });
  r.patch("/ads/campaigns/{id}/resume", {.scopes_any = kManage},
          [](http::Ctx &c) { return set_state(c, "enabled", "resume"); });
}

} // namespace

// Registers these routes as the campaigns family.
TALVEX_FAMILY(campaigns, .routes = routes);

} // namespace talvex::api
