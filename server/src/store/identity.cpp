/*
 * Reads and writes companies, users, auth sessions, refresh tokens, server secrets and one-time
 * tickets through a Connection. Every company and user SELECT shares one column list with the
 * positional readers read_company and read_user, so each list and its reader must change together.
 * Tickets are stored and found only by the SHA-256 digest of the ticket text. consume_ticket takes
 * a ticket once through a conditional UPDATE, while find_ticket only reads it. Timestamps come
 * from now_ms() unless the caller passes now.
 */
#include "store/identity.hpp"

#include "core/crypto.hpp"

namespace talvex::store {

namespace {

// COALESCE turns a NULL provider into an empty string. create_company stores an empty provider as
// NULL, so an empty value reads back empty.
constexpr const char *kCompanyColumns =
    "id, slug, name, status, sso_enabled, sso_enforced, COALESCE(sso_provider, '')";
// The order must match read_user's indices 0 to 9. A NULL email reads as an empty string, the same
// way create_user stores an empty email as NULL.
constexpr const char *kUserColumns =
    "id, company_id, username, display_name, COALESCE(email, ''), password_hash, scopes, status, "
    "sso_bound, avatar_url";

CompanyRecord read_company(const Statement &s) {
  CompanyRecord r;
  r.id = s.int64(0);
  r.slug = s.text(1);
  r.name = s.text(2);
  r.status = s.text(3);
  // The flags are stored as integers, and any non-zero value counts as true.
  r.sso_enabled = s.int64(4) != 0;
  r.sso_enforced = s.int64(5) != 0;
  r.sso_provider = s.text(6);
  return r;
}

UserRecord read_user(const Statement &s) {
  UserRecord u;
  u.id = s.int64(0);
  u.company_id = s.int64(1);
  u.username = s.text(2);
  u.display_name = s.text(3);
  u.email = s.text(4);
  u.password_hash = s.opt_text(5);
  // Parsing without exceptions turns malformed text into a discarded value that is not an array,
  // which leaves scopes empty. Non-string entries are dropped, so '["ads.read", 3]' yields only
  // "ads.read".
  Json scopes = Json::parse(s.text(6), nullptr, false);
  if (scopes.is_array())
    for (const auto &sc : scopes)
      if (sc.is_string())
        u.scopes.push_back(sc.get<std::string>());
  u.status = s.text(7);
  u.sso_bound = s.int64(8) != 0;
  u.avatar_url = s.opt_text(9);
  return u;
}

// Only the first row is read, and no row gives nullopt.
std::optional<UserRecord> one_user(Statement s) {
  if (!s.step())
    return std::nullopt;
  return read_user(s);
}

} // namespace

std::optional<CompanyRecord> find_company(Connection &c, std::string_view slug_or_name) {
  // ?1 is bound once and used three times. The ORDER BY puts a slug match ahead of a name match,
  // so when one company's name equals another's slug, the slug owner wins.
  static const std::string sql = std::string("SELECT ") + kCompanyColumns +
                                 " FROM companies WHERE slug = ?1 OR name = ?1 "
                                 "ORDER BY (slug = ?1) DESC LIMIT 1";
  auto s = c.query(sql, slug_or_name);
  if (!s.step())
    return std::nullopt;
  return read_company(s);
}

std::optional<CompanyRecord> company_by_id(Connection &c, int64_t id) {
  static const std::string sql =
      std::string("SELECT ") + kCompanyColumns + " FROM companies WHERE id = ?";
  auto s = c.query(sql, id);
  if (!s.step())
    return std::nullopt;
  return read_company(s);
}

int64_t create_company(Connection &c, const CompanyRecord &r) {
  // An empty status is stored as "active", and an empty sso_provider is stored as NULL.
  c.exec("INSERT INTO companies (slug, name, status, sso_enabled, sso_enforced, sso_provider, "
         "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
         r.slug, r.name, r.status.empty() ? "active" : r.status, r.sso_enabled, r.sso_enforced,
         r.sso_provider.empty() ? std::optional<std::string>() : r.sso_provider, now_ms());
  return c.last_insert_rowid();
}

std::optional<UserRecord> find_user(Connection &c, int64_t company_id, std::string_view username) {
  static const std::string sql =
      std::string("SELECT ") + kUserColumns + " FROM users WHERE company_id = ? AND username = ?";
  return one_user(c.query(sql, company_id, username));
}

std::optional<UserRecord> user_by_id(Connection &c, int64_t id) {
  static const std::string sql = std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?";
  return one_user(c.query(sql, id));
}

std::optional<UserRecord> user_by_email(Connection &c, int64_t company_id, std::string_view email) {
  static const std::string sql =
      std::string("SELECT ") + kUserColumns + " FROM users WHERE company_id = ? AND email = ?";
  return one_user(c.query(sql, company_id, email));
}

// Rows come in id order, and a company with no users gives an empty vector.
std::vector<UserRecord> users_of_company(Connection &c, int64_t company_id) {
  static const std::string sql =
      std::string("SELECT ") + kUserColumns + " FROM users WHERE company_id = ? ORDER BY id";
  std::vector<UserRecord> out;
  auto s = c.query(sql, company_id);
  while (s.step())
    out.push_back(read_user(s));
  return out;
}

int64_t create_user(Connection &c, const UserRecord &u) {
  int64_t now = now_ms();
  // Scopes are written as a JSON array text, which read_user parses back. created_at and
  // updated_at get the same now.
  c.exec("INSERT INTO users (company_id, username, display_name, email, password_hash, scopes, "
         "status, sso_bound, avatar_url, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         u.company_id, u.username, u.display_name,
         u.email.empty() ? std::optional<std::string>() : u.email, u.password_hash,
         Json(u.scopes).dump(), u.status.empty() ? "active" : u.status, u.sso_bound, u.avatar_url,
         now, now);
  return c.last_insert_rowid();
}

void set_avatar_url(Connection &c, int64_t user_id, const std::optional<std::string> &url) {
  c.exec("UPDATE users SET avatar_url = ?, updated_at = ? WHERE id = ?", url, now_ms(), user_id);
}

void set_sso_bound(Connection &c, int64_t user_id, bool bound) {
  c.exec("UPDATE users SET sso_bound = ?, updated_at = ? WHERE id = ?", bound, now_ms(), user_id);
}

// INSERT OR IGNORE keeps any existing value, so made_if_missing is stored only the first time.
// Later callers get the first stored value back, whatever they pass. An empty string is returned
// if the SELECT finds no row.
std::string secret(Connection &c, std::string_view name, const std::string &made_if_missing) {
  c.exec("INSERT OR IGNORE INTO server_secrets (name, value, created_at) VALUES (?, ?, ?)", name,
         made_if_missing, now_ms());
  return c.scalar_text("SELECT value FROM server_secrets WHERE name = ?", name).value_or("");
}

std::optional<std::string> remove_secret(Connection &c, std::string_view name) {
  // The value is read before the delete, so the caller receives what was removed. An absent name
  // deletes nothing and returns nullopt.
  auto value = c.scalar_text("SELECT value FROM server_secrets WHERE name = ?", name);
  if (value)
    c.exec("DELETE FROM server_secrets WHERE name = ?", name);
  return value;
}

void create_session(Connection &c, std::string_view id, int64_t user_id, int64_t company_id,
                    std::string_view source) {
  c.exec("INSERT INTO auth_sessions (id, user_id, company_id, source, created_at) "
         "VALUES (?, ?, ?, ?, ?)",
         id, user_id, company_id, source, now_ms());
}

std::optional<SessionState> session_state(Connection &c, std::string_view id) {
  // The inner joins mean that a session whose user or company row is missing gives nullopt. The
  // three boolean expressions come back as 0 or 1 integers.
  auto s = c.query("SELECT s.id, s.user_id, s.company_id, s.revoked_at IS NOT NULL, "
                   "u.status = 'active', co.status = 'active' "
                   "FROM auth_sessions s JOIN users u ON u.id = s.user_id "
                   "JOIN companies co ON co.id = s.company_id WHERE s.id = ?",
                   id);
  if (!s.step())
    return std::nullopt;
  return SessionState{s.text(0),       s.int64(1),      s.int64(2),
                      s.int64(3) != 0, s.int64(4) != 0, s.int64(5) != 0};
}

void revoke_session(Connection &c, std::string_view id, std::string_view reason) {
  // The revoked_at IS NULL guard keeps the first revocation's time and reason. A second call
  // changes nothing.
  c.exec("UPDATE auth_sessions SET revoked_at = ?, revoke_reason = ? "
         "WHERE id = ? AND revoked_at IS NULL",
         now_ms(), reason, id);
}

void insert_refresh(Connection &c, std::string_view token_hash, std::string_view session_id,
                    int64_t generation, int64_t now, int64_t expires_at) {
  c.exec("INSERT INTO refresh_tokens (token_hash, session_id, generation, issued_at, expires_at) "
         "VALUES (?, ?, ?, ?, ?)",
         token_hash, session_id, generation, now, expires_at);
}

std::optional<RefreshRow> find_refresh(Connection &c, std::string_view token_hash) {
  // The subquery adds the newest generation of the same session, so the caller can compare it with
  // this token's generation. For example, generation 2 against a latest of 3 means a newer token
  // exists.
  auto s =
      c.query("SELECT r.session_id, r.generation, r.issued_at, r.expires_at, r.used_at, "
              "(SELECT MAX(generation) FROM refresh_tokens x WHERE x.session_id = r.session_id) "
              "FROM refresh_tokens r WHERE r.token_hash = ?",
              token_hash);
  if (!s.step())
    return std::nullopt;
  return RefreshRow{s.text(0), s.int64(1), s.int64(2), s.int64(3), s.opt_int64(4), s.int64(5)};
}

bool mark_refresh_used(Connection &c, std::string_view token_hash, int64_t now) {
  // The result is true only when this call set used_at. A second call on the same token matches no
  // row and returns false.
  return c.exec("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL",
                now, token_hash) == 1;
}

void insert_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                   std::optional<int64_t> user_id, std::optional<int64_t> company_id,
                   const Json &data, int64_t now, int64_t expires_at) {
  // Only the digest of the ticket is stored, and data is stored as JSON text.
  c.exec("INSERT INTO one_time_tickets (ticket_hash, kind, user_id, company_id, data, created_at, "
         "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
         crypto::sha256_hex(ticket), kind, user_id, company_id, data.dump(), now, expires_at);
}

