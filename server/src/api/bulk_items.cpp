/*
 * Runs bulk campaign or keyword changes and their "check again" item by item. run() passes the
 * entries not settled beforehand to in_parallel, and each worker builds its own change::Runner,
 * choosing the draft or normal EntityOps. Every outcome or refusal is turned into an item by
 * from_outcome or refused and stored back in its entry, so summary() counts the statuses over the
 * items in request order. reconcile() follows the same pattern per id through ReconcileHooks,
 * calling runner.reconcile only for open changes in the unknown state. The PlatformStep factories
 * at the end supply the update call, a draft call that returns an empty result, and the read-only
 * check that the requested values are on Amazon.
 */
#include "api/bulk_items.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "change/http_change.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/change_records.hpp"

namespace talvex::api::bulk {

namespace {

// The shared error text for every item whose Amazon outcome is unknown.
constexpr const char *kUnknownText =
    "Amazon's answer was lost: the change may or may not be there. Check again before retrying.";

// platformConfirmed is true only for non-draft successes and for a reconcile match; every other
// item is built with false.
Json item(const std::string &id, const char *status, bool confirmed) {
  return {{"id", id}, {"status", status}, {"platformConfirmed", confirmed}};
}

// A refusal of the runner (raised in its claim transaction) as an item.
Json refused(http::Ctx &ctx, const std::string &id, const http::ApiError &e) {
  const Json body = e.body();
  // An outcome_unknown refusal is looked up by its changeId: a pending change becomes failed
  // (change_in_progress), and any other or unfound change becomes skipped, carrying its id only
  // when the change was found.
  if (e.code() == "outcome_unknown") {
    // Another change of this entity is open: still in flight (a concurrent bulk holds the claim)
    // or unknown (skipped until checked).
    std::optional<store::ChangeRecord> open;
    if (auto cid = body.value("changeId", std::string()); !cid.empty())
      open = ctx.services.db.read([&](store::Connection &c) {
        // The changeId in the error body is decimal text and is read with stoll.
        return store::find_change(c, ctx.auth().org_id, std::stoll(cid));
      });
    if (open && open->state == "pending")
      return failed(id, "change_in_progress", "another change of this item is in progress");
    Json s = skipped(id, "outcome_unknown", e.message());
    if (open)
      s["changeId"] = std::to_string(open->id);
    return s;
  }
  // Other refusals become failed items; a stale-version refusal passes on its currentVersion so
  // the client can resend with it.
  Json extra = Json::object();
  if (body.contains("currentVersion"))
    extra["currentVersion"] = body["currentVersion"];
  return failed(id, e.code(), e.message(), extra);
}

Json from_outcome(const change::Outcome &o, bool draft) {
  switch (o.status) {
  case change::Outcome::Status::Succeeded: {
    // A draft success is never platformConfirmed and is marked localDraft, because Amazon was not
    // called.
    Json j = item(o.entity_id, "succeeded", !draft);
    if (o.change_id)
      j["changeId"] = std::to_string(o.change_id);
    if (draft)
      j["localDraft"] = true;
    if (o.stored)
      j["record"] = o.stored->answer;
    return j;
  }
  case change::Outcome::Status::Unknown: {
    Json j = item(o.entity_id, "unknown", false);
    j["code"] = "outcome_unknown";
    j["error"] = kUnknownText;
    j["changeId"] = std::to_string(o.change_id);
    return j;
  }
  // Failed leaves the switch and is handled below, with a default message when Amazon gave none.
  case change::Outcome::Status::Failed:
    break;
  }
  Json j = failed(o.entity_id, o.code, o.message.empty() ? "Amazon rejected the change" : o.message);
  if (o.change_id)
    j["changeId"] = std::to_string(o.change_id);
  return j;
}

// Each status string adds 0 or 1 to its counter, so every item lands in at most one of the four
// counts.
Json summary(Json items) {
  int updated = 0, nfailed = 0, nskipped = 0, unknown = 0;
  for (const Json &i : items) {
    const std::string s = i.value("status", "");
    updated += s == "succeeded";
    nfailed += s == "failed";
    nskipped += s == "skipped";
    unknown += s == "unknown";
  }
  return {{"updated", updated},
          {"failed", nfailed},
          {"skipped", nskipped},
          {"unknown", unknown},
          {"items", std::move(items)}};
}

// Runs work(i) for i in [0, n) on up to kParallel threads.
template <class F> void in_parallel(std::size_t n, F &&work) {
  // The post-increment on the atomic gives each index to exactly one worker, and a worker stops at
  // the first index that is n or more.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < n; i = next++)
      work(i);
  };
  // The calling thread is one of the workers: with n = 3 it starts 2 threads, and with n = 0 it
  // starts none and its own loop ends at once.
  const std::size_t threads = std::min<std::size_t>(kParallel, n);
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t)
    pool.emplace_back(worker);
  worker();
  // Joining before return keeps everything captured by `work` alive until the last worker has
  // finished.
  for (std::thread &t : pool)
    t.join();
}

} // namespace

// Keys from `extra` are merged in last, so an extra key overwrites a base key of the same name.
Json failed(const std::string &id, const std::string &code, const std::string &error, Json extra) {
  Json j = item(id, "failed", false);
  j["code"] = code;
  j["error"] = error;
  for (auto it = extra.begin(); it != extra.end(); ++it)
    j[it.key()] = it.value();
  return j;
}

Json skipped(const std::string &id, const std::string &code, const std::string &error) {
  Json j = item(id, "skipped", false);
  j["code"] = code;
  j["error"] = error;
  return j;
}

