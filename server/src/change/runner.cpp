/*
 * Carries a change to the platform in three steps. open_change runs every refusal and records a
 * pending change in one write transaction. call_platform then calls the simulated platform outside
 * any transaction. store_confirmed or record_unfinished finally settles the change record, the
 * audit log and the intent key in a second transaction. Runner::apply runs these steps for one
 * item, apply_each repeats them and turns refusals into failed outcomes, reconcile settles an
 * unknown change by observing the platform, and apply_batch folds many items into two write
 * transactions with a savepoint per item. recover_interrupted turns work left pending by an
 * earlier process into unknown at start-up.
 */
#include "change/runner.hpp"

#include <cstdio>

#include "core/crypto.hpp"
#include "http/router.hpp"
#include "http/write_safety.hpp"
#include "store/audit_log.hpp"
#include "store/change_records.hpp"
#include "store/idempotency.hpp"

namespace talvex::change {

using http::ApiError;

std::string_view source_name(Source s) {
  switch (s) {
  case Source::Automation:
    return "automation";
  case Source::Ai:
    return "ai";
  case Source::Dayparting:
    return "dayparting";
  case Source::Manual:
    break;
  }
  return "manual";
}

std::string_view Outcome::status_name() const {
  switch (status) {
  case Status::Succeeded:
    return "succeeded";
  case Status::Unknown:
    return "unknown";
  case Status::Failed:
    break;
  }
  return "failed";
}

namespace {

std::optional<store::IntentKey> intent_of(const Actor &actor, const EntityOps &ops,
                                          const std::optional<std::string> &key) {
  if (!key)
    return std::nullopt;
  // The intent kind joins entity kind and action, e.g. "campaign.update_budget", and is scoped by
  // company, so one key used for another action or company is a separate intent.
  return store::IntentKey{actor.company_id, ops.entity_kind + "." + ops.action, *key};
}

std::string intent_hash(const Item &item) {
  // Only the entity id and the request enter the fingerprint; the expected version and the key
  // itself do not.
  return crypto::sha256_hex(Json{{"entityId", item.entity_id}, {"request", item.request}}.dump());
}

Current load_current(store::Connection &c, const EntityOps &ops, const Item &item) {
  if (ops.creates)
    return {};
  std::optional<Current> found = ops.load(c, item);
  if (!found)
    throw ApiError(404, "not_found", ops.entity_kind + " not found");
  return *found;
}

Outcome unknown_outcome(std::int64_t change_id, const Item &item, const std::string &message) {
  Outcome o;
  o.status = Outcome::Status::Unknown;
  o.change_id = change_id;
  o.entity_id = item.entity_id;
  o.code = "outcome_unknown";
  o.message = message;
  return o;
}

store::AuditEntry audit_entry(const EntityOps &ops, const Actor &actor, std::int64_t change_id,
                              const Current &current, const std::string &entity_id,
                              std::string_view result, const Json &after, std::int64_t now) {
  store::AuditEntry e;
  e.company_id = actor.company_id;
  e.account_id = current.account_id;
  e.target_kind = ops.target_kind;
  e.entity_kind = ops.entity_kind;
  e.entity_id = entity_id;
  e.action = ops.action;
  e.source = std::string(source_name(actor.source));
  e.result = std::string(result);
  // The actor's clock (simulated time) wins; otherwise the caller's wall-clock `now` is used,
  // while change records are always settled on store::now_ms.
  e.performed_at = actor.clock ? actor.clock->now_ms() : now;
  e.performed_by = actor.name;
  e.user_id = actor.user_id;
  e.change_id = change_id;
  e.before = current.business;
  e.after = after;
  return e;
}

// A change that did not happen (failed) or may have (unknown), recorded inside the caller's
// transaction. The log keeps it too, with the request as sent: `audit_result` is "rejected",
// "unknown" or "not_applied".
void record_unfinished(store::Connection &c, const EntityOps &ops, const Actor &actor,
                       std::int64_t change_id, const Current &current, const Item &item,
                       bool failed, const std::string &message, std::string_view audit_result) {
  const auto intent = intent_of(actor, ops, item.intent_key);
  const std::int64_t now = store::now_ms();
  // The record's state becomes "failed" or "unknown", with the message saved beside it.
  store::settle_change(c, change_id, failed ? "failed" : "unknown", message, now);
  store::insert_audit_entry(c, audit_entry(ops, actor, change_id, current, item.entity_id,
                                           audit_result,
                                           ops.attempted_after ? ops.attempted_after(current, item)
                                                               : item.request,
                                           now));
  if (intent) {
    // Nothing happened: the key is free for a corrected retry. Unknown: repeats are refused.
    if (failed)
      store::release_intent(c, *intent);
    else
      store::mark_intent_uncertain(c, *intent);
  }
}

Outcome unfinished_outcome(std::int64_t change_id, const Item &item, bool failed,
                           const std::string &message) {
  // Not failed means unknown, with code outcome_unknown.
  if (!failed)
    return unknown_outcome(change_id, item, message);
  Outcome o;
  o.status = Outcome::Status::Failed;
  o.change_id = change_id;
  o.entity_id = item.entity_id;
  o.code = "platform_rejected";
  o.message = message;
  return o;
}

Outcome settle_unfinished(store::Database &db, const EntityOps &ops, const Actor &actor,
                          std::int64_t change_id, const Current &current, const Item &item,
                          bool failed, const std::string &message, std::string_view audit_result) {
  // A transaction of its own; the outcome is built only after it has committed.
  db.write([&](store::Connection &c) {
    record_unfinished(c, ops, actor, change_id, current, item, failed, message, audit_result);
  });
  return unfinished_outcome(change_id, item, failed, message);
}

// Step 1 inside the caller's transaction: every refusal (thrown as ApiError) and the pending
// record. `first` is set, and nothing opened, for a repeat of an intent that already finished.
struct Opened {
  std::int64_t change_id = 0;
  Current current;
  // Set only for a repeat that passed refuse_unfinished_repeat; change_id is then 0 and no pending
  // record is written.
  std::optional<store::IntentRecord> first;
};

Opened open_change(store::Connection &c, const EntityOps &ops, const Actor &actor,
                   const Item &item) {
  const auto intent = intent_of(actor, ops, item.intent_key);
  const std::int64_t now = store::now_ms();
  // The key first: a repeat of a finished change answers its first outcome, although the
  // version it names is stale by now.
  if (intent) {
    const std::string hash = intent_hash(item);
    if (auto first = store::claim_intent(c, *intent, hash, actor.user_id.value_or(0), now)) {
      // The earlier record and the new hash go to refuse_unfinished_repeat, which decides whether
      // this repeat may answer with the first outcome.
      http::write_safety::refuse_unfinished_repeat(*first, hash);
      return {0, {}, first};
    }
  }
  // The order of refusals: 404 from loading, then the family's check, then the version, then an
  // open unknown change, each thrown before the pending record is written.
  Current current = load_current(c, ops, item);
  if (ops.check)
    ops.check(current, item);
  if (item.expected_version)
    http::write_safety::check_version(*item.expected_version, current.version, ops.entity_kind);
  // A creation has no entity id yet, so no earlier change of it can block it.
  if (!ops.creates)
    if (auto open = store::open_change_of(c, actor.company_id, ops.entity_kind, item.entity_id))
      throw ApiError(409, "outcome_unknown",
                     "an earlier change of this " + ops.entity_kind +
                         " has an unknown outcome; reconcile it with Amazon first",
                     {{"changeId", std::to_string(open->id)}});
  // The pending record keeps the request, the intent key and the before state; reconcile later
  // rebuilds its Item from these.
  store::ChangeRecord r;
  r.company_id = actor.company_id;
  r.account_id = current.account_id;
  r.user_id = actor.user_id;
  r.entity_kind = ops.entity_kind;
  r.entity_id = item.entity_id;
  r.action = ops.action;
  r.source = std::string(source_name(actor.source));
  r.intent_kind = intent ? std::optional(intent->kind) : std::nullopt;
  r.intent_key = item.intent_key;
  r.request = item.request;
  r.before = current.business;
  r.created_at = now;
  return {store::open_change(c, r), current, std::nullopt};
}

Outcome replayed(const Item &item, const store::IntentRecord &first) {
  Outcome o;
  o.status = Outcome::Status::Succeeded;
  o.entity_id = item.entity_id;
  // A replay carries the first answer's status and body but no change id or stored record.
  o.replay_status = first.status;
  o.replay_body = first.response;
  return o;
}

// Step 2: Amazon, outside any transaction. Nothing when the call did not finish.
std::optional<sim::PlatformResult> call_platform(store::Database &db, store::FaultControl &faults,
                                                 const EntityOps &ops, const Current &current,
                                                 const Item &item) {
  // Each call builds its own Platform on the same database and fault settings.
  sim::Platform platform(db, faults);
  std::optional<sim::PlatformResult> result;
  try {
    result = ops.call(platform, current, item);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[change] %s.%s: platform call failed: %s\n", ops.entity_kind.c_str(),
                 ops.action.c_str(), e.what());
    return std::nullopt;
  }
  // Checked after the platform answered and before anything is stored; the SimulatedCrash is not
  // caught here or in apply, so the record stays pending until recover_interrupted marks it
  // unknown.
  if (faults.flag(kCrashAfterPlatformFlag))
    throw SimulatedCrash();
  return result;
}

// Step 3 of a confirmed change inside the caller's transaction: the store write, the settled
// record, the audit entry and the intent's answer.
Stored store_confirmed(store::Connection &c, const EntityOps &ops, const Actor &actor,
                       std::int64_t change_id, const Current &current, const Item &item,
                       const sim::PlatformResult &result, std::string_view audit_result) {
  const auto intent = intent_of(actor, ops, item.intent_key);
  const std::int64_t now = store::now_ms();
  // The store step runs first so that a creation's new local id can be written into the settled
  // record.
  Stored s = ops.store(c, current, item, result);
  if (!store::settle_change(c, change_id, "succeeded", "", now, s.entity_id))
    throw ApiError(409, "change_settled", "this change was settled meanwhile");
  store::insert_audit_entry(c, audit_entry(ops, actor, change_id, current,
                                           s.entity_id.empty() ? item.entity_id : s.entity_id,
                                           audit_result, s.business, now));
  if (intent)
    store::complete_intent(c, *intent, ops.creates ? 201 : 200, s.answer.dump(), now);
  return s;
}

Outcome succeeded(std::int64_t change_id, const Item &item, Stored stored) {
  Outcome o;
  o.status = Outcome::Status::Succeeded;
  o.change_id = change_id;
  // A creation's outcome names the new local id.
  o.entity_id = stored.entity_id.empty() ? item.entity_id : stored.entity_id;
  o.stored = std::move(stored);
  return o;
}

void run_after_commit(const EntityOps &ops, const Stored &stored) {
  if (!ops.after_commit)
    return;
  try {
    // The change has already committed, so a failing hook is only logged and the outcome stays
    // succeeded.
    ops.after_commit(stored);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[change] after-commit hook failed: %s\n", e.what());
  }
}

constexpr const char *kNotStored = "Amazon confirmed the change but it could not be stored";

} // namespace

