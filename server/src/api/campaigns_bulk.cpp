// Campaign changes in bulk, their "check again", and sync from Amazon.
#include <cmath>

#include "api/bulk_items.hpp"
#include "api/campaign_changes.hpp"
#include "change/http_change.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/platform.hpp"
#include "store/ads_store.hpp"
#include "store/campaigns.hpp"

namespace talvex::api {
namespace {

namespace sc = store::campaigns;
namespace cc = campaign_change;

// One bulk action: its name in the request, in the change records, and the state it sets.
struct Action {
  const char *name;   // as the request names it
  const char *change; // as the change records name it
  const char *status; // the state it sets, if any
};
// updateBudget sets no state; its amount comes from the payload.
constexpr Action kActions[] = {{"pause", "pause", "paused"},
                               {"resume", "resume", "enabled"},
                               {"archive", "archive", "archived"},
                               {"updateBudget", "update_budget", nullptr}};

const Action &action_of(const Json &body) {
  // The action text is capped at 32 characters; a name missing from kActions throws 400.
  const std::string name = http::field::string(body, "action", 32);
  for (const Action &a : kActions)
    if (name == a.name)
      return a;
  throw http::ApiError(400, "invalid_field", "action must be pause, resume, archive or updateBudget",
                       {{"field", "action"}});
}

// Sorts one campaign into what happens to it: decided before Amazon, or a change to run.
bulk::Entry entry_for(const std::string &id, const std::optional<sc::Row> &row,
                      const std::optional<Json> &open, const Json &versions, const Action &action,
                      std::optional<double> budget) {
  // Checks run in order: not found, missing version, stale version, archived, budget, no
  // difference, open change; the first that applies settles the entry, which then never reaches
  // the platform.
  bulk::Entry e;
  e.id = id;
  if (!row) {
    e.settled = bulk::failed(id, "not_found", "campaign not found");
    return e;
  }
  // The version is the text of updated_at; the caller must send it under expectedVersions, keyed
  // by the same id text.
  const std::string current = store::ads::version_text(row->updated_at);
  const Json extra = {{"currentVersion", current}};
  if (!versions.contains(id)) {
    e.settled = bulk::failed(id, "version_conflict", "no expected version was sent", extra);
    return e;
  }
  if (versions[id] != current) {
    e.settled = bulk::failed(id, "version_conflict", "the campaign changed since it was listed",
                             extra);
    return e;
  }
  if (row->status == "archived") {
    // Archiving an archived campaign is skipped as no change; any other action on it fails.
    e.settled = std::string(action.name) == "archive"
                    ? bulk::skipped(id, "no_change", "the campaign is already archived")
                    : bulk::failed(id, "campaign_archived", "archived campaigns cannot be changed");
    return e;
  }
  sc::Fields wanted;
  if (action.status)
    wanted.status = action.status;
  if (budget) {
    // Checked per campaign, since each campaign has its own currency.
    const cc::Budget b = cc::check_budget(*budget, row->currency);
    if (!b.hundredths) {
      e.settled = bulk::failed(id, "invalid_budget", b.problem);
      return e;
    }
    wanted.budget = b.hundredths;
  }
  const sc::Fields diff = sc::differences(*row, wanted);
  if (sc::empty(diff)) {
    e.settled = bulk::skipped(id, "no_change", "nothing to change");
    return e;
  }
  // Checked after the difference, so a campaign that would not change is reported as no_change
  // even while a change is open.
  if (open) {
    e.settled = bulk::skipped(id, "outcome_unknown",
                              "an earlier change of this campaign is not confirmed; check it first");
    (*e.settled)["changeId"] = open->value("changeId", "");
    return e;
  }
  // Draft is decided per entry, so one request can mix drafts and changes sent to the platform.
  e.draft = !row->account_usable;
  e.item = {.entity_id = id, .request = cc::platform_request(diff), .expected_version = current};
  return e;
}

http::Reply campaign_bulk(http::Ctx &c) {
  const Json &body = c.body();
  const std::vector<std::string> ids = bulk::ids_of(body);
  const Action &action = action_of(body);
  // An absent or null payload is treated as an empty object.
  const Json payload = body.contains("payload") && !body["payload"].is_null() ? body["payload"]
                                                                              : Json::object();
  if (!payload.is_object())
    throw http::ApiError(400, "invalid_field", "payload must be an object", {{"field", "payload"}});
  const Json versions = payload.value("expectedVersions", Json::object());
  if (!versions.is_object())
    throw http::ApiError(400, "invalid_field", "expectedVersions must map ids to versions",
                         {{"field", "expectedVersions"}});
  // Every expected version must be a text; one that is not fails the whole request.
  for (auto it = versions.begin(); it != versions.end(); ++it)
    if (!it.value().is_string())
      throw http::ApiError(400, "invalid_field", "each expected version is a text",
                           {{"field", "expectedVersions"}});
  std::optional<double> budget;
  if (std::string(action.name) == "updateBudget") {
    budget = http::field::number(payload, "budget", -1e12, 1e12);
    // !(x > 0) also refuses NaN, not only zero and negative amounts.
    if (!(*budget > 0))
      throw http::ApiError(400, "invalid_field", "budget must be a positive amount",
                           {{"field", "budget"}});
  }

  const std::int64_t org = c.auth().org_id;
  std::vector<bulk::Entry> entries;
  c.services.db.read([&](store::Connection &db) {
    // Ids that are not local ids are left out of the query but still get an entry below: they
    // parse to 0, match no row and fail as not_found.
    std::vector<std::int64_t> local;
    for (const std::string &id : ids)
      if (auto n = store::ads::parse_local_id(id))
        local.push_back(*n);
    std::map<std::int64_t, sc::Row> rows;
    if (!local.empty()) {
      sc::Filter f;
      f.enterprise_id = org;
      f.ids = local;
      for (sc::Row &r : sc::list(db, f))
        rows.emplace(r.id, std::move(r));
    }
    // The open changes are not read when no id parsed.
    const auto open = local.empty() ? std::map<std::int64_t, Json>{}
                                    : sc::open_changes(db, org, local);
    for (const std::string &id : ids) {
      const auto n = store::ads::parse_local_id(id).value_or(0);
      const auto r = rows.find(n);
      const auto o = open.find(n);
      entries.push_back(entry_for(
          id, r == rows.end() ? std::nullopt : std::optional(r->second),
          o == open.end() ? std::nullopt : std::optional(o->second), versions, action, budget));
    }
  });
  // Both sets of ops are built up front; bulk::run uses the draft set for entries marked draft.
  const change::EntityOps ops = cc::ops(org, action.change);
  const change::EntityOps draft_ops = cc::ops(org, action.change, true);
  return bulk::run(c, ops, draft_ops, entries);
}

// Nothing for a text that is not a local id.
std::optional<sc::Row> find_row(http::Ctx &c, const std::string &id) {
  const auto n = store::ads::parse_local_id(id);
  if (!n)
    return std::nullopt;
  return c.services.db.read(
      [&](store::Connection &db) { return sc::find(db, c.auth().org_id, *n); });
}

// JSON null when the campaign cannot be found; otherwise the record with its open change, if any.
Json record_of(http::Ctx &c, const std::string &id) {
  const auto row = find_row(c, id);
  if (!row)
    return nullptr;
  return c.services.db.read([&](store::Connection &db) {
    const auto open = sc::open_changes(db, c.auth().org_id, {row->id});
    return cc::record(*row, open.count(row->id) ? std::optional(open.at(row->id)) : std::nullopt);
  });
}

// The local record takes Amazon's values (after a check found the change is not there).
Json follow_amazon(http::Ctx &c, const change::Actor &actor, const std::string &id) {
  const auto row = find_row(c, id);
  if (!row)
    return nullptr;
  sim::Platform platform(c.services.db, c.services.faults);
  // When the platform read gives nothing, the local record stays as it is.
  if (const auto seen = platform.read("campaign", row->platform_id))
    c.services.db.write([&](store::Connection &db) {
      // The row is read again inside the write, so adoption works on its current copy rather than
      // the one read before the platform call.
      if (auto now = sc::find(db, row->enterprise_id, row->id))
        cc::adopt_platform(db, *now, seen->data, actor, "reconcile_adopt");
    });
  return record_of(c, id);
}

// The hooks capture c by reference, so they must not be used after the request ends.
bulk::ReconcileHooks campaign_hooks(http::Ctx &c, const change::Actor &actor) {
  const std::int64_t org = c.auth().org_id;
  return {
      .open_change = [&c, org](const std::string &id) -> std::optional<Json> {
        const auto n = store::ads::parse_local_id(id);
        if (!n)
          return std::nullopt;
        auto open = c.services.db.read(
            [&](store::Connection &db) { return sc::open_changes(db, org, {*n}); });
        if (!open.count(*n))
          return std::nullopt;
        return open.at(*n);
      },
      .ops_for = [org](const std::string &action) { return cc::ops(org, action); },
      .follow_amazon = [&c, actor](const std::string &id) { return follow_amazon(c, actor, id); },
      .record = [&c](const std::string &id) { return record_of(c, id); },
  };
}

http::Reply campaign_reconcile(http::Ctx &c) {
  const Json &body = c.body();
  // The confirmation is required before the ids are read.
  http::write_safety::require_confirmed(body);
  const std::vector<std::string> ids = bulk::ids_of(body);
  const change::Actor actor = change::actor_of(c);
  return bulk::reconcile(c, ids, campaign_hooks(c, actor));
}

// Amazon's campaigns of one account become the local ones: open unknowns are checked first,
// then missing campaigns are added and drifted values adopted.
http::Reply campaign_sync(http::Ctx &c) {
  const Json &body = c.body();
  const std::string account_text = http::field::id(body, "accountId");
  const std::int64_t org = c.auth().org_id;
  const auto account_id = store::ads::parse_local_id(account_text);
  const auto account = c.services.db.read([&](store::Connection &db) {
    // An account id that does not parse, or names no account of the enterprise, gives no account
    // and answers 404.
    return account_id ? sc::account(db, org, *account_id) : std::nullopt;
  });
  if (!account)
    throw http::ApiError(404, "not_found", "ad account not found");
  if (!account->usable)
    throw http::ApiError(409, "account_unauthorized",
                         "this ad account needs authorizing before it can sync");
  const change::Actor actor = change::actor_of(c);

  // Campaigns with unknown changes are reconciled before the list is compared, so their checks
  // settle them first.
  const auto unknown = c.services.db.read(
      [&](store::Connection &db) { return sc::unknown_changes(db, org, account->id); });
  std::vector<std::string> to_check;
  for (const auto &[campaign, change_id] : unknown)
    to_check.push_back(std::to_string(campaign));
  int reconciled = 0;
  if (!to_check.empty()) {
    const Json checked = bulk::reconcile(c, to_check, campaign_hooks(c, actor));
    // Only items that carry a reconcileResult are counted as reconciled.
    for (const Json &i : checked["items"])
      reconciled += i.contains("reconcileResult");
  }

  sim::Platform platform(c.services.db, c.services.faults);
  // Listed after the reconcile, so the platform's copy includes whatever the checks settled.
  const std::vector<domain::PlatformEntity> held = platform.list("campaign", account->id);
  int added = 0, updated = 0;
  c.services.db.write([&](store::Connection &db) {
    // One timestamp for every campaign added in this write.
    const std::int64_t now = store::now_ms();
    for (const domain::PlatformEntity &e : held) {
      const auto row = sc::find_by_platform_id(db, org, account->id, e.platform_id);
      if (!row) {
        // Each added campaign gets its audit entry in the same write.
        const sc::Row made = sc::insert_from_platform(db, org, account->id, e, now);
        cc::audit_added(db, made, actor);
        ++added;
        continue;
      }
      // A change still open is settled by its own check, never overwritten by sync.
      if (!sc::open_changes(db, org, {row->id}).empty())
        continue;
      // adopt_platform returns a row only when something changed, so only real adoptions count as
      // updated.
      if (cc::adopt_platform(db, *row, e.data, actor, "sync_adopt"))
        ++updated;
    }
  });
  // synced counts every campaign the platform listed, including unchanged ones and those skipped
  // for an open change.
  return Json{{"synced", static_cast<int>(held.size())},
              {"added", added},
              {"updated", updated},
              {"reconciled", reconciled}};
}

void routes(http::Router &r, http::Services &) {
  r.post("/ads/campaigns/bulk", {.scopes_any = {"ads:campaign:manage"}}, campaign_bulk);
  r.post("/ads/campaigns/reconcile", {.scopes_any = {"ads:campaign:manage"}}, campaign_reconcile);
  // Sync needs the act scope, unlike bulk and reconcile, which need manage.
  r.post("/ads/campaigns/sync", {.scopes_any = {"ads:campaign:act"}}, campaign_sync);
}

} // namespace

// Registers these routes as the campaigns_bulk family.
TALVEX_FAMILY(campaigns_bulk, .routes = routes);

} // namespace talvex::api
