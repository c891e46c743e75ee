/*
 * Adapts the change runner to HTTP handlers: each entry point builds a Runner from the request's
 * services and the caller as actor, then runs one item, a list of items or a reconciliation.
 * run_one maps the Outcome to a reply: success is 200 or 201 with the stored record, unknown is
 * 202, failure is a thrown 422, and a finished repeat of an intent key replays its first answer.
 * run_each returns every outcome as JSON together with a count per status.
 */
#include "change/http_change.hpp"

#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/identity.hpp"

namespace talvex::change {

namespace {
Runner runner_for(http::Ctx &ctx, const EntityOps &ops, Source source) {
  // Checked before the Runner exists, so a request that is not confirmed is refused before any
  // change is opened.
  if (ops.needs_confirmation)
    http::write_safety::require_confirmed(ctx.body());
  return Runner(ctx.services.db, ctx.services.faults, ops, actor_of(ctx, source));
}
} // namespace

Actor actor_of(http::Ctx &ctx, Source source) {
  const http::AuthContext &who = ctx.auth();
  Actor a{who.org_id, who.user_id, who.user(), source};
  // Set here so that the audit entry's performedAt comes from this clock rather than the wall
  // clock.
  a.clock = &ctx.services.clock; // performedAt on the clock every other domain time uses
  if (auto u = ctx.services.db.read(
          [&](store::Connection &c) { return store::user_by_id(c, who.user_id); }))
    a.name = u->display_name.empty() ? u->username : u->display_name;
  return a;
}

Json outcome_json(const Outcome &o) {
  Json j = {{"id", o.entity_id}, {"status", o.status_name()}};
  // A change id of 0 means no change record was opened (a refusal or a replay), so the field is
  // left out; otherwise it is sent as a string.
  if (o.change_id)
    j["changeId"] = std::to_string(o.change_id);
  if (!o.code.empty())
    j["code"] = o.code;
  if (!o.message.empty())
    j["message"] = o.message;
  // A replay's body is parsed without exceptions, so a body that is not JSON becomes a discarded
  // value instead of a throw.
  if (o.stored)
    j["record"] = o.stored->answer;
  else if (o.replay_body)
    j["record"] = Json::parse(*o.replay_body, nullptr, false);
  return j;
}

http::Reply run_one(http::Ctx &ctx, const EntityOps &ops, const Item &item, Source source) {
  const Outcome o = runner_for(ctx, ops, source).apply(item);
  // Checked before the status because a replayed outcome is marked Succeeded but carries no stored
  // record to answer with.
  if (o.replay_status)
    return http::write_safety::replay(ctx, *o.replay_status, o.replay_body);
  switch (o.status) {
  case Outcome::Status::Succeeded:
    return http::Reply(ops.creates ? 201 : 200, o.stored->answer);
  case Outcome::Status::Unknown:
    return http::Reply(202, outcome_json(o));
  case Outcome::Status::Failed:
    break;
  }
  // Only Failed reaches this point; the 422 carries the outcome's own code, e.g.
  // platform_rejected.
  throw http::ApiError(422, o.code, o.message, {{"changeId", std::to_string(o.change_id)}});
}

Json run_each(http::Ctx &ctx, const EntityOps &ops, const std::vector<Item> &items, Source source) {
  Json results = Json::array();
  // Indexed by the enum's underlying value: Succeeded 0, Failed 1, Unknown 2.
  int counts[3] = {0, 0, 0};
  for (const Outcome &o : runner_for(ctx, ops, source).apply_each(items)) {
    ++counts[static_cast<int>(o.status)];
    results.push_back(outcome_json(o));
  }
  return {{"results", results},
          {"succeeded", counts[static_cast<int>(Outcome::Status::Succeeded)]},
          {"failed", counts[static_cast<int>(Outcome::Status::Failed)]},
          {"unknown", counts[static_cast<int>(Outcome::Status::Unknown)]}};
}

http::Reply reconcile_one(http::Ctx &ctx, const EntityOps &ops, std::int64_t change_id) {
  // Uses the default Manual source, and no confirmation check applies, unlike run_one and
  // run_each.
  Runner runner(ctx.services.db, ctx.services.faults, ops, actor_of(ctx));
  return outcome_json(runner.reconcile(change_id));
}

} // namespace talvex::change