Outcome Runner::apply(const Item &item) {
  // 1. Every refusal, and the pending record, in one short transaction.
  const Opened opened =
      db_.write([&](store::Connection &c) { return open_change(c, ops_, actor_, item); });
  if (opened.first)
    return replayed(item, *opened.first);

  // 2. Amazon, outside any transaction: a slow platform never holds the write lock.
  const auto result = call_platform(db_, faults_, ops_, opened.current, item);
  if (!result)
    return settle_unfinished(db_, ops_, actor_, opened.change_id, opened.current, item, false,
                             "the platform call did not finish", "unknown");

  // 3. Settle.
  if (result->confirmed())
    return settle_confirmed(opened.change_id, opened.current, item, *result, "succeeded");
  // A result that is neither confirmed nor rejected is settled as unknown with the platform's
  // message.
  return settle_unfinished(db_, ops_, actor_, opened.change_id, opened.current, item,
                           result->rejected(), result->message,
                           result->rejected() ? "rejected" : "unknown");
}

Outcome Runner::settle_confirmed(std::int64_t change_id, const Current &current, const Item &item,
                                 const sim::PlatformResult &result, std::string_view audit_result) {
  Stored stored;
  try {
    stored = db_.write([&](store::Connection &c) {
      return store_confirmed(c, ops_, actor_, change_id, current, item, result, audit_result);
    });
  } catch (const ApiError &) {
    // Refusals such as change_settled reach the caller unchanged; any other failure of the store
    // step means the platform holds a change this server lacks.
    throw;
  } catch (const std::exception &e) {
    // Amazon holds the change but this server could not store it: unknown until reconciled.
    std::fprintf(stderr, "[change] %s.%s: store failed after the platform confirmed: %s\n",
                 ops_.entity_kind.c_str(), ops_.action.c_str(), e.what());
    // Settled as unknown in a fresh transaction, so reconcile can later store it from the
    // platform's state.
    return settle_unfinished(db_, ops_, actor_, change_id, current, item, false, kNotStored,
                             "unknown");
  }
  // Runs only on the success path, after the commit.
  run_after_commit(ops_, stored);
  return succeeded(change_id, item, std::move(stored));
}