namespace {
Ticket ticket_of(Statement &s) {
  // Ticket data that fails to parse becomes an empty object, so callers always get an object.
  Ticket t{s.text(0), s.opt_int64(1), s.opt_int64(2), Json::parse(s.text(3), nullptr, false)};
  if (t.data.is_discarded())
    t.data = Json::object();
  return t;
}
} // namespace

std::optional<Ticket> consume_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                                     int64_t now) {
  // The match requires the same kind and expires_at strictly after now. A ticket with expires_at
  // equal to now has already expired, and asking for the wrong kind leaves the ticket unused.
  std::string hash = crypto::sha256_hex(ticket);
  // The conditional UPDATE is the single point that decides who gets the ticket.
  if (c.exec("UPDATE one_time_tickets SET used_at = ? WHERE ticket_hash = ? AND kind = ? "
             "AND used_at IS NULL AND expires_at > ?",
             now, hash, kind, now) != 1)
    return std::nullopt;
  // The row is read again by digest after the UPDATE has claimed it.
  auto s = c.query(
      "SELECT kind, user_id, company_id, data FROM one_time_tickets WHERE ticket_hash = ?", hash);
  if (!s.step())
    return std::nullopt;
  return ticket_of(s);
}

std::optional<Ticket> find_ticket(Connection &c, std::string_view ticket, std::string_view kind,
                                  int64_t now) {
  // The conditions match those of consume_ticket, but nothing is written, so the ticket stays
  // usable.
  auto s = c.query("SELECT kind, user_id, company_id, data FROM one_time_tickets "
                   "WHERE ticket_hash = ? AND kind = ? AND used_at IS NULL AND expires_at > ?",
                   crypto::sha256_hex(ticket), kind, now);
  if (!s.step())
    return std::nullopt;
  return ticket_of(s);
}

void prune_expired(Connection &c, int64_t now) {
  // Rows go only after they have been expired for more than a day. With now at day 10, entries
  // expiring before day 9 are deleted, and an entry expiring at day 9.5 is kept.
  const int64_t day = 24LL * 3600 * 1000;
  c.exec("DELETE FROM one_time_tickets WHERE expires_at < ?", now - day);
  c.exec("DELETE FROM refresh_tokens WHERE expires_at < ?", now - day);
}

} // namespace talvex::store

namespace talvex::store {
std::string mint_launcher_ticket(Connection &c, const UserRecord &user, int64_t ttl_ms) {
  // The raw ticket is returned to the caller, and insert_ticket stores only its digest.
  std::string ticket = crypto::random_hex(20);
  int64_t now = now_ms();
  // The ticket has kind "launcher" and empty data, and it expires at now plus ttl_ms, which
  // defaults to 120000 ms.
  insert_ticket(c, ticket, "launcher", user.id, user.company_id, Json::object(), now, now + ttl_ms);
  return ticket;
}
} // namespace talvex::store
