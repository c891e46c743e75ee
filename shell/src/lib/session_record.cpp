/*
 * Converts the shared session record between JSON text and the `Session` struct, and builds the
 * JSON shapes derived from it. `parse_session` checks one key at a time through small helpers and
 * stops at the first error, which names the key. `serialize_session` writes the same keys back in
 * a fixed order. `identity_key` reduces a record to the one string that both the views and the
 * write guards compare. `session_view` and `logged_out_view` share one key set and order,
 * `parse_write_guard` reads a writer's stated expectation, and `unix_millis_now` supplies the
 * timestamps.
 */
#include "session_record.hpp"

#include <chrono>
#include <limits>

namespace talvex {
namespace {

using Json = nlohmann::json;

Error missing(const char *key) { return Error{std::string("missing key ") + key}; }
Error mistyped(const char *key, const char *type) {
  return Error{std::string(key) + " is not " + type};
}

// A JSON integer within int64 range; floats (fractions, exponents) and out-of-range values fail.
std::optional<std::int64_t> as_int64(const Json &v) {
  // The unsigned check must come first: nlohmann reports every non-negative integer as unsigned,
  // and it also counts as `is_number_integer`. Reading 9223372036854775808 as int64 would wrap it
  // negative, so it is rejected here instead.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // Only negative integers reach this point. Floats fail `is_number_integer`, so `1.0` and `1e3`
  // both return none.
  if (v.is_number_integer())
    return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint32_t> as_uint32(const Json &v) {
  if (!v.is_number_unsigned()) // also refuses negative integers
    return std::nullopt;
  auto u = v.get<std::uint64_t>();
  // The accepted range is 0 through 4294967295; 4294967296 fails instead of being truncated.
  if (u > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(u);
}

// Optional strings: absent or null means none.
Result<std::optional<std::string>> optional_string(const Json &obj, const char *key) {
  auto it = obj.find(key);
  // An explicit null is treated the same as an absent key, so the record may carry `"idToken":
  // null`.
  if (it == obj.end() || it->is_null())
    return std::optional<std::string>{};
  if (!it->is_string())
    return mistyped(key, "a string");
  return std::optional<std::string>{it->get<std::string>()};
}

// Unlike `optional_string`, a null value here is reported as mistyped rather than treated as
// absent.
Result<std::string> required_string(const Json &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end())
    return missing(key);
  if (!it->is_string())
    return mistyped(key, "a string");
  return it->get<std::string>();
}

Result<std::int64_t> integer(const Json &obj, const char *key, bool required) {
  auto it = obj.find(key);
  // When not required, a missing key reads as 0. A present null still fails, because `as_int64`
  // rejects null.
  if (it == obj.end()) {
    if (required)
      return missing(key);
    return std::int64_t{0};
  }
  auto v = as_int64(*it);
  if (!v)
    return mistyped(key, "an integer");
  return *v;
}

} // namespace

Result<Session> parse_session(std::string_view text) {
  // With exceptions disabled, malformed text yields a discarded value instead of throwing, so
  // every failure leaves through `Result`.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded())
    return Error{"invalid JSON"};
  if (!doc.is_object())
    return Error{"not a JSON object"};

  Session s;
  // Keys are checked in this order, so a document lacking both `version` and `accessToken` reports
  // `version`. Any uint32 value is accepted; 1 is not enforced.
  auto version = doc.find("version");
  if (version == doc.end())
    return missing("version");
  auto v = as_uint32(*version);
  if (!v)
    return mistyped("version", "an unsigned 32-bit integer");
  s.version = *v;

  auto access = required_string(doc, "accessToken");
  if (!access)
    return Error{access.error()};
  s.accessToken = std::move(access).value();
  auto refresh = required_string(doc, "refreshToken");
  if (!refresh)
    return Error{refresh.error()};
  s.refreshToken = std::move(refresh).value();

  auto id = optional_string(doc, "idToken");
  if (!id)
    return Error{id.error()};
  s.idToken = std::move(id).value();

  // `expiresAt` is optional, and a record without it gets 0.
  auto expires = integer(doc, "expiresAt", false);
  if (!expires)
    return Error{expires.error()};
  s.expiresAt = expires.value();

  auto org = optional_string(doc, "orgId");
  if (!org)
    return Error{org.error()};
  s.orgId = std::move(org).value();
  auto user = optional_string(doc, "userKey");
  if (!user)
    return Error{user.error()};
  s.userKey = std::move(user).value();

  auto scopes = doc.find("scopes");
  if (scopes == doc.end())
    return missing("scopes");
  if (!scopes->is_array())
    return mistyped("scopes", "an array of strings");
  // An empty array is accepted. A single non-string element such as `["a", 1]` fails the whole
  // parse.
  for (const auto &scope : *scopes) {
    if (!scope.is_string())
      return mistyped("scopes", "an array of strings");
    s.scopes.push_back(scope.get<std::string>());
  }

  auto updated = integer(doc, "updatedAt", true);
  if (!updated)
    return Error{updated.error()};
  s.updatedAt = updated.value();
  auto by = required_string(doc, "updatedBy");
  if (!by)
    return Error{by.error()};
  s.updatedBy = std::move(by).value();
  return s;
}

// `ordered_json` keeps insertion order, so the file's keys follow this sequence. Optional strings
// are left out rather than written as null, and `parse_session` reads their absence back as none,
// so a round trip keeps them unset.
Result<std::string> serialize_session(const Session &s) {
  OrderedJson doc = OrderedJson::object();
  doc["version"] = s.version;
  doc["accessToken"] = s.accessToken;
  doc["refreshToken"] = s.refreshToken;
  if (s.idToken)
    doc["idToken"] = *s.idToken;
  doc["expiresAt"] = s.expiresAt;
  if (s.orgId)
    doc["orgId"] = *s.orgId;
  if (s.userKey)
    doc["userKey"] = *s.userKey;
  doc["scopes"] = s.scopes;
  doc["updatedAt"] = s.updatedAt;
  doc["updatedBy"] = s.updatedBy;
  try {
    // With the default strict error handler, `dump` throws when it meets a string that is not
    // valid UTF-8; that is the only failure this function reports.
    return doc.dump(2);
  } catch (const nlohmann::json::exception &) {
    return Error{"session record holds text that is not valid UTF-8"};
  }
}

// For example, userKey "" with orgId "o1" gives ":o1", and neither set gives "__legacy__". An
// empty string counts as unset.
std::string identity_key(const Session &s) {
  if (s.userKey && !s.userKey->empty())
    return *s.userKey;
  if (s.orgId && !s.orgId->empty())
    return ":" + *s.orgId;
  return "__legacy__";
}

namespace {
OrderedJson optional_json(const std::optional<std::string> &v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}
} // namespace

// Unlike the file, the view always carries every key, with null for absent optionals. `userKey`
// holds the derived identity key, not the stored value.
OrderedJson session_view(const Session &s) {
  OrderedJson view = OrderedJson::object();
  view["loggedOut"] = false;
  view["accessToken"] = s.accessToken;
  view["refreshToken"] = s.refreshToken;
  view["idToken"] = optional_json(s.idToken);
  view["expiresAt"] = s.expiresAt;
  view["orgId"] = optional_json(s.orgId);
  view["userKey"] = identity_key(s);
  view["scopes"] = s.scopes;
  view["updatedBy"] = s.updatedBy;
  view["updatedAt"] = s.updatedAt;
  return view;
}

OrderedJson logged_out_view() {
  OrderedJson view = OrderedJson::object();
  view["loggedOut"] = true;
  view["accessToken"] = "";
  view["refreshToken"] = "";
  view["idToken"] = nullptr;
  view["expiresAt"] = 0;
  view["orgId"] = nullptr;
  view["userKey"] = "";
  view["scopes"] = OrderedJson::array();
  view["updatedBy"] = "logout";
  view["updatedAt"] = 0;
  return view;
}

// Each string member is written through a pointer into `guard`. Error texts gain the
// "expectedSession." prefix so the caller can see which object was wrong.
Result<SessionWriteGuard> parse_write_guard(const nlohmann::json &value) {
  if (!value.is_object())
    return Error{"expectedSession must be an object or null"};
  SessionWriteGuard guard;
  for (auto [key, slot] :
       {std::pair{"accessToken", &guard.accessToken},
        std::pair{"refreshToken", &guard.refreshToken}, std::pair{"userKey", &guard.userKey}}) {
    auto member = optional_string(value, key);
    if (!member)
      return Error{"expectedSession." + member.error()};
    *slot = std::move(member).value();
  }
  auto updated = value.find("updatedAt");
  // A null `updatedAt` is treated as absent. A float such as 5.5 fails.
  if (updated != value.end() && !updated->is_null()) {
    auto v = as_int64(*updated);
    if (!v)
      return Error{"expectedSession.updatedAt is not an integer"};
    guard.updatedAt = *v;
  }
  return guard;
}

std::int64_t unix_millis_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock set before 1970 gives a negative count, which is clamped to 0.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

} // namespace talvex