std::vector<Outcome> Runner::apply_each(const std::vector<Item> &items) {
  std::vector<Outcome> out;
  out.reserve(items.size());
  for (const Item &item : items) {
    try {
      out.push_back(apply(item));
    } catch (const ApiError &e) {
      Outcome o;
      o.status = Outcome::Status::Failed;
      o.entity_id = item.entity_id;
      o.code = e.code();
      o.message = e.message();
      out.push_back(std::move(o));
    }
  }
  return out;
}

Outcome Runner::reconcile(std::int64_t change_id) {
  // Checks, in order: an observe operation exists (409), the record belongs to this company with
  // the same kind and action (404), and it is still unknown (409).
  if (!ops_.observe)
    throw ApiError(409, "reconcile_unsupported", "this change cannot be reconciled");
  auto record = db_.read(
      [&](store::Connection &c) { return store::find_change(c, actor_.company_id, change_id); });
  if (!record || record->entity_kind != ops_.entity_kind || record->action != ops_.action)
    throw ApiError(404, "not_found", "change not found");
  if (record->state != "unknown")
    throw ApiError(409, "change_settled", "this change is " + record->state + ", not unknown",
                   {{"state", record->state}});
  // The Item is rebuilt from the stored record so that audit and intent handling work as in apply;
  // expected_version is left unset.
  Item item;
  item.entity_id = record->entity_id;
  item.request = record->request;
  item.intent_key = record->intent_key;
  const Current current =
      db_.read([&](store::Connection &c) { return load_current(c, ops_, item); });

  // Read-only: Amazon's state decides, nothing is sent again.
  sim::Platform platform(db_, faults_);
  const sim::PlatformResult seen = ops_.observe(platform, current, item);
  if (seen.confirmed())
    return settle_confirmed(change_id, current, item, seen, "reconciled");
  Outcome o = settle_unfinished(db_, ops_, actor_, change_id, current, item, true,
                                "not applied on Amazon", "not_applied");
  // Replaces the platform_rejected code that unfinished_outcome sets.
  o.code = "not_applied";
  return o;
}

