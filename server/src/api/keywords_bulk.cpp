// Keyword changes in bulk (pause, resume, bid) and their "check again", on the change path like
// the campaign bulk. The fault flag `keywordBulkOmitItems` answers without `items` (the changes
// still happen), so the client's per-item fallback can be seen.
#include <cmath>

#include "api/bulk_items.hpp"
#include "change/http_change.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/platform.hpp"
#include "store/ads_store.hpp"
#include "store/keyword_changes.hpp"
#include "store/open_changes.hpp"

namespace talvex::api {
namespace {

namespace kc = store::keyword_changes;

// When this fault flag is set, the bulk answer loses its items only after the changes have run.
constexpr const char *kOmitItemsFlag = "keywordBulkOmitItems";

// Maps the API's action name to the change path's action and the state it sets; a null state marks
// the bid action.
struct Action {
  const char *name;
  const char *change;
  const char *state;
};
constexpr Action kActions[] = {
    {"pause", "pause", "paused"}, {"resume", "resume", "enabled"}, {"updateBid", "update_bid", nullptr}};

// A keyword bid in hundredths, or why it is refused: 0.02 to 1000 (2 to 100000 whole yen).
std::optional<std::int64_t> bid_hundredths(double bid, const std::string &currency,
                                           std::string &problem) {
  // Refuses more than two decimals, with a tolerance relative to the size, then non-whole yen,
  // then out-of-range values: 1.23 gives 123; 0.555 scales to 55.5 and is refused; for JPY 150
  // gives 15000 while 150.5 is refused.
  const double scaled = bid * 100.0;
  const double whole = std::round(scaled);
  if (!std::isfinite(bid) || std::fabs(scaled - whole) > 1e-6 * std::max(1.0, scaled)) {
    problem = "the bid has more than two decimals";
    return std::nullopt;
  }
  const auto h = static_cast<std::int64_t>(whole);
  const bool yen = currency == "JPY";
  if (yen && h % 100 != 0) {
    problem = "JPY bids are whole yen";
    return std::nullopt;
  }
  // Limits in hundredths: other currencies 2 to 100000 (0.02 to 1000), yen 200 to 10000000 (2 to
  // 100000 yen).
  const std::int64_t lo = yen ? 200 : 2, hi = yen ? 10000000 : 100000;
  if (h < lo || h > hi) {
    problem = "the bid must be between " + store::ads::money(lo).dump() + " and " +
              store::ads::money(hi).dump() + " " + currency;
    return std::nullopt;
  }
  return h;
}

Json keyword_json(const kc::Row &r) {
  Json j = {{"id", std::to_string(r.id)},
            {"keywordText", r.text},
            {"matchType", r.match_type},
            {"state", r.state},
            {"campaignId", std::to_string(r.campaign_id)},
            {"isNegative", r.negative},
            {"currencyCode", r.currency},
            {"updatedAt", store::ads::version_text(r.updated_at)}};
  if (r.ad_group_id)
    j["adGroupId"] = std::to_string(*r.ad_group_id);
  if (r.bid)
    j["bid"] = store::ads::money(*r.bid);
  return j;
}

std::optional<kc::Row> load_row(store::Connection &c, std::int64_t org, const std::string &id) {
  const auto n = store::ads::parse_local_id(id);
  return n ? kc::find(c, org, *n) : std::nullopt;
}

// The draft variant adds "_draft" to the action and uses the draft call; entry_for picks it for
// keywords whose account is not usable.
change::EntityOps keyword_ops(std::int64_t org, const std::string &action, bool draft) {
  change::EntityOps o;
  o.entity_kind = "keyword";
  o.action = draft ? action + "_draft" : action;
  o.load = [org](store::Connection &c, const change::Item &i) -> std::optional<change::Current> {
    const auto r = load_row(c, org, i.entity_id);
    if (!r)
      return std::nullopt;
    return change::Current{store::ads::version_text(r->updated_at),
                           {{"bid", store::ads::money(r->bid)}, {"state", r->state}},
                           r->platform_id,
                           r->account_id};
  };
  // Archiving is checked again at change time, since the entry checks ran in an earlier read.
  o.check = [](const change::Current &cur, const change::Item &) {
    if (cur.business.value("state", "") == "archived")
      throw http::ApiError(409, "keyword_archived", "archived keywords cannot be changed");
  };
  o.call = draft ? bulk::draft_call() : bulk::update_call("keyword");
  o.store = [org](store::Connection &c, const change::Current &, const change::Item &i,
                  const sim::PlatformResult &) {
    // Reloads the row so the update starts from its current state; only the bid and state present
    // in the request are changed.
    const auto r = load_row(c, org, i.entity_id);
    if (!r)
      throw std::runtime_error("the keyword disappeared during its change");
    std::optional<std::int64_t> bid;
    std::optional<std::string> state;
    if (i.request.contains("bid"))
      bid = i.request["bid"].get<std::int64_t>();
    if (i.request.contains("state"))
      state = i.request["state"].get<std::string>();
    const kc::Row now = kc::update(c, *r, bid, state, store::now_ms());
    return change::Stored{"",
                          store::ads::version_text(now.updated_at),
                          {{"bid", store::ads::money(now.bid)}, {"state", now.state}},
                          keyword_json(now)};
  };
  o.observe = bulk::observe_call("keyword");
  return o;
}

// Turns one requested id into a settled failure or skip, or an item for the change path. The
// checks run in order: not found, version conflict, archived, bid rules, nothing to change, open
// change; so a keyword with nothing to change reports no_change even while an earlier change is
// open.
bulk::Entry entry_for(const std::string &id, const std::optional<kc::Row> &row, bool open,
                      const Json &versions, const Action &action, std::optional<double> bid) {
  bulk::Entry e;
  e.id = id;
  if (!row) {
    e.settled = bulk::failed(id, "not_found", "keyword not found");
    return e;
  }
  const std::string current = store::ads::version_text(row->updated_at);
  // The keyword views send no versions; when they are sent they are checked.
  if (versions.contains(id) && versions[id] != current) {
    e.settled = bulk::failed(id, "version_conflict", "the keyword changed since it was listed",
                             {{"currentVersion", current}});
    return e;
  }
  if (row->state == "archived") {
    e.settled = bulk::failed(id, "keyword_archived", "archived keywords cannot be changed");
    return e;
  }
  Json request = Json::object();
  // State is requested only when it differs, so pausing a paused keyword adds nothing.
  if (action.state && row->state != action.state)
    request["state"] = action.state;
  if (bid) {
    if (row->negative) {
      e.settled = bulk::failed(id, "no_bid", "negative keywords have no bid");
      return e;
    }
    std::string problem;
    const auto h = bid_hundredths(*bid, row->currency, problem);
    if (!h) {
      e.settled = bulk::failed(id, "invalid_bid", problem);
      return e;
    }
    // An equal bid is left out of the request.
    if (row->bid != h)
      request["bid"] = *h;
  }
  if (request.empty()) {
    e.settled = bulk::skipped(id, "no_change", "nothing to change");
    return e;
  }
  if (open) {
    e.settled = bulk::skipped(id, "outcome_unknown",
                              "an earlier change of this keyword is not confirmed; check it first");
    return e;
  }
  e.draft = !row->account_usable;
  // expected_version is set only when the caller sent versions for this id, so only then does the
  // change path compare them.
  e.item = {.entity_id = id,
            .request = request,
            .expected_version = versions.contains(id) ? std::optional(current) : std::nullopt};
  return e;
}

// Validates action and payload, reads all keywords and open changes in one read, builds one entry
// per id in request order, then hands the entries to bulk::run with the live and draft operations.
http::Reply keyword_bulk(http::Ctx &c) {
  const Json &body = c.body();
  const std::vector<std::string> ids = bulk::ids_of(body);
  const std::string name = http::field::string(body, "action", 32);
  const Action *action = nullptr;
  for (const Action &a : kActions)
    if (name == a.name)
      action = &a;
  if (!action)
    throw http::ApiError(400, "invalid_field", "action must be pause, resume or updateBid",
                         {{"field", "action"}});
  const Json payload = body.contains("payload") && !body["payload"].is_null() ? body["payload"]
                                                                              : Json::object();
  if (!payload.is_object())
    throw http::ApiError(400, "invalid_field", "payload must be an object", {{"field", "payload"}});
  const Json versions = payload.value("expectedVersions", Json::object());
  if (!versions.is_object())
    throw http::ApiError(400, "invalid_field", "expectedVersions must map ids to versions",
                         {{"field", "expectedVersions"}});
  std::optional<double> bid;
  // Only updateBid, the action without a state, needs a bid; NaN fails the > 0 test as well.
  if (action->state == nullptr) {
    bid = http::field::number(payload, "bid", -1e12, 1e12);
    if (!(*bid > 0))
      throw http::ApiError(400, "invalid_field", "bid must be a positive amount",
                           {{"field", "bid"}});
  }

  const std::int64_t org = c.auth().org_id;
  std::vector<bulk::Entry> entries;
  c.services.db.read([&](store::Connection &db) {
    std::vector<std::int64_t> local;
    for (const std::string &id : ids)
      if (auto n = store::ads::parse_local_id(id))
        local.push_back(*n);
    const auto rows = kc::find_many(db, org, local);
    // Open changes are looked up only when at least one id parsed.
    const auto open = local.empty() ? std::map<std::int64_t, store::OpenChange>{}
                                    : store::open_changes(db, org, "keyword", local);
    for (const std::string &id : ids) {
      const auto n = store::ads::parse_local_id(id).value_or(0);
      const auto r = rows.find(n);
      entries.push_back(entry_for(id, r == rows.end() ? std::nullopt : std::optional(r->second),
                                  open.count(n) > 0, versions, *action, bid));
    }
  });
  Json result = bulk::run(c, keyword_ops(org, action->change, false),
                          keyword_ops(org, action->change, true), entries);
  // The changes have already run; only the answer loses items.
  if (c.services.faults.flag(kOmitItemsFlag))
    result.erase("items");
  return result;
}

Json record_of(http::Ctx &c, const std::string &id) {
  const auto row =
      c.services.db.read([&](store::Connection &db) { return load_row(db, c.auth().org_id, id); });
  return row ? keyword_json(*row) : Json(nullptr);
}

// Requires confirmation and delegates to bulk::reconcile with hooks: open_change reports a
// keyword's unconfirmed change, ops_for gives live operations for its action, follow_amazon copies
// the platform's bid and state onto the local keyword, and record returns the keyword as stored.
http::Reply keyword_reconcile(http::Ctx &c) {
  const Json &body = c.body();
  http::write_safety::require_confirmed(body);
  const std::vector<std::string> ids = bulk::ids_of(body);
  const std::int64_t org = c.auth().org_id;
  const bulk::ReconcileHooks hooks{
      .open_change = [&](const std::string &id) -> std::optional<Json> {
        const auto n = store::ads::parse_local_id(id);
        if (!n)
          return std::nullopt;
        const auto open = c.services.db.read(
            [&](store::Connection &db) { return store::open_changes(db, org, "keyword", {*n}); });
        if (!open.count(*n))
          return std::nullopt;
        const store::OpenChange &o = open.at(*n);
        return Json{{"changeId", std::to_string(o.change_id)},
                    {"action", o.action},
                    {"state", o.state}};
      },
      .ops_for = [org](const std::string &action) { return keyword_ops(org, action, false); },
      // The local keyword takes Amazon's bid and state.
      .follow_amazon =
          [&](const std::string &id) {
            const auto row = c.services.db.read(
                [&](store::Connection &db) { return load_row(db, org, id); });
            if (!row)
              return Json(nullptr);
            sim::Platform platform(c.services.db, c.services.faults);
            if (const auto seen = platform.read("keyword", row->platform_id)) {
              std::optional<std::int64_t> bid;
              std::optional<std::string> state;
              if (seen->data.contains("bid") && seen->data["bid"].is_number_integer())
                bid = seen->data["bid"].get<std::int64_t>();
              if (seen->data.contains("state") && seen->data["state"].is_string())
                state = seen->data["state"].get<std::string>();
              // Writes only when the platform bid differs or its state is known and differs; the
              // row is reloaded inside the write so the update starts from its current state.
              if (bid != row->bid || (state && *state != row->state))
                c.services.db.write([&](store::Connection &db) {
                  if (auto now = load_row(db, org, id))
                    kc::update(db, *now, bid, state, store::now_ms());
                });
            }
            return record_of(c, id);
          },
      .record = [&](const std::string &id) { return record_of(c, id); },
  };
  return bulk::reconcile(c, ids, hooks);
}

// Both routes need the manage scope.
void routes(http::Router &r, http::Services &) {
  r.post("/ads/keywords/bulk", {.scopes_any = {"ads:campaign:manage"}}, keyword_bulk);
  r.post("/ads/keywords/reconcile", {.scopes_any = {"ads:campaign:manage"}}, keyword_reconcile);
}

} // namespace

TALVEX_FAMILY(keywords_bulk, .routes = routes);

} // namespace talvex::api
