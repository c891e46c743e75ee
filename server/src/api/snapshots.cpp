// Configuration snapshots: capture a campaign's synced configuration (with its children's bids
// and states), list them, preview a restore field by field against the server's and Amazon's
// copies, restore chosen fields through the change path, and reconcile restores whose outcome is
// unknown. Restores keep a history per account.
#include <algorithm>

#include <httplib.h>

#include "api/snapshot_fields.hpp"
#include "api/snapshot_restore.hpp"
#include "change/http_change.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/campaigns.hpp"
#include "store/snapshots.hpp"

namespace talvex::api {
namespace {

namespace ss = store::snapshots;
using http::ApiError;

// The name limit counts characters (see chars) while the notes limit counts bytes; the history
// endpoint returns at most kHistoryLimit restores per account.
constexpr std::size_t kMaxNameChars = 200;
constexpr std::size_t kMaxNotesBytes = 4000;
constexpr int kHistoryLimit = 500;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "日本" is 6 bytes but 2
// characters; it does not check that the text is valid UTF-8.
std::size_t chars(const std::string &s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](unsigned char ch) { return (ch & 0xC0) != 0x80; }));
}

// Strips spaces, tabs, CR and LF from both ends, and returns "" for text made only of those. For "
// ab \n", b is 2 and the last kept index is 3, giving substr(2, 2) = "ab".
std::string trimmed(const std::string &s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Text that parse_local_id rejects becomes a 400 naming the field in both the message and the
// details, so the client can point at the input.
std::int64_t id_of(const std::string &text, const char *field) {
  const auto id = store::ads::parse_local_id(text);
  if (!id)
    throw ApiError(400, "invalid_field", std::string(field) + " is not an id", {{"field", field}});
  return *id;
}

// The caller's account named by the query or body.
std::int64_t account_of(http::Ctx &c, const std::optional<std::string> &text) {
  // A missing and an empty accountId both count as absent. An account that exists in another
  // organization gets the same 404 as an unknown one.
  if (!text || text->empty())
    throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  const std::int64_t account = id_of(*text, "accountId");
  const bool mine = c.services.db.read([&](store::Connection &db) {
    return store::ads::account_access(db, c.auth().org_id, account).has_value();
  });
  if (!mine)
    throw ApiError(404, "account_not_found", "ad account not found");
  return account;
}

// The lookup is scoped to the caller's organization, so another organization's snapshot id answers
// 404 just like a missing one.
ss::Snapshot snapshot_of(http::Ctx &c, const std::string &id_text) {
  const std::int64_t id = id_of(id_text, "id");
  auto s = c.services.db.read(
      [&](store::Connection &db) { return ss::find(db, c.auth().org_id, id); });
  if (!s)
    throw ApiError(404, "not_found", "snapshot not found");
  return *s;
}

// Ids go out as strings, and each optional member becomes JSON null instead of being left out.
Json json_of(const ss::Snapshot &s) {
  return {{"id", std::to_string(s.id)},
          {"snapshotName", s.name},
          {"snapshotKind", s.kind},
          {"accountId", std::to_string(s.account_id)},
          {"relatedCampaignId",
           s.campaign_id ? Json(std::to_string(*s.campaign_id)) : Json(nullptr)},
          {"snapshotData", s.data},
          {"createdBy", s.created_by ? Json(*s.created_by) : Json(nullptr)},
          {"notes", s.notes ? Json(*s.notes) : Json(nullptr)},
          {"createdAt", store::iso8601(s.created_at)}};
}

// Both scopes are required here, while the routes only demand ads:snapshot:manage; restoring
// writes campaign settings, so campaign management is checked too.
void require_restore_scopes(http::Ctx &c) {
  if (!c.auth().has("ads:snapshot:manage") || !c.auth().has("ads:campaign:manage"))
    throw ApiError(403, "forbidden", "restoring needs ads:snapshot:manage and ads:campaign:manage");
}

http::Reply list(http::Ctx &c) {
  const std::int64_t account = account_of(c, c.query("accountId"));
  return c.services.db.read([&](store::Connection &db) {
    Json out = Json::array();
    for (const ss::Snapshot &s : ss::list(db, c.auth().org_id, account))
      out.push_back(json_of(s));
    return out;
  });
}

http::Reply create(http::Ctx &c) {
  const Json &body = c.body();
  // accountId is optional to the field parser (at most 32 bytes), but account_of turns its absence
  // into a 400.
  const std::int64_t account = account_of(c, http::field::opt_string(body, "accountId", 32));
  // Up to 4000 bytes are accepted before trimming; the 1–200 character rule applies after
  // trimming, so "  x  " is stored as "x".
  const std::string name = trimmed(http::field::string(body, "snapshotName", 4000));
  if (name.empty() || chars(name) > kMaxNameChars)
    throw ApiError(422, "invalid_name", "a snapshot name has 1 to 200 characters",
                   {{"field", "snapshotName"}});
  const std::int64_t campaign_id =
      id_of(http::field::string(body, "campaignId", 32), "campaignId");
  // Notes made only of whitespace are stored as null; any other notes are kept untrimmed.
  auto notes = http::field::opt_string(body, "notes", kMaxNotesBytes);
  if (notes && trimmed(*notes).empty())
    notes.reset();
  const change::Actor actor = change::actor_of(c);
  const sim::Platform platform(c.services.db, c.services.faults);
  // The campaign check, the capture and the insert share one write transaction. A campaign of
  // another account is a 422 on the body field, not a 404.
  ss::Snapshot s = c.services.db.write([&](store::Connection &db) {
    const auto r = store::campaigns::find(db, c.auth().org_id, campaign_id);
    if (!r || r->account_id != account)
      throw ApiError(422, "invalid_campaign", "the campaign is not one of this account's",
                     {{"field", "campaignId"}});
    ss::Snapshot x;
    x.enterprise_id = c.auth().org_id;
    x.account_id = account;
    x.campaign_id = campaign_id;
    x.name = name;
    x.data = snapshot::capture(db, platform, c.auth().org_id, *r);
    x.created_by = actor.name;
    x.notes = notes;
    x.created_at = store::now_ms();
    // The id returned by the insert is copied into the snapshot, so the 201 response carries it.
    x.id = ss::insert(db, x);
    return x;
  });
  return http::Reply::created(json_of(s));
}

http::Reply preview(http::Ctx &c) {
  const ss::Snapshot s = snapshot_of(c, c.param("id"));
  const sim::Platform platform(c.services.db, c.services.faults);
  auto p = c.services.db.read([&](store::Connection &db) {
    return snapshot::preview(db, platform, c.auth().org_id, s);
  });
  // No preview means the campaign cannot be found. That is a 404 when the snapshot named a
  // campaign that is now gone, and a 422 when it never named one (such as another kind of
  // snapshot).
  if (!p)
    throw ApiError(s.campaign_id ? 404 : 422, "campaign_not_found",
                   s.campaign_id ? "the snapshot's campaign no longer exists"
                                 : "this snapshot names no campaign and cannot be compared");
  // The preview arrives as ready-made JSON text, so it is written straight into the response and
  // Reply::written reports that the body is already filled.
  c.res.set_content(snapshot::preview_text(*p, std::to_string(s.id)),
                    "application/json; charset=utf-8");
  return http::Reply::written();
}

http::Reply restore(http::Ctx &c) {
  require_restore_scopes(c);
  const ss::Snapshot s = snapshot_of(c, c.param("id"));
  const Json &body = c.body();
  http::write_safety::require_confirmed(body);
  const std::string key = http::write_safety::require_request_key(body);
  // The payload handed to once adds the snapshot id from the path to the body. The handler itself
  // still receives the unmodified body.
  Json payload = body;
  payload["snapshotId"] = std::to_string(s.id);
  return http::write_safety::once(c.services, c, "snapshot.restore", key, payload,
                                  [&]() -> http::Reply { return snapshot::restore(c, s, body); });
}

http::Reply history(http::Ctx &c) {
  const std::int64_t account = account_of(c, c.query("accountId"));
  return c.services.db.read([&](store::Connection &db) {
    Json out = Json::array();
    for (const ss::Restore &r : ss::list_restores(db, c.auth().org_id, account, kHistoryLimit))
      out.push_back(snapshot::history_json(r));
    return out;
  });
}

http::Reply reconcile(http::Ctx &c) {
  require_restore_scopes(c);
  const ss::Snapshot s = snapshot_of(c, c.param("snapshotId"));
  const std::int64_t restore_id = id_of(c.param("restoreId"), "restoreId");
  auto r = c.services.db.read([&](store::Connection &db) {
    return ss::find_restore(db, c.auth().org_id, restore_id);
  });
  // A restore that belongs to another snapshot is answered as not found, so both ids in the path
  // must match.
  if (!r || r->snapshot_id != s.id)
    throw ApiError(404, "not_found", "restore not found");
  return snapshot::reconcile(c, s, *r);
}

void routes(http::Router &r, http::Services &) {
  // Reading accepts any of the three snapshot scopes. Creating needs the create scope, while
  // restoring and reconciling need manage; the handlers also check campaign management.
  const std::vector<std::string> read = {"ads:snapshot:read", "ads:snapshot:create",
                                         "ads:snapshot:manage"};
  r.get("/ads/snapshots", {.scopes_any = read}, list);
  r.post("/ads/snapshots", {.scopes_any = {"ads:snapshot:create"}}, create);
  r.get("/ads/snapshots/history", {.scopes_any = read}, history);
  r.get("/ads/snapshots/{id}/preview", {.scopes_any = read}, preview);
  r.post("/ads/snapshots/{id}/restore", {.scopes_any = {"ads:snapshot:manage"}}, restore);
  r.post("/ads/snapshots/{snapshotId}/restores/{restoreId}/reconcile",
         {.scopes_any = {"ads:snapshot:manage"}}, reconcile);
}

} // namespace

TALVEX_FAMILY(snapshots, .routes = routes);

} // namespace talvex::api
