#pragma once
// Restoring chosen fields of a snapshot through the change path, and settling a restore whose
// outcome is unknown by reading Amazon only.
//
// Each chosen field is checked on its own against the version (digest) the preview showed: a field
// changed since is `skipped_changed` and the rest go on. The fields of one entity travel to Amazon
// in one update and share its outcome: confirmed (by Amazon, or on the local copy only when the
// account's authorization has lapsed), failed (refused), or unknown — never sent again; the
// restore then waits for a reconciliation.
#include "core/json.hpp"
#include "http/router.hpp"
#include "store/snapshots.hpp"

namespace talvex::api::snapshot {

// POST /ads/snapshots/{id}/restore, after the intent key was claimed.
Json restore(http::Ctx &c, const store::snapshots::Snapshot &s, const Json &body);
// POST /ads/snapshots/{snapshotId}/restores/{restoreId}/reconcile.
Json reconcile(http::Ctx &c, const store::snapshots::Snapshot &s, store::snapshots::Restore r);

// A history entry as the API shows it.
Json history_json(const store::snapshots::Restore &r);

} // namespace talvex::api::snapshot
