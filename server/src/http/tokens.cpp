/*
 * Issues and checks the server's credentials: HS256-signed access and id tokens, plus opaque
 * refresh tokens whose SHA-256 hashes are stored per session and generation. start_session creates
 * a session row and issues generation 1. rotate validates a presented refresh token inside one
 * write transaction, marks it used and issues the next generation through issue. verify_access
 * checks signature and expiry without the database, then reads the session so that a revocation or
 * an inactive account refuses the token before it expires.
 */
#include "http/tokens.hpp"

#include <cstdio>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "core/settings.hpp"
#include "store/identity.hpp"

namespace talvex::http {

// expires_at is the epoch-millisecond form of the access token's exp claim, so clients can compare
// it directly with their own clock.
Json IssuedTokens::to_json() const {
  return {{"access_token", access_token},
          {"refresh_token", refresh_token},
          {"id_token", id_token},
          {"token_type", "Bearer"},
          {"expires_in", expires_in},
          {"expires_at", expires_at_ms},
          {"org_id", org_id},
          {"scopes", scopes}};
}

TokenService::TokenService(store::Database &db, const Settings &settings, std::string signing_key)
    : db_(db), settings_(settings), key_(std::move(signing_key)) {}

IssuedTokens TokenService::issue(store::Connection &c, const store::UserRecord &user,
                                 const std::string &session_id, int64_t generation) {
  // iat is truncated to whole seconds and both exp and expires_at_ms derive from it, so they agree
  // exactly: now 1700000000500 ms with a 900 s TTL gives iat 1700000000, exp 1700000900 and
  // expires_at_ms 1700000900000.
  const int64_t now = Clock::real_now_ms();
  const int64_t iat = now / 1000;
  IssuedTokens t;
  t.session_id = session_id;
  t.org_id = std::to_string(user.company_id);
  t.scopes = user.scopes;
  t.expires_in = settings_.access_ttl_s;
  t.expires_at_ms = (iat + settings_.access_ttl_s) * 1000;
  Json claims = {{"iss", "talvex-ads-server"},
                 {"sub", std::to_string(user.id)},
                 {"org_id", t.org_id},
                 {"scopes", user.scopes},
                 {"sid", session_id},
                 {"name", user.display_name},
                 {"preferred_username", user.username},
                 {"iat", iat},
                 {"exp", iat + settings_.access_ttl_s},
                 {"jti", crypto::random_hex(8)}};
  // A random jti makes two tokens issued for the same user in the same second differ.
  t.access_token = jwt::sign_hs256(claims, key_);
  Json id_claims = {{"iss", "talvex-ads-server"},
                    {"sub", std::to_string(user.id)},
                    {"org_id", t.org_id},
                    {"name", user.display_name},
                    {"email", user.email},
                    {"iat", iat},
                    {"exp", iat + settings_.access_ttl_s},
                    {"typ", "id"}};
  t.id_token = jwt::sign_hs256(id_claims, key_);
  // Only the SHA-256 hash is stored, so the plain refresh token exists only in this answer; every
  // later lookup hashes what the client presents.
  t.refresh_token = "rt_" + crypto::random_hex(32);
  // The refresh expiry is kept in milliseconds, unlike the access token's seconds-based exp.
  store::insert_refresh(c, crypto::sha256_hex(t.refresh_token), session_id, generation, now,
                        now + settings_.refresh_ttl_s * 1000);
  return t;
}

IssuedTokens TokenService::start_session(store::Connection &c, const store::UserRecord &user,
                                         std::string_view source) {
  std::string sid = crypto::random_hex(16);
  store::create_session(c, sid, user.id, user.company_id, source);
  // Every session starts its refresh family at generation 1; rotate issues latest_generation + 1.
  return issue(c, user, sid, 1);
}

IssuedTokens TokenService::rotate(std::string_view refresh_token,
                                  const std::optional<std::string> &org_id) {
  const std::string hash = crypto::sha256_hex(refresh_token);
  const int64_t now = Clock::real_now_ms();
  // Outcome decided inside the transaction; a revocation must be committed even though the
  // caller gets an error, so errors are raised after the write.
  std::optional<ApiError> refusal;
  IssuedTokens out;
  db_.write([&](store::Connection &c) {
    auto row = store::find_refresh(c, hash);
    if (!row) {
      refusal = ApiError(401, "invalid_refresh_token", "refresh token is not valid");
      return;
    }
    auto session = store::session_state(c, row->session_id);
    if (!session || session->revoked) {
      refusal = ApiError(401, "session_revoked", "the session has ended; sign in again");
      return;
    }
    // Reuse is checked before expiry, so presenting an old, expired token still revokes the
    // session. Even a benign repeat gets a 401; it just leaves the session alive.
    if (row->used_at) {
      // Benign only for the token retired just before the latest one: with latest generation 5,
      // generation 4 used 30 s ago is benign, while generation 3, or 4 used 90 s ago, revokes the
      // session.
      const bool benign =
          row->generation == row->latest_generation - 1 && now - *row->used_at <= reuse_grace_ms;
      if (!benign) {
        store::revoke_session(c, row->session_id, "refresh token reused");
        std::fprintf(stderr, "[auth] refresh token reused; session %.8s… revoked\n",
                     row->session_id.c_str());
      }
      refusal = ApiError(401, "refresh_token_reused", "refresh token was already used");
      return;
    }
    if (row->expires_at <= now) {
      refusal = ApiError(401, "refresh_token_expired", "refresh token has expired; sign in again");
      return;
    }
    if (!session->user_active || !session->company_active) {
      store::revoke_session(c, row->session_id, "account inactive");
      refusal = ApiError(401, "account_inactive", "the account is no longer active");
      return;
    }
    // An absent or empty org_id skips the organisation check.
    if (org_id && !org_id->empty() && *org_id != std::to_string(session->company_id)) {
      refusal = ApiError(401, "org_mismatch", "refresh token belongs to another organisation");
      return;
    }
    // A false result means another request marked this token used after find_refresh read it, so
    // the loser of a concurrent rotation is answered as a reuse, without revoking.
    if (!store::mark_refresh_used(c, hash, now)) {
      refusal = ApiError(401, "refresh_token_reused", "refresh token was already used");
      return;
    }
    auto user = store::user_by_id(c, session->user_id);
    out = issue(c, *user, row->session_id, row->latest_generation + 1);
  });
  if (refusal)
    throw *refusal;
  return out;
}

std::optional<std::string> TokenService::session_of_refresh(std::string_view refresh_token) {
  // Finds the session whatever the token's state, including used or expired tokens.
  return db_.read([&](store::Connection &c) -> std::optional<std::string> {
    auto row = store::find_refresh(c, crypto::sha256_hex(refresh_token));
    if (!row)
      return std::nullopt;
    return row->session_id;
  });
}

void TokenService::end_session(std::string_view session_id, std::string_view reason) {
  // A single write; the refusal handling of rotate is not involved.
  db_.write([&](store::Connection &c) { store::revoke_session(c, session_id, reason); });
}

std::optional<AuthContext> TokenService::verify_access(std::string_view token) const {
  auto claims = jwt::verify_hs256(token, key_);
  if (!claims)
    return std::nullopt;
  const Json &j = *claims;
  // exp must be an integer number of seconds; a fractional or string exp makes the token invalid.
  if (!j.contains("exp") || !j["exp"].is_number_integer())
    return std::nullopt;
  if (j["exp"].get<int64_t>() * 1000 <= Clock::real_now_ms())
    return std::nullopt;
  if (!j.contains("sub") || !j["sub"].is_string() || !j.contains("org_id") ||
      !j["org_id"].is_string() || !j.contains("sid") || !j["sid"].is_string())
    return std::nullopt;
  AuthContext a;
  // sub and org_id are decimal strings in the claims; a value std::stoll cannot parse makes the
  // token invalid instead of throwing.
  try {
    a.user_id = std::stoll(j["sub"].get<std::string>());
    a.org_id = std::stoll(j["org_id"].get<std::string>());
  } catch (...) {
    return std::nullopt;
  }
  a.session_id = j["sid"].get<std::string>();
  // Scopes are optional; non-string entries are skipped rather than rejecting the token.
  if (j.contains("scopes") && j["scopes"].is_array())
    for (const auto &s : j["scopes"])
      if (s.is_string())
        a.scopes.push_back(s.get<std::string>());
  // This read runs on every verification, which is what lets end_session, or an inactive user or
  // company, cut off an access token before its exp. The ids in the claims must also match the
  // session row.
  auto state =
      db_.read([&](store::Connection &c) { return store::session_state(c, a.session_id); });
  if (!state || state->revoked || !state->user_active || !state->company_active ||
      state->user_id != a.user_id || state->company_id != a.org_id)
    return std::nullopt;
  return a;
}

} // namespace talvex::http
