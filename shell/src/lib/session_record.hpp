#pragma once
// The session record shared with the sibling programs through "talvex-session.json": its strict
// reader, its writer (two-space pretty print, fixed key order), the identity key, the views the UI
// reads and the guard a writer states.
#include "result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

// Keeps keys in insertion order; the file and the views have a fixed key order.
using OrderedJson = nlohmann::ordered_json;

struct Session {
  std::uint32_t version = 1;
  std::string accessToken;
  std::string refreshToken;
  std::optional<std::string> idToken;
  std::int64_t expiresAt = 0;
  std::optional<std::string> orgId;
  std::optional<std::string> userKey;
  std::vector<std::string> scopes;
  std::int64_t updatedAt = 0;
  std::string updatedBy;

  bool operator==(const Session &) const = default;
};

// What a writer believes the file holds; every member missing or null means "no session".
struct SessionWriteGuard {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> userKey;
  std::optional<std::int64_t> updatedAt;

  bool all_null() const { return !accessToken && !refreshToken && !userKey && !updatedAt; }
};

// Parses the file's text. Integers must be JSON integers in range (a fraction or exponent fails),
// and `version`, `accessToken`, `refreshToken`, `scopes`, `updatedAt`, `updatedBy` are required.
// Unknown keys are ignored. The error says which key was wrong.
Result<Session> parse_session(std::string_view text);

// The file's text: two-space pretty print, keys in the record's order, optional strings only
// when present. Fails only on strings that are not valid UTF-8.
Result<std::string> serialize_session(const Session &session);

// The stored userKey when non-empty, else ":" + orgId when non-empty, else "__legacy__".
std::string identity_key(const Session &session);

// What `read_session_credential` answers for a readable file, and after an explicit sign-out.
OrderedJson session_view(const Session &session);
OrderedJson logged_out_view();

// Reads the guard from the command's `expectedSession` member: members may be missing or null,
// strings must be strings and `updatedAt` an integer.
Result<SessionWriteGuard> parse_write_guard(const nlohmann::json &value);

// Milliseconds since the Unix epoch; 0 when the clock is before 1970.
std::int64_t unix_millis_now();

} // namespace talvex