Json run(http::Ctx &ctx, const change::EntityOps &ops, const change::EntityOps &draft_ops,
         std::vector<Entry> &entries) {
  const change::Actor actor = change::actor_of(ctx);
  // Only indexes are collected, so each result is written back into its own entry and the items
  // keep request order.
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].settled)
      pending.push_back(i);
  in_parallel(pending.size(), [&](std::size_t k) {
    Entry &e = entries[pending[k]];
    // A new Runner is built for each entry, with draft_ops when the account needs authorization.
    change::Runner runner(ctx.services.db, ctx.services.faults, e.draft ? draft_ops : ops, actor);
    try {
      e.settled = from_outcome(runner.apply(e.item), e.draft);
    } catch (const http::ApiError &err) {
      e.settled = refused(ctx, e.id, err);
    } catch (const std::exception &err) {
      // Whatever happened after the claim is recorded by the runner; say so rather than fail all.
      e.settled = item(e.id, "unknown", false);
      (*e.settled)["error"] = kUnknownText;
    }
  });
  Json items = Json::array();
  // Every entry is settled by now: either before the call or by its worker.
  for (Entry &e : entries)
    items.push_back(std::move(*e.settled));
  return summary(std::move(items));
}

std::vector<std::string> ids_of(const Json &body) {
  if (!body.contains("ids") || !body["ids"].is_array() || body["ids"].empty() ||
      body["ids"].size() > 1000)
    throw http::ApiError(400, "invalid_field", "ids must list 1 to 1000 ids", {{"field", "ids"}});
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const Json &v : body["ids"]) {
    std::string id;
    if (v.is_string())
      id = v.get<std::string>();
    else if (v.is_number_integer())
      id = std::to_string(v.get<std::int64_t>());
    if (id.empty() || id.size() > 32)
      throw http::ApiError(400, "invalid_field", "each id must be a short text",
                           {{"field", "ids"}});
    if (!seen.insert(id).second)
      throw http::ApiError(400, "duplicate_id", "id " + id + " is listed twice",
                           {{"field", "ids"}});
    ids.push_back(std::move(id));
  }
  return ids;
}

Json reconcile(http::Ctx &ctx, const std::vector<std::string> &ids, const ReconcileHooks &hooks) {
  const change::Actor actor = change::actor_of(ctx);
  // The output is sized up front, so each worker writes only its own slot and the answer follows
  // request order.
  std::vector<Json> out(ids.size());
  in_parallel(ids.size(), [&](std::size_t k) {
    const std::string &id = ids[k];
    const auto open = hooks.open_change(id);
    // Without an open change the item is skipped and shows the current record.
    if (!open) {
      Json j = skipped(id, "nothing_to_check", "no change of this item is waiting for a check");
      j["reconcileResult"] = "nothing_to_check";
      j["record"] = hooks.record(id);
      out[k] = std::move(j);
      return;
    }
    // An open change that is not unknown, such as a pending one, is left to its runner and
    // reported as still in progress.
    if (open->value("state", "") != "unknown") {
      out[k] = failed(id, "change_in_progress", "a change of this item is still in progress");
      return;
    }
    // The EntityOps follow the open change's recorded action, so the check uses the same
    // description the change was made with.
    const change::EntityOps ops = hooks.ops_for(open->value("action", ""));
    change::Runner runner(ctx.services.db, ctx.services.faults, ops, actor);
    try {
      // A missing changeId reads as "0".
      const change::Outcome o = runner.reconcile(std::stoll(open->value("changeId", "0")));
      if (o.status == change::Outcome::Status::Succeeded) {
        Json j = item(id, "succeeded", true);
        j["reconcileResult"] = "reconciled_match";
        j["changeId"] = std::to_string(o.change_id);
        j["record"] = o.stored ? o.stored->answer : hooks.record(id);
        out[k] = std::move(j);
        return;
      }
      // Any outcome other than Succeeded counts as not applied, and follow_amazon brings the local
      // record into line with Amazon.
      Json j = failed(id, "not_applied",
                      "Amazon does not hold this change; the record now shows Amazon's values");
      j["reconcileResult"] = "reconciled_different";
      j["changeId"] = std::to_string(o.change_id);
      j["record"] = hooks.follow_amazon(id);
      out[k] = std::move(j);
    } catch (const http::ApiError &e) {
      out[k] = failed(id, e.code(), e.message());
    }
  });
  Json items = Json::array();
  for (Json &j : out)
    items.push_back(std::move(j));
  return summary(std::move(items));
}

PlatformStep update_call(const std::string &kind) {
  // kind is captured by value, so the returned step does not depend on the caller's string.
  return [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update(kind, cur.platform_id, i.request);
  };
}

PlatformStep draft_call() {
  // The draft step never touches the platform and returns a default PlatformResult.
  return [](sim::Platform &, const change::Current &, const change::Item &) {
    return sim::PlatformResult{};
  };
}

PlatformStep observe_call(const std::string &kind) {
  return [kind](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    sim::PlatformResult r;
    const auto seen = p.read(kind, cur.platform_id);
    bool there = seen.has_value();
    // Every requested key must exist in Amazon's copy with an equal value: for a request
    // {"state":"paused"} against a copy holding "enabled", the result is Rejected. A missing
    // entity is always Rejected.
    for (auto it = i.request.begin(); there && it != i.request.end(); ++it)
      there = seen->data.contains(it.key()) && seen->data[it.key()] == it.value();
    r.outcome = there ? store::PlatformOutcome::Confirmed : store::PlatformOutcome::Rejected;
    r.platform_id = cur.platform_id;
    if (seen)
      r.entity = *seen;
    return r;
  };
}

} // namespace talvex::api::bulk
