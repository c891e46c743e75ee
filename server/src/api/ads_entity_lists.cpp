// Campaign children: GET lists of ad groups, keywords, product targets and product ads with the
// contract's filters; PATCH (name, default bid, bid or state, as each row allows) and DELETE
// (archive: the row stays). Every change goes through the change path to Amazon; 2xx means Amazon
// confirmed it, an unknown outcome is 409 with status "unknown".
#include <algorithm>

#include <httplib.h>

#include "api/change_answers.hpp"
#include "api/entity_drafts.hpp"
#include "api/entity_metrics.hpp"
#include "change/http_change.hpp"
#include "domain/ads_records.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"

namespace talvex::api {
namespace {

using entities::Kind;
using http::ApiError;

// One child resource: the kind the store handles, plus the names written into change records,
// audit entries and the operation log.
struct ResourceInfo {
  Kind kind;
  const char *entity_kind; // change records and audit entries
  const char *target_kind; // operation log group
};

// Lower-cases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// An absent or empty parameter means no filter. A present value that is not a local id is a 400
// naming the field.
std::optional<std::int64_t> id_query(http::Ctx &c, const char *name) {
  auto v = c.query(name);
  if (!v || v->empty())
    return std::nullopt;
  auto id = store::ads::parse_local_id(*v);
  if (!id)
    throw ApiError(400, "invalid_field", std::string(name) + " is not an id", {{"field", name}});
  return id;
}

// The enterprise always comes from the caller's auth, never from the query, so every list stays
// inside the caller's enterprise.
store::entities::Filter filter_of(http::Ctx &c) {
  store::entities::Filter f;
  f.enterprise_id = c.auth().org_id;
  f.account_id = id_query(c, "accountId");
  f.campaign_id = id_query(c, "campaignId");
  f.ad_group_id = id_query(c, "adGroupId");
  // campaignType is parsed and then written back under its canonical name, so every spelling
  // parse_ad_type accepts filters the same way.
  if (auto t = c.query("campaignType"); t && !t->empty()) {
    auto parsed = domain::parse_ad_type(*t);
    if (!parsed)
      throw ApiError(400, "invalid_field", "unknown campaignType", {{"field", "campaignType"}});
    f.campaign_type = domain::ad_type_name(*parsed);
  }
  if (auto m = c.query("matchType"); m && !m->empty()) {
    f.match_type = entities::normalize_match_type(*m);
    if (!f.match_type)
      throw ApiError(400, "invalid_field", "unknown matchType", {{"field", "matchType"}});
  }
  // state is lower-cased but not checked against known states.
  if (auto s = c.query("state"); s && !s->empty())
    f.state = lower(*s);
  // Only the exact strings "true" and "false" are accepted; "1" or "TRUE" is a 400.
  if (auto n = c.query("isNegative"); n && !n->empty()) {
    if (*n != "true" && *n != "false")
      throw ApiError(400, "invalid_field", "isNegative is true or false", {{"field", "isNegative"}});
    f.negative = *n == "true";
  }
  // An accountId outside the caller's enterprise answers 404, the same as an account that does not
  // exist, rather than an empty list.
  if (f.account_id) {
    const bool mine = c.services.db.read([&](store::Connection &db) {
      return store::ads::account_access(db, f.enterprise_id, *f.account_id).has_value();
    });
    if (!mine)
      throw ApiError(404, "account_not_found", "ad account not found");
  }
  return f;
}

// What a row may change, by the row actions each list offers.
void check_edit(Kind kind, const store::entities::Row &row, const Json &changes) {
  const bool brands = row.campaign_type == "sponsoredBrands";
  const bool display = row.campaign_type == "sponsoredDisplay";
  auto refuse = [](const std::string &why) { throw ApiError(422, "edit_not_allowed", why); };
  // Archived rows refuse every change, including enabling them again, before any per-kind rule is
  // checked.
  if (lower(row.state) == "archived")
    throw ApiError(422, "entity_archived", "archived entities cannot be changed or enabled again");
  // archiving holds only when state is exactly "archived". changes_of never produces that value;
  // only the DELETE route sends it.
  const bool state_change = changes.contains("state");
  const bool archiving = state_change && changes["state"] == "archived";
  // Per-kind rules. For example, a PATCH with a bid on a negative keyword is 422 edit_not_allowed.
  // A Sponsored Brands negative keyword refuses state "paused", while its archive from DELETE
  // passes.
  switch (kind) {
  case Kind::AdGroup:
    if (brands && changes.contains("defaultBid"))
      refuse("Sponsored Brands ad groups have no default bid");
    break;
  case Kind::ProductAd:
    if (brands)
      refuse("manage Sponsored Brands ads through creative management");
    break;
  case Kind::Keyword:
    if (row.negative && changes.contains("bid"))
      refuse("negative keywords have no bid");
    if (row.negative && brands && state_change && !archiving)
      refuse("Sponsored Brands negative keywords can only be archived");
    break;
  case Kind::Target:
    if (row.negative && changes.contains("bid"))
      refuse("negative targets have no bid");
    // The level comes from the stored record; the check in update_ops uses "adGroup" when the
    // record has none.
    if (row.negative && display && row.level == "campaign")
      refuse("editing this negative target type is not supported");
    break;
  }
}

// The changes of a PATCH body: `state`, or the edit fields of the kind.
Json changes_of(Kind kind, const Json &body) {
  Json out = Json::object();
  const bool has_state = body.contains("state");
  // Ad groups edit name and defaultBid, keywords and targets edit bid, and product ads have no
  // edit fields, so they only take state.
  auto edit_keys = kind == Kind::AdGroup     ? std::vector<const char *>{"name", "defaultBid"}
                   : kind == Kind::ProductAd ? std::vector<const char *>{}
                                             : std::vector<const char *>{"bid"};
  bool has_edit = false;
  for (const char *k : edit_keys)
    has_edit = has_edit || body.contains(k);
  // Exactly one of state or the edit fields must be present. Both {"state":"paused","bid":1} and
  // {} are 400.
  if (has_state == has_edit)
    throw ApiError(400, "invalid_field",
                   kind == Kind::ProductAd ? "send state"
                                           : "send state, or the fields to edit, not both");
  if (has_state) {
    // A non-string state becomes empty and fails below. "archived" fails too, so archiving only
    // goes through DELETE.
    const std::string st =
        body["state"].is_string() ? lower(body["state"].get<std::string>()) : std::string();
    if (st != "enabled" && st != "paused")
      throw ApiError(422, "invalid_state", "state is enabled or paused; archive with DELETE",
                     {{"field", "state"}});
    out["state"] = st;
    return out;
  }
  if (body.contains("name")) {
    const Json &n = body["name"];
    std::string name = n.is_string() ? n.get<std::string>() : std::string();
    // Trims ASCII whitespace at both ends; an all-blank name becomes empty and is refused.
    const auto b = name.find_first_not_of(" \t\r\n");
    name = b == std::string::npos ? "" : name.substr(b, name.find_last_not_of(" \t\r\n") - b + 1);
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). A name of 256 two-byte
    // characters (512 bytes) therefore passes, and 257 of them does not.
    const auto chars = std::count_if(name.begin(), name.end(),
                                     [](unsigned char ch) { return (ch & 0xC0) != 0x80; });
    if (name.empty() || chars > 256)
      throw ApiError(422, "invalid_name", "an ad group name has 1 to 256 characters",
                     {{"field", "name"}});
    out["name"] = name;
  }
  // bid is taken only for keywords and targets, and defaultBid only for ad groups; a field meant
  // for the other kind is ignored. Each value goes through money_field under its own name.
  for (const char *k : {"bid", "defaultBid"})
    if (body.contains(k) && (std::string(k) != "defaultBid" || kind == Kind::AdGroup) &&
        (std::string(k) != "bid" || kind != Kind::AdGroup))
      out[k] = entities::money_field(body[k], k);
  return out;
}

// The change of one row, scoped to the caller's enterprise.
change::EntityOps update_ops(const ResourceInfo &info, std::int64_t enterprise,
                             const char *action) {
  // The steps the change runner calls: load reads the current row, check runs check_edit, call
  // updates the platform, store writes the local row, and observe reads the platform to decide
  // whether the change took.
  const Kind kind = info.kind;
  change::EntityOps ops;
  ops.entity_kind = info.entity_kind;
  ops.target_kind = info.target_kind;
  ops.action = action;
  // An unparseable id, or a row outside the captured enterprise, yields no current state.
  ops.load = [kind, enterprise](store::Connection &c,
                                const change::Item &i) -> std::optional<change::Current> {
    auto id = store::ads::parse_local_id(i.entity_id);
    if (!id)
      return std::nullopt;
    auto row = store::entities::find(c, kind, enterprise, *id);
    if (!row)
      return std::nullopt;
    return change::Current{row->version, row->record, row->platform_id, row->account_id};
  };
  // Rebuilds only the fields check_edit reads, from the stored record, with defaults for missing
  // members. The request checked is the set of changes given to the runner.
  ops.check = [kind, enterprise](const change::Current &cur, const change::Item &i) {
    store::entities::Row row;
    row.state = cur.business.value("state", "");
    row.campaign_type = cur.business.value("campaignType", "");
    row.negative = cur.business.value("isNegative", false);
    row.level = cur.business.value("level", "adGroup");
    (void)enterprise;
    check_edit(kind, row, i.request);
  };
  ops.call = [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update(store::entities::platform_kind(kind), cur.platform_id, i.request);
  };
  // Writes the requested changes to the local row with the current time; the platform's result is
  // not used.
  ops.store = [kind, enterprise](store::Connection &c, const change::Current &,
                                 const change::Item &i, const sim::PlatformResult &) {
    const auto row = store::entities::update(c, kind, enterprise,
                                             *store::ads::parse_local_id(i.entity_id), i.request,
                                             store::now_ms());
    return change::Stored{"", row.version, row.record, row.record};
  };
  // The change counts as applied only if every requested member reads back equal on the platform.
  // For example, a requested bid of 1.5 with 1.2 seen is Rejected, and so is an entity that cannot
  // be read.
  ops.observe = [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    sim::PlatformResult r;
    auto seen = p.read(store::entities::platform_kind(kind), cur.platform_id);
    bool applied = seen.has_value();
    for (auto it = i.request.begin(); applied && it != i.request.end(); ++it)
      applied = seen->data.contains(it.key()) && seen->data[it.key()] == it.value();
    r.outcome = applied ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
    if (applied) {
      r.platform_id = cur.platform_id;
      r.entity = seen;
    }
    return r;
  };
  return ops;
}

// Builds the ops for the caller's enterprise and runs one item, with an optional expected version,
// through the runner. answer_outcome turns the outcome into the reply, using ok_status for
// success.
http::Reply run_change(http::Ctx &c, const ResourceInfo &info, const char *action,
                       const std::string &id, const Json &changes,
                       std::optional<std::string> expected_version, int ok_status) {
  const change::EntityOps ops = update_ops(info, c.auth().org_id, action);
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  return answer_outcome(c,
                        runner.apply({.entity_id = id,
                                      .request = changes,
                                      .expected_version = std::move(expected_version)}),
                        ok_status);
}

void add_resource(http::Router &r, const std::string &path, ResourceInfo info,
                  std::vector<std::string> read_scopes, std::vector<std::string> manage_scopes,
                  std::vector<std::string> delete_scopes) {
  // Each resource gets a list, a PATCH and a DELETE under its path, each with its own scope set.
  r.get(path, {.scopes_any = read_scopes}, [info](http::Ctx &c) -> http::Reply {
    const store::entities::Filter f = filter_of(c);
    if (info.kind == Kind::Keyword) {
      // Keywords carry their figures; a large account's list is written without a JSON tree.
      const auto period = entities::figure_period(c);
      std::string body = c.services.db.read([&](store::Connection &db) {
        const auto rows = store::entities::list_keywords(db, f);
        // Figures are queried only when there are rows.
        return entities::keyword_list_json(
            rows, rows.empty() ? entities::Figures{} : entities::keyword_figures(db, f, period));
      });
      c.res.set_content(std::move(body), "application/json; charset=utf-8");
      // The body is already on the response, so the reply only marks it as written.
      return http::Reply::written();
    }
    return c.services.db.read(
        [&](store::Connection &db) { return store::entities::list(db, info.kind, f); });
  });
  r.patch(path + "/{id}", {.scopes_any = manage_scopes}, [info](http::Ctx &c) {
    const Json &body = c.body();
    const Json changes = changes_of(info.kind, body);
    std::optional<std::string> expected;
    // expectedVersion is optional. When it is sent, it is read through field::string and passed to
    // the runner alongside the changes.
    if (body.contains("expectedVersion"))
      expected = http::field::string(body, "expectedVersion", 64);
    return run_change(c, info, "update", c.param("id"), changes, expected, 200);
  });
  r.del(path + "/{id}", {.scopes_any = delete_scopes}, [info](http::Ctx &c) -> http::Reply {
    // An unparseable id, a row of another enterprise and a missing row all give the same 404.
    auto id = store::ads::parse_local_id(c.param("id"));
    auto row = id ? c.services.db.read([&](store::Connection &db) {
      return store::entities::find(db, info.kind, c.auth().org_id, *id);
    })
                  : std::nullopt;
    if (!row)
      throw ApiError(404, "not_found", std::string(info.entity_kind) + " not found");
    if (lower(row->state) == "archived")
      return http::Reply::no_content(); // archiving is done already; nothing to send
    // Archiving runs the same change path as PATCH, with state forced to "archived" and no version
    // check, and answers 204. check_edit lets this through even for Sponsored Brands negative
    // keywords.
    return run_change(c, info, "archive", c.param("id"), {{"state", "archived"}}, std::nullopt,
                      204);
  });
}

void routes(http::Router &r, http::Services &) {
  // Keywords have no scopes of their own: a campaign's manager edits and archives them.
  add_resource(r, "/ads/ad-groups", {Kind::AdGroup, "adGroup", "adGroup"},
               {"ads:campaign:read", "ads:campaign:manage"}, {"ads:ad-group:manage"},
               {"ads:ad-group:delete"});
  add_resource(r, "/ads/keywords", {Kind::Keyword, "keyword", "keyword"},
               {"ads:campaign:read", "ads:campaign:manage"}, {"ads:campaign:manage"},
               {"ads:campaign:manage"});
  // Product targets are the one list with a read scope of their own besides ads:campaign:read.
  add_resource(r, "/ads/product-targets", {Kind::Target, "productTarget", "productTarget"},
               {"ads:product-target:read", "ads:campaign:read"}, {"ads:product-target:manage"},
               {"ads:product-target:delete"});
  add_resource(r, "/ads/product-ads", {Kind::ProductAd, "productAd", "productAd"},
               {"ads:campaign:read", "ads:campaign:manage"}, {"ads:ad:manage"}, {"ads:ad:delete"});
}

} // namespace

TALVEX_FAMILY(ads_entity_lists, .routes = routes);

} // namespace talvex::api
