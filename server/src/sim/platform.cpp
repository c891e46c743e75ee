/*
 * Simulates Amazon's side of creating and changing entities and reading them back. A change first
 * takes a fault decision named "<kind>.create" or "<kind>.update", waits its latency, and is
 * checked against the marketplace rules in invalid. Only then is Amazon's copy written, and only
 * if the decision says the change was applied. The reported outcome and message are the decision's
 * whether or not the write happened, and the id and entity are filled in only when the result is
 * confirmed. Reads go straight to the stored copies; find filters list in memory.
 */
#include "sim/platform.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "store/platform_copies.hpp"

namespace talvex::sim {

namespace {

// Amazon's own rules, whatever the fault settings say.
std::optional<std::string> invalid(const Json &data, const Json &changes) {
  // Bids are in hundredths, so anything under 2 is below 0.02 of the currency. Members that are
  // not numbers skip this rule.
  for (const char *key : {"bid", "defaultBid"}) {
    if (changes.contains(key) && changes[key].is_number() && changes[key].get<double>() < 2)
      return std::string("INVALID_ARGUMENT: ") + key + " is below the marketplace minimum";
  }
  // 100 hundredths is one unit of the account currency.
  if (changes.contains("budgetAmount") && changes["budgetAmount"].is_number() &&
      changes["budgetAmount"].get<double>() < 100)
    return std::string("INVALID_ARGUMENT: budgetAmount is below the marketplace minimum");
  // An archived entity accepts only a change that is exactly state = archived. create passes an
  // empty object here, so this rule never applies to it.
  if (data.value("state", "") == "archived") {
    const bool only_archiving =
        changes.size() == 1 && changes.contains("state") && changes["state"] == "archived";
    if (!only_archiving)
      return std::string("ENTITY_ARCHIVED: archived entities cannot be changed");
  }
  if (changes.contains("state") && changes["state"].is_string()) {
    const std::string st = changes["state"];
    if (st != "enabled" && st != "paused" && st != "archived")
      return "INVALID_ARGUMENT: unknown state " + st;
  }
  return std::nullopt;
}

std::string new_platform_id() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(m);
  // The value lies in [1e17, 1e18), so it is always 18 decimal digits. The generator is shared by
  // every caller, which is why the mutex guards it.
  return std::to_string(100000000000000000ULL + rng() % 900000000000000000ULL);
}

void wait_latency(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void Platform::check_outside_transaction() {
  store::Lease c = db_.connect();
  // The check opens its own connection because Amazon's writes below must commit independently of
  // any transaction the caller holds.
  if (c->in_transaction())
    throw std::logic_error("platform calls must run outside a write transaction");
}

void Platform::put(store::Connection &c, const PlatformEntity &e) {
  store::put_platform_copy(c, e);
}

PlatformResult Platform::create(std::string_view kind, std::int64_t account_id,
                                const Json &fields) {
  check_outside_transaction();
  PlatformResult r;
  if (!fields.is_object()) {
    r.outcome = store::PlatformOutcome::Rejected;
    r.message = "INVALID_ARGUMENT: the entity needs fields";
    return r;
  }
  // The fault decision and its latency come before validation, so even a request that is then
  // rejected waits.
  const store::FaultDecision d = faults_.decide(std::string(kind) + ".create");
  wait_latency(d.latency_ms);
  if (auto why = invalid(Json::object(), fields)) {
    r.outcome = store::PlatformOutcome::Rejected;
    r.message = *why;
    return r;
  }
  // The marketplace rules take precedence over fault settings. Past them, the outcome is whatever
  // the decision says.
  r.outcome = d.outcome;
  r.message = d.message;
  if (!d.applied)
    return r;
  PlatformEntity e;
  e.kind = std::string(kind);
  e.platform_id = new_platform_id();
  e.account_id = account_id;
  e.data = fields;
  e.updated_at = store::now_ms();
  db_.write([&](store::Connection &c) { store::put_platform_copy(c, e); });
  // The copy is stored even when the outcome is not confirmed, so an unknown answer can leave an
  // entity that Amazon holds but whose id the caller never receives.
  if (r.confirmed()) {
    r.platform_id = e.platform_id;
    r.entity = e;
  }
  return r;
}

PlatformResult Platform::update(std::string_view kind, std::string_view platform_id,
                                const Json &changes) {
  check_outside_transaction();
  PlatformResult r;
  r.platform_id = std::string(platform_id);
  const store::FaultDecision d = faults_.decide(std::string(kind) + ".update");
  wait_latency(d.latency_ms);
  // This read happens outside the write and serves only for the not-found check and the rules
  // check.
  auto current = db_.read(
      [&](store::Connection &c) { return store::find_platform_copy(c, kind, platform_id); });
  if (!current) {
    r.outcome = store::PlatformOutcome::Rejected;
    r.message =
        "ENTITY_NOT_FOUND: Amazon has no " + std::string(kind) + " " + std::string(platform_id);
    return r;
  }
  if (!changes.is_object()) {
    r.outcome = store::PlatformOutcome::Rejected;
    r.message = "INVALID_ARGUMENT: no changes";
    return r;
  }
  if (auto why = invalid(current->data, changes)) {
    r.outcome = store::PlatformOutcome::Rejected;
    r.message = *why;
    return r;
  }
  r.outcome = d.outcome;
  r.message = d.message;
  if (!d.applied)
    return r;
  PlatformEntity e = db_.write([&](store::Connection &c) {
    // Reading again inside the write applies the changes to the latest copy. If the copy vanished
    // in between, the earlier read is used instead.
    PlatformEntity now = store::find_platform_copy(c, kind, platform_id).value_or(*current);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      // A null member removes the key; any other member replaces the whole value, with no merge
      // into nested objects.
      if (it.value().is_null())
        now.data.erase(it.key());
      else
        now.data[it.key()] = it.value();
    }
    now.version += 1;
    now.updated_at = store::now_ms();
    store::put_platform_copy(c, now);
    return now;
  });
  if (r.confirmed())
    r.entity = std::move(e);
  return r;
}

std::optional<PlatformEntity> Platform::read(std::string_view kind,
                                             std::string_view platform_id) const {
  return db_.read(
      [&](store::Connection &c) { return store::find_platform_copy(c, kind, platform_id); });
}

std::vector<PlatformEntity>
Platform::read_many(const std::vector<std::pair<std::string, std::string>> &keys) const {
  return db_.read([&](store::Connection &c) { return store::find_platform_copies(c, keys); });
}

std::vector<PlatformEntity> Platform::list(std::string_view kind, std::int64_t account_id) const {
  return db_.read(
      [&](store::Connection &c) { return store::list_platform_copies(c, kind, account_id); });
}

std::vector<PlatformEntity> Platform::find(std::string_view kind, std::int64_t account_id,
                                           const Json &match) const {
  std::vector<PlatformEntity> out;
  for (PlatformEntity &e : list(kind, account_id)) {
    // A match that is not an object selects nothing, while an empty object selects every listed
    // entity. The loop stops at the first member that is missing or unequal.
    bool all = match.is_object();
    for (auto it = match.begin(); all && it != match.end(); ++it)
      all = e.data.contains(it.key()) && e.data[it.key()] == it.value();
    if (all)
      out.push_back(std::move(e));
  }
  return out;
}

} // namespace talvex::sim