namespace {
Outcome refused(const Item &item, const ApiError &e) {
  Outcome o;
  o.status = Outcome::Status::Failed;
  o.entity_id = item.entity_id;
  o.code = e.code();
  o.message = e.message();
  return o;
}
} // namespace

std::vector<Outcome> apply_batch(store::Database &db, store::FaultControl &faults,
                                 const std::vector<BatchItem> &items, const BatchHooks &hooks) {
  const std::size_t n = items.size();
  // Each index is filled in: a refusal, a replay or a skipped item in step 1, an opened item in
  // step 3.
  std::vector<Outcome> out(n);
  std::vector<std::optional<Opened>> opened(n);

  // 1. Every item's refusals and pending record in one transaction, each in its own savepoint
  // so that a refusal undoes that item alone.
  db.write([&](store::Connection &c) {
    for (std::size_t i = 0; i < n; ++i) {
      const BatchItem &b = items[i];
      if (hooks.before_open) {
        // A nested Transaction on the same connection, so the hook's writes can be undone alone.
        store::Transaction part(c);
        if (!hooks.before_open(c, i)) {
          out[i] = {.status = Outcome::Status::Failed, .entity_id = b.item.entity_id,
                    .code = "not_opened"};
          continue; // `part` rolls back whatever the hook wrote
        }
        part.commit();
      }
      try {
        // A second savepoint: a refusal undoes only this item's open, while the hook's committed
        // writes stay part of the outer transaction.
        store::Transaction part(c);
        Opened o = open_change(c, *b.ops, b.actor, b.item);
        part.commit();
        if (o.first) {
          out[i] = replayed(b.item, *o.first);
          continue;
        }
        opened[i] = std::move(o);
      } catch (const ApiError &e) {
        out[i] = refused(b.item, e);
        if (hooks.settled)
          hooks.settled(c, i, out[i]);
      }
    }
  });

  // 2. Amazon, item by item, outside any transaction.
  std::vector<std::optional<sim::PlatformResult>> results(n);
  // Only opened items call the platform; a SimulatedCrash here leaves every opened item of the
  // batch pending.
  for (std::size_t i = 0; i < n; ++i)
    if (opened[i])
      results[i] = call_platform(db, faults, *items[i].ops, opened[i]->current, items[i].item);

  // 3. Every outcome in one transaction; a store step that fails leaves its item unknown.
  db.write([&](store::Connection &c) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!opened[i])
        continue;
      const BatchItem &b = items[i];
      const Opened &o = *opened[i];
      auto unfinished = [&](bool failed, const std::string &message, std::string_view audit) {
        // Each unfinished record gets its own savepoint inside the closing transaction.
        store::Transaction part(c);
        record_unfinished(c, *b.ops, b.actor, o.change_id, o.current, b.item, failed, message,
                          audit);
        part.commit();
        out[i] = unfinished_outcome(o.change_id, b.item, failed, message);
      };
      if (!results[i]) {
        unfinished(false, "the platform call did not finish", "unknown");
      } else if (results[i]->confirmed()) {
        try {
          store::Transaction part(c);
          Stored s = store_confirmed(c, *b.ops, b.actor, o.change_id, o.current, b.item,
                                     *results[i], "succeeded");
          part.commit();
          out[i] = succeeded(o.change_id, b.item, std::move(s));
        } catch (const ApiError &e) {
          // The savepoint's destructor undoes the store write; the item fails with its change id,
          // and its change record is not settled here.
          out[i] = refused(b.item, e);
          out[i].change_id = o.change_id;
        } catch (const std::exception &e) {
          std::fprintf(stderr, "[change] %s.%s: store failed after the platform confirmed: %s\n",
                       b.ops->entity_kind.c_str(), b.ops->action.c_str(), e.what());
          // The failed savepoint has already undone the store write; the unknown state is then
          // recorded in a new savepoint.
          unfinished(false, kNotStored, "unknown");
        }
      } else {
        unfinished(results[i]->rejected(), results[i]->message,
                   results[i]->rejected() ? "rejected" : "unknown");
      }
      // Runs for every opened item once its outcome is set; a throw undoes the whole closing
      // transaction.
      if (hooks.settled)
        hooks.settled(c, i, out[i]);
    }
  });
  // After-commit hooks run only once every outcome has committed, and only for items with a stored
  // result.
  for (std::size_t i = 0; i < n; ++i)
    if (opened[i] && out[i].stored)
      run_after_commit(*items[i].ops, *out[i].stored);
  return out;
}

int recover_interrupted(store::Database &db) {
  // Intents and changes are updated in one transaction; the count returned is that of the changes
  // marked unknown.
  return db.write([](store::Connection &c) {
    store::interrupt_pending_intents(c);
    return store::mark_pending_changes_unknown(c, store::now_ms());
  });
}

} // namespace talvex::change
