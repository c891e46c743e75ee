/*
 * Guards for state-changing requests: optimistic version checks, explicit confirmations, and
 * idempotent execution under a client-supplied request key. next_version produces version strings,
 * and handlers compare a body's expected version with the current one through
 * require_expected_version or compare_versions. once claims an intent for the organisation, kind
 * and key before running the work, stores a 2xx outcome for later replay, and releases the claim
 * when the work throws or does not succeed, so only successful writes are remembered.
 * refuse_unfinished_repeat and replay decide what a repeated key gets back.
 */
#include "http/write_safety.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/crypto.hpp"
#include "http/services.hpp"
#include "store/database.hpp"
#include "store/idempotency.hpp"

namespace talvex::http::write_safety {

std::string next_version() {
  // Shared by all threads; holds the last version handed out, in microseconds since the epoch.
  static std::atomic<int64_t> last{0};
  using namespace std::chrono;
  int64_t now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  int64_t prev = last.load();
  int64_t v;
  // The loop keeps versions strictly increasing even when the clock stalls or steps back: two
  // calls that both read 1000 µs get 1000 and 1001. A failed exchange reloads prev and the maximum
  // is recomputed.
  do {
    v = std::max(now, prev + 1);
  } while (!last.compare_exchange_weak(prev, v));
  std::time_t secs = static_cast<std::time_t>(v / 1000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  // UTC ISO-8601 text with six fractional digits, so versions sort by text in the same order as by
  // time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(v % 1000000));
  return buf;
}

void check_version(std::string_view expected, std::string_view current, std::string_view what) {
  // Exact text equality; there is no ordering, so an older or newer expected version is refused
  // alike.
  if (expected == current)
    return;
  throw ApiError(
      409, "version_conflict",
      "the " + std::string(what) +
          " was changed since you read it; reload it and apply your change again",
      {{"currentVersion", std::string(current)}, {"expectedVersion", std::string(expected)}});
}

namespace {
// Integer versions are accepted and compared as their decimal text; floats, booleans and objects
// count as no version.
std::optional<std::string> version_text(const Json &v) {
  if (v.is_string())
    return v.get<std::string>();
  if (v.is_number_integer())
    return std::to_string(v.get<int64_t>());
  if (v.is_number_unsigned())
    return std::to_string(v.get<uint64_t>());
  return std::nullopt;
}
} // namespace

void require_expected_version(const Json &body, std::string_view current, std::string_view field,
                              std::string_view what) {
  auto it = body.find(std::string(field));
  // A null field counts as missing.
  if (it == body.end() || it->is_null())
    throw ApiError(400, "invalid_field", std::string(field) + " is required",
                   {{"field", std::string(field)}});
  auto text = version_text(*it);
  // Texts longer than 128 characters are refused with 400 before any comparison, so they never
  // produce a 409.
  if (!text || text->size() > 128)
    throw ApiError(400, "invalid_field", std::string(field) + " must be a version string",
                   {{"field", std::string(field)}});
  check_version(*text, current, what);
}

// Sorts each id into unknown (not in current), missing (no usable expected value, including when
// expected is not an object) or stale (different text). An id whose versions match lands in none
// of them, so all three empty means every listed id is current.
VersionVerdict compare_versions(const Json &expected, const std::vector<std::string> &ids,
                                const std::map<std::string, std::string> &current) {
  VersionVerdict v;
  for (const auto &id : ids) {
    auto cur = current.find(id);
    if (cur == current.end()) {
      v.unknown.push_back(id);
      continue;
    }
    std::optional<std::string> exp;
    if (expected.is_object()) {
      auto it = expected.find(id);
      if (it != expected.end())
        exp = version_text(*it);
    }
    if (!exp)
      v.missing.push_back(id);
    else if (*exp != cur->second)
      v.stale.push_back(id);
  }
  return v;
}

void require_confirmed(const Json &body, std::string_view field) {
  auto it = body.find(std::string(field));
  // Only the JSON literal true passes; "true", 1 or an absent field are refused with 422.
  if (it != body.end() && it->is_boolean() && it->get<bool>())
    return;
  throw ApiError(422, "confirmation_required",
                 "this change needs an explicit confirmation (" + std::string(field) + ": true)",
                 {{"field", std::string(field)}});
}

std::string require_request_key(const Json &body, std::string_view field) {
  auto it = body.find(std::string(field));
  bool ok = it != body.end() && it->is_string();
  if (ok) {
    const auto &s = it->get_ref<const std::string &>();
    // Length 8 to 128 of ASCII letters, digits, '-' and '_'; a 36-character hyphenated UUID
    // passes.
    ok = s.size() >= 8 && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
  }
  if (!ok)
    throw ApiError(400, "invalid_field",
                   std::string(field) + " must be 8 to 128 letters, digits, '-' or '_' (a UUID)",
                   {{"field", std::string(field)}});
  return it->get<std::string>();
}

std::string require_request_id(const Json &body, std::string_view field) {
  auto it = body.find(std::string(field));
  // Exactly 21 hexadecimal characters, either case.
  bool ok = it != body.end() && it->is_string() && it->get_ref<const std::string &>().size() == 21;
  if (ok) {
    const auto &s = it->get_ref<const std::string &>();
    ok = std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
  }
  if (!ok)
    throw ApiError(400, "invalid_field", std::string(field) + " must be 21 hexadecimal characters",
                   {{"field", std::string(field)}});
  return it->get<std::string>();
}

Reply replay(Ctx &ctx, int64_t status, const std::optional<std::string> &response) {
  // The header marks every replay, including replays answered with 204.
  ctx.res.set_header("Idempotent-Replayed", "true");
  if (status == 204 || !response)
    return Reply::no_content();
  // Parsed without exceptions; a stored text that no longer parses is replayed as an empty object
  // rather than failing the request.
  Json body = Json::parse(*response, nullptr, false);
  return Reply(static_cast<int>(status), body.is_discarded() ? Json::object() : body);
}

namespace {
// Mirrors replay: a 204 or an empty body is stored as no response, so it comes back as 204.
std::optional<std::string> remembered_body(const Reply &reply) {
  if (reply.status == 204 || !reply.body)
    return std::nullopt;
  return reply.body->dump();
}

} // namespace

Reply once(Services &services, Ctx &ctx, std::string_view kind, std::string_view key,
           const Json &payload, const std::function<Reply()> &work) {
  const AuthContext &who = ctx.auth();
  // The payload is hashed from its dump, so a repeat counts as the same request only if its
  // payload dumps to the same text.
  const std::string hash = crypto::sha256_hex(payload.dump());
  // The key is scoped by organisation and kind, not by user: two users of one organisation share a
  // key space.
  const store::IntentKey intent{who.org_id, std::string(kind), std::string(key)};
  auto &db = services.db;

  // Claim the key, or learn what happened to the first request with it.
  if (auto existing = db.write([&](store::Connection &c) {
        return store::claim_intent(c, intent, hash, who.user_id, store::now_ms());
      }))
  {
    // Throws for a changed payload or an unfinished first request; any other state falls through
    // to a replay of the stored outcome.
    refuse_unfinished_repeat(*existing, hash);
    return replay(ctx, existing->status, existing->response);
  }

  auto release = [&] { db.write([&](store::Connection &c) { store::release_intent(c, intent); }); };
  // Initialised only because Reply has no public default constructor; work() always overwrites it.
  Reply reply = Reply::no_content();
  try {
    reply = work();
  } catch (...) {
    // A refusal means nothing happened: the key stays usable for a corrected retry.
    release();
    throw;
  }
  // A raw reply wrote the response itself, so there is no status and body to store and replay.
  if (reply.raw) {
    release();
    throw std::logic_error("write_safety::once: raw replies cannot be remembered");
  }
  // Non-2xx answers release the key as well, so a corrected retry with the same key can run.
  if (reply.status < 200 || reply.status > 299) {
    release();
    return reply;
  }
  db.write([&](store::Connection &c) {
    store::complete_intent(c, intent, reply.status, remembered_body(reply), store::now_ms());
  });
  return reply;
}

void refuse_unfinished_repeat(const store::IntentRecord &first, std::string_view payload_hash) {
  // The payload check comes first: a different request under a running key gets 422, not 409.
  if (first.payload_hash != payload_hash)
    throw ApiError(422, "request_key_reused",
                   "this request key was already used for a different request; start a new "
                   "intent with a new key");
  if (first.state == "pending")
    throw ApiError(409, "request_in_progress",
                   "the first request with this key is still running; check its outcome shortly");
  if (first.state == "interrupted")
    throw ApiError(409, "outcome_unknown",
                   "the outcome of the first request with this key is unknown; it must be "
                   "reconciled with Amazon before anything is sent again");
}

void mark_interrupted(Services &services) {
  // One write over the store's pending intents with no organisation or key filter, unlike
  // release_intent which targets a single intent.
  services.db.write([](store::Connection &c) { store::interrupt_pending_intents(c); });
}

} // namespace talvex::http::write_safety
