#pragma once
// SQL of companies, users, sessions with their refresh tokens, and one-time tickets.
// Secrets (refresh tokens, tickets) are stored by SHA-256 digest only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct CompanyRecord {
  int64_t id = 0;
  std::string slug;
  std::string name;
  std::string status; // active | disabled
  bool sso_enabled = false;
  bool sso_enforced = false;
  std::string sso_provider;
};

struct UserRecord {
  int64_t id = 0;
  int64_t company_id = 0;
  std::string username;
  std::string display_name;
  std::string email;
  std::optional<std::string> password_hash;
  std::vector<std::string> scopes;
  std::string status; // active | left | disabled | unprovisioned
  bool sso_bound = false;
  std::optional<std::string> avatar_url;
};

// Company by slug (case-insensitive) or by its exact display name.
std::optional<CompanyRecord> find_company(Connection &c, std::string_view slug_or_name);
std::optional<CompanyRecord> company_by_id(Connection &c, int64_t id);
int64_t create_company(Connection &c, const CompanyRecord &company);

std::optional<UserRecord> find_user(Connection &c, int64_t company_id, std::string_view username);
std::optional<UserRecord> user_by_id(Connection &c, int64_t id);
std::optional<UserRecord> user_by_email(Connection &c, int64_t company_id, std::string_view email);
std::vector<UserRecord> users_of_company(Connection &c, int64_t company_id);
int64_t create_user(Connection &c, const UserRecord &user);
void set_avatar_url(Connection &c, int64_t user_id, const std::optional<std::string> &url);
void set_sso_bound(Connection &c, int64_t user_id, bool bound);

// A value kept in the database; created with `make` the first time.
std::string secret(Connection &c, std::string_view name, const std::string &made_if_missing);
// Takes a value out of the database (it moves elsewhere); nothing when absent.
std::optional<std::string> remove_secret(Connection &c, std::string_view name);

// ---- sessions ------------------------------------------------------------------------------

struct SessionState {
  std::string id;
  int64_t user_id = 0;
  int64_t company_id = 0;
  bool revoked = false;
  bool user_active = false;
  bool company_active = false;
};
void create_session(Connection &c, std::string_view id, int64_t user_id, int64_t company_id,
                    std::string_view source);
std::optional<SessionState> session_state(Connection &c, std::string_view id);
void revoke_session(Connection &c, std::string_view id, std::string_view reason);

struct RefreshRow {
  std::string session_id;
  int64_t generation = 0;
  int64_t issued_at = 0;
  int64_t expires_at = 0;
  std::optional<int64_t> used_at;
  int64_t latest_generation = 0; // newest generation of the session
};
void insert_refresh(Connection &c, std::string_view token_hash, std::string_view session_id,
                    int64_t generation, int64_t now, int64_t expires_at);
std::optional<RefreshRow> find_refresh(Connection &c, std::string_view token_hash);
// Marks the token used; false when it was used meanwhile (a concurrent rotation won).
bool mark_refresh_used(Connection &c, std::string_view token_hash, int64_t now);

// ---- one-time tickets ----------------------------------------------------------------------

struct Ticket {
  std::string kind;
  std::optional<int64_t> user_id;
  std::optional<int64_t> company_id;
  Json data;
};
// Stores the ticket's digest; the caller hands out the ticket itself.
void insert_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                   std::optional<int64_t> user_id, std::optional<int64_t> company_id,
                   const Json &data, int64_t now, int64_t expires_at);
// Takes a ticket of the given kind exactly once: nothing when unknown, used or expired.
std::optional<Ticket> consume_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                                     int64_t now);
// The ticket's details while it is still unused and unexpired, without taking it.
std::optional<Ticket> find_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                                  int64_t now);
// Drops tickets and rotated refresh tokens long past their expiry.
void prune_expired(Connection &c, int64_t now);

} // namespace talvex::store

namespace talvex::store {
// A one-time launcher handoff ticket (40 hexadecimal characters) for the user, valid `ttl_ms`.
constexpr int64_t kLauncherTicketTtlMs = 120 * 1000;
std::string mint_launcher_ticket(Connection &c, const UserRecord &user,
                                 int64_t ttl_ms = kLauncherTicketTtlMs);
} // namespace talvex::store
