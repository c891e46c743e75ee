// Guarded creation of campaign children (POST /ads/ad-groups, /ads/keywords, /ads/product-targets,
// /ads/product-ads). Every creation carries a request key; the ledger (store/creation_ledger.hpp)
// holds one attempt per enterprise, user and key, beside the change path that sends it:
//
//   new key            → checked (4xx, nothing recorded), recorded as pending, sent to Amazon:
//                        201 confirmed · 422 status "rejected" · 409 status "unknown"
//   repeat of the key  → never sends again: the first outcome, or, when that was unknown, Amazon's
//                        state read now (one unbound match: bound and 201; none: rejected;
//                        several: still unknown)
//   checkOnly          → the same, without a payload of its own to create
//   reconcilePlatformId→ binds that Amazon entity after checking account, parent, kind, text or
//                        value, match type and that nothing else holds it; else 409 "unknown",
//                        so the guard stays until the right id or a check settles it
//
// A payload other than the first under the same key (flags aside) is 422 request_key_reused.
#include <regex>

#include "api/entity_drafts.hpp"
#include "api/guarded_creation.hpp"
#include "change/http_change.hpp"
#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"
#include "store/change_records.hpp"
#include "store/creation_ledger.hpp"

namespace talvex::api {
namespace {

using entities::Draft;
using entities::Kind;
using http::ApiError;
using store::ledger::Attempt;

// One creatable resource. name is used for the ledger, the payload hash, intent kinds and platform
// calls; scopes are the ones that permit creating it.
struct Resource {
  Kind kind;
  std::string name; // ledger resource and Amazon kind: "keyword", …
  std::vector<std::string> scopes;
};

// Page size for both the unresolved-attempt list and candidate pages.
constexpr int kPageSize = 20;
// Control members that are not part of the payload. They are dropped before hashing, so adding
// checkOnly or reconcilePlatformId to a repeat keeps the same hash.
const char *const kFlags[] = {"requestKey", "checkOnly", "reconcilePlatformId"};

Json without_flags(const Json &body) {
  Json out = body;
  for (const char *f : kFlags)
    out.erase(f);
  return out;
}

// The hash covers the resource name as well as the payload, so one payload hashes differently for
// keywords and for ad groups.
std::string payload_hash(const Resource &r, const Json &request) {
  return crypto::sha256_hex(Json{{"resource", r.name}, {"request", request}}.dump());
}

// Intent key for the change path, for example attempt 17 gives "attempt-17". change_of uses it to
// find the change when no change id was recorded.
std::string intent_key_of(std::int64_t attempt_id) {
  return "attempt-" + std::to_string(attempt_id);
}

// For example "keyword.create".
std::string intent_kind_of(const Resource &r) { return r.name + ".create"; }

// Amazon's members that identify an entity; bid and state may change after its creation.
Json identity_of(const Json &amazon) {
  // Used both to search the platform for matches and to compare the entity behind a reconcile id,
  // so an entity whose bid or state was changed still matches.
  Json out = amazon;
  for (const char *k : {"bid", "state", "defaultBid"})
    out.erase(k);
  return out;
}

// A 409 with status "unknown" and the request key; members of extra are merged in last and can
// replace these.
http::Reply open_outcome(const std::string &code, const std::string &message,
                         const Attempt &a, Json extra = Json::object()) {
  Json body = {{"status", "unknown"}, {"code", code}, {"message", message},
               {"requestKey", a.request_key}};
  body.update(extra);
  return http::Reply(409, body);
}

// A 422 with status "rejected" and the request key.
http::Reply rejected_outcome(const std::string &code, const std::string &message,
                             const Attempt &a) {
  return http::Reply(422, Json{{"status", "rejected"},
                               {"code", code},
                               {"message", message},
                               {"requestKey", a.request_key}});
}

// The creation as the change path runs it. `observe` (set by the caller for a check) decides a
// reconciliation from Amazon's state; `store` binds the entity and settles the attempt in the
// change's own transaction, so a local row and a settled attempt never exist one without the
// other.
change::EntityOps creation_ops(const Resource &r, std::int64_t enterprise, std::int64_t attempt_id,
                               const store::entities::Parent &parent) {
  // creates marks a creation; no load or check step is set, because there is no current row.
  change::EntityOps ops;
  ops.entity_kind = r.name;
  ops.action = "create";
  ops.creates = true;
  const Kind kind = r.kind;
  const std::string resource = r.name;
  // Created under the parent's account with the platform form of the request.
  ops.call = [resource, parent](sim::Platform &p, const change::Current &,
                                const change::Item &i) {
    return p.create(resource, parent.account_id, i.request);
  };
  ops.store = [kind, resource, enterprise, attempt_id,
               parent](store::Connection &c, const change::Current &, const change::Item &i,
                       const sim::PlatformResult &result) {
    // Prefers the id on the returned entity. An empty id, or one already held by a local row or
    // another attempt, throws 409 with status unknown before anything is inserted or settled.
    const std::string platform_id = result.entity ? result.entity->platform_id : result.platform_id;
    if (platform_id.empty() || store::entities::platform_id_bound(c, kind, platform_id) ||
        store::ledger::platform_id_taken(c, resource, platform_id))
      throw ApiError(409, "platform_id_bound", "that Amazon entity is bound already",
                     {{"status", "unknown"}});
    // Parent ids are dropped from the stored fields; insert gets the parent separately.
    Json fields = i.request;
    fields.erase("campaignId");
    fields.erase("adGroupId");
    // Amazon's current bid and state win: someone may have changed them since.
    if (result.entity)
      for (const char *k : {"bid", "state", "defaultBid"})
        if (result.entity->data.contains(k))
          fields[k] = result.entity->data[k];
    const std::int64_t now = store::now_ms();
    const std::int64_t id =
        store::entities::insert(c, kind, enterprise, parent, fields, platform_id, now);
    // Settled as created with the new local id and platform id, so a repeat of the key replays
    // this row.
    store::ledger::settle(c, attempt_id, "created", "", id, platform_id, now);
    // Re-read so the answer carries the version and record as stored.
    const auto row = store::entities::find(c, kind, enterprise, id);
    return change::Stored{std::to_string(id), row->version, row->record, row->record};
  };
  return ops;
}

// 201 with the answer the store step produced.
http::Reply created(const change::Outcome &o) { return http::Reply(201, o.stored->answer); }

// A new key: check, record, send.
http::Reply first_attempt(http::Ctx &c, const Resource &r, const Json &request,
                          const std::string &key, const std::string &hash) {
  auto &db = c.services.db;
  const auto &who = c.auth();
  // draft_from checks the request and resolves its parent and platform payload. A bad request
  // throws here, before the ledger holds anything.
  const Draft d = db.read([&](store::Connection &conn) {
    return entities::draft_from(conn, r.kind, who.org_id, request);
  });
  Attempt a;
  a.enterprise_id = who.org_id;
  a.user_id = who.user_id;
  a.resource = r.name;
  a.request_key = key;
  a.account_id = d.parent.account_id;
  a.profile_id = d.parent.profile_id;
  a.campaign_id = d.parent.campaign_id;
  a.ad_group_id = d.parent.ad_group_id;
  // The recorded request keeps the key, so the attempt list shows it.
  a.request = request;
  a.request["requestKey"] = key;
  a.payload_hash = hash;
  a.created_at = store::now_ms();
  // open returns no id when this enterprise, user and key already have an attempt, as when two
  // first requests race.
  const auto id = db.write([&](store::Connection &conn) { return store::ledger::open(conn, a); });
  if (!id) // another request with this key got in first
    return open_outcome("request_in_progress", "a request with this key is being processed", a);
  a.id = *id;

  const change::EntityOps ops = creation_ops(r, who.org_id, a.id, d.parent);
  change::Runner runner(db, c.services.faults, ops, change::actor_of(c));
  change::Outcome o;
  try {
    // The intent key ties the change to this attempt, so a later repeat can find it even when no
    // change id was recorded.
    o = runner.apply({.request = d.amazon, .intent_key = intent_key_of(a.id)});
  } catch (const change::SimulatedCrash &) {
    throw; // the attempt stays pending; the next start makes it unknown
  } catch (const ApiError &e) {
    db.write([&](store::Connection &conn) {
      store::ledger::settle(conn, a.id, "rejected", e.message(), std::nullopt, std::nullopt,
                            store::now_ms());
    });
    throw;
  }
  using S = change::Outcome::Status;
  if (o.status == S::Succeeded)
    return created(o);
  // Any status other than Succeeded or Failed is settled as unknown. The change id, when there is
  // one, is recorded so a repeat finds the change directly.
  const bool failed = o.status == S::Failed;
  db.write([&](store::Connection &conn) {
    if (o.change_id)
      store::ledger::set_change(conn, a.id, o.change_id);
    store::ledger::settle(conn, a.id, failed ? "rejected" : "unknown", o.message, std::nullopt,
                          std::nullopt, store::now_ms());
  });
  if (failed)
    return rejected_outcome("platform_rejected", o.message, a);
  return open_outcome("outcome_unknown",
                      "Amazon's answer was lost; check the result before creating again", a,
                      {{"changeId", std::to_string(o.change_id)}});
}

// An id is held when a local row of the kind is bound to it, or another ledger attempt has taken
// it.
bool held(store::Connection &c, const Resource &r, const std::string &platform_id) {
  return store::entities::platform_id_bound(c, r.kind, platform_id) ||
         store::ledger::platform_id_taken(c, r.name, platform_id);
}

// Amazon entities that match the attempt's request and that no local record or attempt holds.
std::vector<sim::PlatformEntity> candidates(http::Ctx &c, const Resource &r,
                                            const Attempt &a, const Json &amazon) {
  // Searches the attempt's account for entities whose identity members equal the request. Each
  // match is then checked against the store in a read of its own.
  sim::Platform platform(c.services.db, c.services.faults);
  std::vector<sim::PlatformEntity> out;
  for (auto &e : platform.find(r.name, a.account_id, identity_of(amazon)))
    if (!c.services.db.read([&](store::Connection &conn) { return held(conn, r, e.platform_id); }))
      out.push_back(std::move(e));
  return out;
}

// Why an Amazon entity cannot be the result of the attempt; nothing when it can.
std::optional<std::string> mismatch(http::Ctx &c, const Resource &r, const Attempt &a,
                                    const Json &amazon, const std::string &platform_id) {
  // Checks run in order: id shape, existence in the attempt's account, identity members, then
  // whether anything holds the id. The first failure is the reason, so "12a" fails on shape before
  // any platform read.
  static const std::regex digits("^[0-9]{1,19}$");
  if (!std::regex_match(platform_id, digits))
    return "an Amazon id has 1 to 19 digits";
  sim::Platform platform(c.services.db, c.services.faults);
  auto e = platform.read(r.name, platform_id);
  if (!e || e->account_id != a.account_id)
    return "this ad account has no " + r.name + " with that id on Amazon";
  const Json identity = identity_of(amazon);
  for (auto it = identity.begin(); it != identity.end(); ++it)
    if (!e->data.contains(it.key()) || e->data[it.key()] != it.value())
      return "the Amazon entity differs from the request in " + it.key();
  if (c.services.db.read([&](store::Connection &conn) { return held(conn, r, platform_id); }))
    return "that Amazon entity is already bound to another record";
  return std::nullopt;
}

// The change a first attempt opened: its id and the platform request it carried.
struct OpenChange {
  std::int64_t id = 0;
  Json amazon;
};

// Uses the recorded change id first, else looks the change up by intent kind and key. Returns
// nothing when neither finds a change record of the enterprise.
std::optional<OpenChange> change_of(http::Ctx &c, const Resource &r, const Attempt &a) {
  return c.services.db.read([&](store::Connection &conn) -> std::optional<OpenChange> {
    auto id = a.change_id ? a.change_id
                          : store::ledger::change_of_intent(conn, a.enterprise_id,
                                                            intent_kind_of(r),
                                                            intent_key_of(a.id));
    if (!id)
      return std::nullopt;
    auto rec = store::find_change(conn, a.enterprise_id, *id);
    if (!rec)
      return std::nullopt;
    return OpenChange{rec->id, rec->request};
  });
}

// Re-reads the parent, by ad group when the attempt has one and by campaign otherwise; nothing
// when it has since been removed.
std::optional<store::entities::Parent> parent_of(http::Ctx &c, const Attempt &a) {
  return c.services.db.read([&](store::Connection &conn) {
    return a.ad_group_id ? store::entities::find_ad_group_parent(conn, a.enterprise_id, *a.ad_group_id)
                         : store::entities::find_campaign_parent(conn, a.enterprise_id, a.campaign_id);
  });
}

void settle_rejected(http::Ctx &c, const Attempt &a, const std::string &message) {
  c.services.db.write([&](store::Connection &conn) {
    store::ledger::settle(conn, a.id, "rejected", message, std::nullopt, std::nullopt,
                          store::now_ms());
  });
}

// An attempt whose outcome was unknown: settled from Amazon's state, never sent again.
http::Reply settle_unknown(http::Ctx &c, const Resource &r, const Attempt &a,
                           const std::optional<std::string> &reconcile_id) {
  const auto open = change_of(c, r, a);
  if (!open) { // the change path never opened it: nothing reached Amazon
    settle_rejected(c, a, "nothing was sent to Amazon");
    return rejected_outcome("not_created", "nothing was created on Amazon", a);
  }
  std::optional<sim::PlatformEntity> chosen;
  // A given id must pass every mismatch check, or the 409 keeps the attempt unknown. Without an
  // id, a single unheld match is chosen; with none, chosen stays empty.
  if (reconcile_id) {
    if (auto why = mismatch(c, r, a, open->amazon, *reconcile_id))
      return open_outcome("platform_id_mismatch", *why, a);
    chosen = sim::Platform(c.services.db, c.services.faults).read(r.name, *reconcile_id);
  } else {
    auto found = candidates(c, r, a, open->amazon);
    // Several matches cannot be told apart, so the attempt stays unknown, the count goes back as
    // candidates and the caller must name an id.
    if (found.size() > 1)
      return open_outcome("ambiguous",
                          "several Amazon entities match the request; reconcile with its id", a,
                          {{"candidates", found.size()}});
    if (found.size() == 1)
      chosen = std::move(found.front());
  }
  const auto parent = parent_of(c, a);
  if (!parent)
    return open_outcome("parent_missing", "the parent of this request no longer exists", a);
  change::EntityOps ops = creation_ops(r, a.enterprise_id, a.id, *parent);
  // observe answers from the entity already chosen instead of reading the platform again:
  // Confirmed with that entity, or Rejected when none was chosen.
  ops.observe = [chosen](sim::Platform &, const change::Current &, const change::Item &) {
    sim::PlatformResult seen;
    seen.outcome = chosen ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
    if (chosen) {
      seen.platform_id = chosen->platform_id;
      seen.entity = chosen;
    }
    return seen;
  };
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  change::Outcome o;
  try {
    // On success, the store step of creation_ops inserts the row and settles the attempt as
    // created.
    o = runner.reconcile(open->id);
  } catch (const ApiError &e) {
    return open_outcome(e.code(), e.message(), a);
  }
  if (o.status == change::Outcome::Status::Succeeded)
    return created(o);
  // Any other outcome settles the attempt as rejected.
  settle_rejected(c, a, "not created on Amazon");
  return rejected_outcome("not_created", "Amazon has no entity from this request", a);
}

// A key seen before: its first outcome, settled from Amazon when that was unknown.
http::Reply repeat(http::Ctx &c, const Resource &r, const Attempt &a,
                   const std::optional<std::string> &reconcile_id) {
  // A created attempt replays 201 with the current local row, or with an empty object if the row
  // is gone.
  if (a.state == "created") {
    auto row = c.services.db.read([&](store::Connection &conn) {
      return store::entities::find(conn, r.kind, a.enterprise_id, a.entity_id.value_or(0));
    });
    return http::write_safety::replay(c, 201,
                                      row ? row->record.dump() : Json::object().dump());
  }
  if (a.state == "rejected")
    return rejected_outcome("platform_rejected", a.message, a);
  // Pending means the first request is still running, or a stopped process left it; the start hook
  // turns the latter into unknown.
  if (a.state == "pending")
    return open_outcome("request_in_progress", "the first request with this key is still running",
                        a);
  return settle_unknown(c, r, a, reconcile_id);
}

// Order: the key is required, the flags are read, the payload is hashed without them, then the
// ledger is looked up by enterprise, user and key.
http::Reply create(http::Ctx &c, const Resource &r, const Json &body) {
  const std::string key = http::write_safety::require_request_key(body);
  const bool check = http::field::opt_boolean(body, "checkOnly").value_or(false);
  std::optional<std::string> reconcile_id;
  // A non-string id is taken from its JSON text, for example 12345 becomes "12345"; null counts as
  // absent.
  if (body.contains("reconcilePlatformId") && !body["reconcilePlatformId"].is_null())
    reconcile_id = body["reconcilePlatformId"].is_string()
                       ? body["reconcilePlatformId"].get<std::string>()
                       : body["reconcilePlatformId"].dump();
  const Json request = without_flags(body);
  const std::string hash = payload_hash(r, request);
  const auto &who = c.auth();
  auto existing = c.services.db.read([&](store::Connection &conn) {
    return store::ledger::find(conn, who.org_id, who.user_id, key);
  });
  if (!existing) {
    // checkOnly and reconcilePlatformId act only on an existing attempt. With none they are 404
    // with status rejected, and nothing is sent.
    if (check || reconcile_id)
      throw ApiError(404, "attempt_not_found", "no creation request with this key",
                     {{"status", "rejected"}});
    return first_attempt(c, r, request, key, hash);
  }
  // The same key with another resource or another payload, such as a changed bid, is refused
  // before anything is read from the platform.
  if (existing->resource != r.name || existing->payload_hash != hash)
    throw ApiError(422, "request_key_reused",
                   "this request key was used for another request; nothing was created");
  return repeat(c, r, *existing, reconcile_id);
}

// Function-local statics, so the pointers captured by the route lambdas stay valid. Keywords are
// created under the campaign manage scope.
const Resource *resource_of_path(std::string_view segment) {
  static const Resource keywords{Kind::Keyword, "keyword", {"ads:campaign:manage"}};
  static const Resource groups{Kind::AdGroup, "adGroup", {"ads:ad-group:create"}};
  static const Resource targets{Kind::Target, "productTarget", {"ads:product-target:create"}};
  static const Resource ads{Kind::ProductAd, "productAd", {"ads:ad:create"}};
  if (segment == "keywords")
    return &keywords;
  if (segment == "ad-groups")
    return &groups;
  if (segment == "product-targets")
    return &targets;
  if (segment == "product-ads")
    return &ads;
  return nullptr;
}

// Parent names are null when the parent no longer exists; groupName is set only when the parent
// has an ad group.
Json attempt_json(store::Connection &c, const Attempt &a) {
  auto parent = a.ad_group_id ? store::entities::find_ad_group_parent(c, a.enterprise_id,
                                                                      *a.ad_group_id)
                              : store::entities::find_campaign_parent(c, a.enterprise_id,
                                                                      a.campaign_id);
  Json j = {{"id", std::to_string(a.id)},
            {"requestKey", a.request_key},
            {"state", a.state},
            {"createdAt", store::iso8601(a.created_at)},
            {"request", a.request}};
  j["campaignType"] = parent ? Json(parent->campaign_type) : Json(nullptr);
  j["campaignName"] = parent ? Json(parent->campaign_name) : Json(nullptr);
  j["groupName"] = parent && parent->ad_group_id ? Json(parent->ad_group_name) : Json(nullptr);
  return j;
}

// Lists the caller's unresolved attempts of one resource and account, kPageSize at a time. The
// page's next_before becomes nextCursor, and audience is passed through to the ledger.
http::Reply list_attempts(http::Ctx &c, const Resource &r, std::optional<bool> audience) {
  // Missing and unparseable accountId give the same 400.
  const auto account = store::ads::parse_local_id(c.query("accountId").value_or(""));
  if (!account)
    throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  std::optional<std::string> profile = c.query("profileId");
  if (profile && profile->empty())
    profile.reset();
  // The cursor is the nextCursor of the previous page; an empty cursor starts from the beginning.
  std::optional<std::int64_t> before;
  if (auto cursor = c.query("cursor"); cursor && !cursor->empty()) {
    before = store::ads::parse_local_id(*cursor);
    if (!before)
      throw ApiError(400, "invalid_field", "unknown cursor", {{"field", "cursor"}});
  }
  const auto &who = c.auth();
  return c.services.db.read([&](store::Connection &conn) {
    const auto page = store::ledger::unresolved(conn, who.org_id, who.user_id, r.name, *account,
                                                profile, audience, before, kPageSize);
    Json items = Json::array();
    for (const Attempt &a : page.items)
      items.push_back(attempt_json(conn, a));
    return Json{{"items", items},
                {"nextCursor", page.next_before ? Json(std::to_string(*page.next_before))
                                                : Json(nullptr)}};
  });
}

// Lists platform entities that could be the result of an unknown or pending attempt, paged by
// offset. Other states give an empty list.
http::Reply list_candidates(http::Ctx &c) {
  const Json &body = c.body();
  const std::string key = http::write_safety::require_request_key(body);
  const auto offset = http::field::opt_integer(body, "offset", 0, 1000000).value_or(0);
  const auto &who = c.auth();
  auto a = c.services.db.read([&](store::Connection &conn) {
    return store::ledger::find(conn, who.org_id, who.user_id, key);
  });
  if (!a)
    throw ApiError(404, "attempt_not_found", "no creation request with this key");
  // The resource comes from the attempt, not the route, so any resource's key works here. A name
  // not matched falls back to product targets.
  const Resource *r = resource_of_path(a->resource == "keyword"         ? "keywords"
                                       : a->resource == "adGroup"       ? "ad-groups"
                                       : a->resource == "productAd"     ? "product-ads"
                                                                        : "product-targets");
  Json items = Json::array();
  Json out = Json::object();
  if (a->state == "unknown" || a->state == "pending") {
    if (auto open = change_of(c, *r, *a)) {
      const auto found = candidates(c, *r, *a, open->amazon);
      // At most kPageSize items from offset. With 45 matches, offset 20 gives 20 items and
      // nextOffset 40; offset 40 gives 5 items and no nextOffset.
      for (std::size_t i = offset; i < found.size() && items.size() < kPageSize; ++i) {
        // bid is read as an integer and shown through money; a missing or non-numeric bid is null.
        const Json &bid = found[i].data.value("bid", Json(nullptr));
        items.push_back({{"platformId", found[i].platform_id},
                         {"bid", bid.is_number() ? store::ads::money(bid.get<std::int64_t>())
                                                 : Json(nullptr)}});
      }
      if (static_cast<std::size_t>(offset) + items.size() < found.size())
        out["nextOffset"] = offset + static_cast<std::int64_t>(items.size());
    }
  }
  out["items"] = items;
  return out;
}

void routes(http::Router &r, http::Services &) {
  // Each resource gets a POST to create and a GET of its attempts. Targets' GET passes audience
  // false; the others pass no audience filter.
  for (const char *segment : {"keywords", "ad-groups", "product-targets", "product-ads"}) {
    const Resource *res = resource_of_path(segment);
    const std::string path = std::string("/ads/") + segment;
    r.post(path, {.scopes_any = res->scopes}, [res](http::Ctx &c) { return create(c, *res, c.body()); });
    const std::optional<bool> audience =
        res->kind == Kind::Target ? std::optional(false) : std::nullopt;
    r.get(path + "/creation-attempts", {.scopes_any = res->scopes},
          [res, audience](http::Ctx &c) { return list_attempts(c, *res, audience); });
  }
  // A separate attempt list for targets with audience true; it shares the target creation scopes
  // with the candidate route.
  const Resource *targets = resource_of_path("product-targets");
  r.get("/ads/product-target-creation-attempts", {.scopes_any = targets->scopes},
        [targets](http::Ctx &c) { return list_attempts(c, *targets, true); });
  r.post("/ads/product-targets/creation-candidates", {.scopes_any = targets->scopes},
         list_candidates);
}

// Attempts a stopped process left pending did not end: their outcome is unknown.
http::FamilyState start(http::Services &s) {
  // Every attempt still pending at start-up is marked unknown with the current time, so repeats of
  // those keys settle them from the platform.
  s.db.write([](store::Connection &c) { store::ledger::mark_pending_unknown(c, store::now_ms()); });
  return {};
}

} // namespace

// Registers the routes and the start hook.
TALVEX_FAMILY(ads_guarded_creation, .routes = routes, .start = start);

// Runs the same guarded creation with the keyword resource for a caller outside the routes; it
// checks no scope itself.
http::Reply guarded_keyword_creation(http::Ctx &c, const Json &body) {
  return create(c, *resource_of_path("keywords"), body);
}

} // namespace talvex::api
