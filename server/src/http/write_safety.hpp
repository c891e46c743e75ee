#pragma once
// The checks every change makes before it acts, in one place:
//
//  * versions   — records carry a version stamp (their `updatedAt`); a write names the version the
//                 user saw (`expectedVersion`, `expectedVersions`, a job's `version`) and a stale
//                 one is refused with 409 {code: "version_conflict", message, currentVersion}.
//  * confirmed  — writes that act after the user confirmed must say `confirmed: true` (422).
//  * idempotency— creations carry an intent key (`requestKey`, a UUID; `requestId`, 21 hex
//                 characters). A repeat with the same payload answers the first outcome again,
//                 never a second object; the same key with another payload is refused with 422
//                 {code: "request_key_reused"}; a repeat while the first still runs gets 409
//                 {code: "request_in_progress"}; while its outcome is unknown, 409
//                 {code: "outcome_unknown"}.
//
// Changes that reach the advertising platform do not call these one by one: change/runner.hpp
// runs them, the platform call, the store write and the audit entry in their fixed order. once()
// is for writes that stay inside this server.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "http/router.hpp"

namespace talvex::http {
struct Services;
}
namespace talvex::store {
struct IntentRecord;
}

namespace talvex::http::write_safety {

// ---- versions ----

// A new version stamp: ISO-8601 UTC with microseconds, strictly increasing within the process,
// so two changes in the same millisecond still differ. Use it as `updatedAt`.
std::string next_version();
// 409 version_conflict unless `expected` equals `current`.
void check_version(std::string_view expected, std::string_view current,
                   std::string_view what = "record");
// Reads `field` (string, or a number written in decimal) from the body, 400 when missing or of
// another type, then check_version().
void require_expected_version(const Json &body, std::string_view current,
                              std::string_view field = "expectedVersion",
                              std::string_view what = "record");

// Bulk changes: `expected` maps id → version as the user saw it. Ids of `current` (id → actual
// version) whose expectation is missing or differs are reported; unknown ids are reported too.
struct VersionVerdict {
  std::vector<std::string> stale;   // expectation given but different
  std::vector<std::string> missing; // no expectation for the id
  std::vector<std::string> unknown; // id not in `current`
  bool all_fresh() const { return stale.empty() && missing.empty() && unknown.empty(); }
};
VersionVerdict compare_versions(const Json &expected, const std::vector<std::string> &ids,
                                const std::map<std::string, std::string> &current);

// 422 confirmation_required unless body.confirmed is true.
void require_confirmed(const Json &body, std::string_view field = "confirmed");

// ---- idempotency ----

// `requestKey`: 8 to 128 characters of [A-Za-z0-9_-] (a UUID fits). 400 otherwise.
std::string require_request_key(const Json &body, std::string_view field = "requestKey");
// `requestId`: exactly 21 hexadecimal characters. 400 otherwise.
std::string require_request_id(const Json &body, std::string_view field = "requestId");

// Runs `work` once per (caller's organisation, kind, key); see the top of this file. Only plain
// JSON replies (or 204) can be remembered. `payload` is what identifies the intent (usually the
// body); its canonical JSON is compared on repeats. A repeat's answer carries the header
// "Idempotent-Replayed: true".
Reply once(Services &services, Ctx &ctx, std::string_view kind, std::string_view key,
           const Json &payload, const std::function<Reply()> &work);

// A repeat of a claimed key: refused (422 request_key_reused, 409 request_in_progress, 409
// outcome_unknown) unless the first request finished with the same payload. Shared with the
// change runner, which keeps its own ledger entries.
void refuse_unfinished_repeat(const store::IntentRecord &first, std::string_view payload_hash);
// The first outcome again, marked with the header "Idempotent-Replayed: true".
Reply replay(Ctx &ctx, int64_t status, const std::optional<std::string> &response);

// After a restart, intents that were running when the process ended are marked interrupted:
// their repeats get 409 {code: "outcome_unknown"} instead of running twice.
void mark_interrupted(Services &services);

} // namespace talvex::http::write_safety
