#pragma once
// The one path of every change that reaches the advertising platform. A family describes its
// entity with an EntityOps (how to read it, call the platform, store the result) and the runner owns
// the order:
//
//   1. refusals before anything happens (4xx, nothing changed): the family's access and input
//      checks, `confirmed`, the intent key (a repeat answers the first outcome), the expected
//      version (409 version_conflict), an earlier change of the entity whose outcome is unknown
//      (409 outcome_unknown) — all in one short transaction that also records the change as
//      pending, so two concurrent changes of one entity cannot both pass;
//   2. the platform call, outside any transaction;
//   3. confirmed: the store write of new state and version, the settled change record, the audit
//      entry and the intent's answer, in one transaction; then the after-commit hook
//      (notifications);
//      rejected: the change is failed and its key freed; only an audit entry (the request as
//      sent, result "rejected") is stored;
//      unknown: the change stays open as `unknown` with what is known (audited likewise), and
//      blocks further changes of the entity and repeats of its key until reconcile() settles it
//      from Amazon's state (a check that finds it absent is audited as "not_applied").
//
// A change still pending when the process ended is marked unknown at the next start
// (recover_interrupted), never success.
//
// Usage from a handler: change/http_change.hpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "sim/platform.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::change {

enum class Source { Manual, Automation, Ai, Dayparting };
std::string_view source_name(Source s); // "manual", "automation", "ai", "dayparting"

// Who asks for the change.
struct Actor {
  std::int64_t company_id = 0;
  std::optional<std::int64_t> user_id; // none for automation without a user
  std::string name;                    // performedBy: a user's name, a rule's name
  Source source = Source::Manual;
  const Clock *clock = nullptr; // background work: performedAt in simulated time
};

// One change: which entity (empty for a creation), what to send, and the version the user saw.
struct Item {
  std::string entity_id;
  Json request = Json::object();               // handed to the family's `call` as it is
  std::optional<std::string> expected_version; // checked when given
  std::optional<std::string> intent_key;       // requestKey / requestId of the intent
};

// The entity as the server holds it before the change.
struct Current {
  std::string version;
  Json business = nullptr; // business fields, beforeData of the audit entry (null: creation)
  std::string platform_id; // Amazon's id
  std::optional<std::int64_t> account_id;
};

// What the store step wrote.
struct Stored {
  std::string entity_id; // the new local id, for creations
  std::string version;   // the new version
  Json business;         // business fields after, afterData of the audit entry
  Json answer;           // the record as the API shows it
};

struct EntityOps {
  std::string entity_kind;         // e.g. "campaign"
  std::string action;              // e.g. "update", "create", "archive"
  std::string target_kind;         // filter group of the operation log; empty: entity_kind
  bool creates = false;            // answers 201; no entity to load
  bool needs_confirmation = false; // the request must say `confirmed: true` (422)

  // Reads the entity of the caller's organisation inside the check transaction; nothing when it
  // does not exist there (404). Not called for creations.
  std::function<std::optional<Current>(store::Connection &, const Item &)> load = nullptr;
  // Input checks that need the current state; throw http::ApiError to refuse. Optional.
  std::function<void(const Current &, const Item &)> check = nullptr;
  // The platform call (sim::Platform::create / update).
  std::function<sim::PlatformResult(sim::Platform &, const Current &, const Item &)> call;
  // Writes the confirmed result: new state and version, inside the change's transaction.
  std::function<Stored(store::Connection &, const Current &, const Item &,
                       const sim::PlatformResult &)>
      store;
  // Reconciliation: reads Amazon's state and answers Confirmed (with the entity) when the change is
  // there, Rejected when it is not. Without it reconcile() is refused.
  std::function<sim::PlatformResult(sim::Platform &, const Current &, const Item &)> observe =
      nullptr;
  // After the commit of a succeeded change (notifications). Optional.
  std::function<void(const Stored &)> after_commit = nullptr;
  // afterData of the log entry of a change that failed or may have happened, in the log's field
  // names. Optional: the request as sent.
  std::function<Json(const Current &, const Item &)> attempted_after = nullptr;
};

struct Outcome {
  enum class Status { Succeeded, Failed, Unknown };
  Status status = Status::Failed;
  std::int64_t change_id = 0;
  std::string entity_id;
  std::string code; // failed: platform_rejected, ...; unknown: outcome_unknown
  std::string message;
  std::optional<Stored> stored;
  // A repeat of an intent key that already finished: its first answer, as stored.
  std::optional<std::int64_t> replay_status;
  std::optional<std::string> replay_body;

  std::string_view status_name() const; // "succeeded", "failed", "unknown"
};

// Test hook: with the fault flag set, a change stops right after the platform answered, as if
// the process ended there.
constexpr const char *kCrashAfterPlatformFlag = "crashAfterPlatformCall";
struct SimulatedCrash : std::runtime_error {
  SimulatedCrash()
      : std::runtime_error("simulated crash between the platform call and the store") {}
};

class Runner {
public:
  Runner(store::Database &db, store::FaultControl &faults, const EntityOps &ops, Actor actor)
      : db_(db), faults_(faults), ops_(ops), actor_(std::move(actor)) {}

  // Runs one change. Refusals throw http::ApiError and change nothing. A platform rejection or an
  // unknown outcome is an Outcome, not an exception.
  Outcome apply(const Item &item);
  // Every item on the same path; a refusal of one item is its failed Outcome (code and message
  // of the refusal), the others go on.
  std::vector<Outcome> apply_each(const std::vector<Item> &items);
  // Settles an unknown change from Amazon's state: applied → stored and audited like a success;
  // not applied → failed, and its key may be used again. Never sends anything to Amazon.
  Outcome reconcile(std::int64_t change_id);

private:
  Outcome settle_confirmed(std::int64_t change_id, const Current &current, const Item &item,
                           const sim::PlatformResult &result, std::string_view audit_result);

  store::Database &db_;
  store::FaultControl &faults_;
  const EntityOps &ops_;
  Actor actor_;
};

// Many changes on the same path with few transactions (background work such as dayparting): one
// transaction opens every item (step 1, each item in its own savepoint, so a refusal undoes that
// item alone), the platform calls follow one by one outside any transaction, and one transaction
// records every outcome (step 3). Each item keeps its own operations and actor. A process that
// ends during the calls leaves every item of the batch pending, hence unknown at the next start:
// never resent, so callers keep batches small.
struct BatchItem {
  const EntityOps *ops = nullptr;
  Actor actor;
  Item item;
};
struct BatchHooks {
  // In the opening transaction, before item i opens; its writes share the item's fate. false
  // leaves the item out (outcome failed, code "not_opened") and undoes what the hook wrote.
  std::function<bool(store::Connection &, std::size_t)> before_open = nullptr;
  // In the transaction that records item i's final outcome (the opening one for a refusal). A
  // throw undoes that whole transaction.
  std::function<void(store::Connection &, std::size_t, const Outcome &)> settled = nullptr;
};
// Outcomes in the order of `items`; a refusal is its item's failed outcome (code and message of
// the refusal), as in apply_each.
std::vector<Outcome> apply_batch(store::Database &db, store::FaultControl &faults,
                                 const std::vector<BatchItem> &items, const BatchHooks &hooks = {});

// At start-up: changes and intent keys left pending by a process that ended mid-way become
// unknown. Returns the number of changes.
int recover_interrupted(store::Database &db);

} // namespace talvex::change
