#pragma once
// Access tokens (HS256 JWT with sub, org_id, scopes, sid) and sessions with rotating refresh
// tokens. A session is one sign-in; its refresh tokens form a family: each refresh hands out a
// new token and retires the old one. Presenting a retired token again revokes the whole family,
// except for the token retired just before, within a short grace period: a sibling program
// sharing the session may have rotated it a moment earlier, and that is no theft.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.hpp"

namespace talvex {
struct Settings;
}
namespace talvex::store {
class Database;
class Connection;
struct UserRecord;
} // namespace talvex::store

namespace talvex::http {

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::string id_token;
  int64_t expires_in = 0;    // seconds
  int64_t expires_at_ms = 0; // epoch milliseconds
  std::string org_id;
  std::vector<std::string> scopes;
  std::string session_id;

  // The snake_case answer of the auth endpoints.
  Json to_json() const;
};

class TokenService {
public:
  TokenService(store::Database &db, const Settings &settings, std::string signing_key);

  // A new session for the user (sign-in, SSO, handoff); `source` names how it began.
  IssuedTokens start_session(store::Connection &c, const store::UserRecord &user,
                             std::string_view source);
  // Rotates a refresh token. Throws ApiError 401 when the token is unknown, expired, retired,
  // revoked, or belongs to another organisation than `org_id` (when given).
  IssuedTokens rotate(std::string_view refresh_token, const std::optional<std::string> &org_id);
  // Revokes the session (sign-out); unknown ids are ignored.
  void end_session(std::string_view session_id, std::string_view reason);
  // The session a refresh token belongs to, if any.
  std::optional<std::string> session_of_refresh(std::string_view refresh_token);

  // Verifies signature, expiry and that the session is alive; nothing when not valid.
  std::optional<AuthContext> verify_access(std::string_view token) const;

  static constexpr int64_t reuse_grace_ms = 60 * 1000;

private:
  IssuedTokens issue(store::Connection &c, const store::UserRecord &user,
                     const std::string &session_id, int64_t generation);
  store::Database &db_;
  const Settings &settings_;
  std::string key_;
};

} // namespace talvex::http
