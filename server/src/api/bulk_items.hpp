#pragma once
// Bulk changes reported item by item (campaign and keyword bulk, and their "check again"). The
// caller sorts out the items refused before Amazon (foreign id, stale version, archived, out of
// limits: failed; nothing to do or an open unknown: skipped); the rest run on the change path in
// a few parallel workers, each claimed by the runner's compare-and-set of its version before
// Amazon is called and never inside a transaction. The answer keeps one item per id, in request
// order:
//
//   {updated, failed, skipped, unknown,
//    items: [{id, status: succeeded|failed|skipped|unknown, platformConfirmed, error?, code?,
//             currentVersion?, changeId?, localDraft?, record?}]}
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "change/runner.hpp"
#include "core/json.hpp"
#include "http/router.hpp"

namespace talvex::api::bulk {

// Workers calling Amazon at once.
constexpr int kParallel = 8;

struct Entry {
  std::string id;
  std::optional<Json> settled; // an item decided before Amazon (failed / skipped)
  change::Item item;           // otherwise: the change to run
  bool draft = false;          // the account needs authorization: a local draft
};

Json failed(const std::string &id, const std::string &code, const std::string &error,
            Json extra = Json::object());
Json skipped(const std::string &id, const std::string &code, const std::string &error);

// Runs the unsettled entries (draft ones with `draft_ops`) and answers the result above.
Json run(http::Ctx &ctx, const change::EntityOps &ops, const change::EntityOps &draft_ops,
         std::vector<Entry> &entries);

// The ids of a bulk body: 1 to 1000 distinct non-empty strings (400 otherwise).
std::vector<std::string> ids_of(const Json &body);

// "Check again": settles each id's open unknown change from Amazon's state, never resending.
// `open_change` names the entity's open change {changeId, action, state}; `ops_for` gives the
// change path's description of an action; `follow_amazon` makes the local record take Amazon's
// values when the change is not there and returns the record; `record` reads the record.
struct ReconcileHooks {
  std::function<std::optional<Json>(const std::string &id)> open_change;
  std::function<change::EntityOps(const std::string &action)> ops_for;
  std::function<Json(const std::string &id)> follow_amazon;
  std::function<Json(const std::string &id)> record;
};
// Items carry `reconcileResult`: reconciled_match (the local record took the change),
// reconciled_different (the local record follows Amazon), or nothing_to_check.
Json reconcile(http::Ctx &ctx, const std::vector<std::string> &ids, const ReconcileHooks &hooks);

// The platform steps of an EntityOps for an Amazon entity of `kind` ("campaign", "keyword"):
// the update call, the local-draft call that never reaches Amazon, and the read-only check that
// the change is there (Amazon's copy holds every requested value).
using PlatformStep =
    std::function<sim::PlatformResult(sim::Platform &, const change::Current &, const change::Item &)>;
PlatformStep update_call(const std::string &kind);
PlatformStep draft_call();
PlatformStep observe_call(const std::string &kind);

} // namespace talvex::api::bulk
