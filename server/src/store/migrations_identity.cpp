// Schema of identity, sessions, notifications, avatars, write safety and releases.
#include "store/database.hpp"

namespace talvex::store {
namespace {

// Registers four numbered identity migrations. Usernames are unique per company and compared
// without case, so "Alice" and "alice" collide. Emails are unique per company only when present,
// through a partial index. Refresh tokens, one-time tickets and idempotency keys are keyed by a
// hash or a composite key. Deleting a user or company cascades to its sessions, tokens, tickets,
// notifications and avatars.
const MigrationRegistrar
    identity_migrations("identity",
                        {
                            {1, "companies and users", R"sql(
CREATE TABLE companies (
  id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  sso_enabled INTEGER NOT NULL DEFAULT 0,
  sso_enforced INTEGER NOT NULL DEFAULT 0,
  sso_provider TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  username TEXT NOT NULL COLLATE NOCASE,
  display_name TEXT NOT NULL,
  email TEXT COLLATE NOCASE,
  password_hash TEXT,
  scopes TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'left', 'disabled', 'unprovisioned')),
  sso_bound INTEGER NOT NULL DEFAULT 0,
  avatar_url TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (company_id, username)
);
CREATE UNIQUE INDEX users_email ON users(company_id, email) WHERE email IS NOT NULL;
)sql"},
                            {2, "sessions, refresh tokens, one-time tickets, secrets", R"sql(
CREATE TABLE server_secrets (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  source TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER,
  revoke_reason TEXT
);
CREATE INDEX auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id, generation);
CREATE TABLE one_time_tickets (
  ticket_hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
  company_id INTEGER REFERENCES companies(id) ON DELETE CASCADE,
  data TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX one_time_tickets_expiry ON one_time_tickets(expires_at);
)sql"},
                            {3, "notifications and avatars", R"sql(
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  category TEXT,
  type TEXT NOT NULL,
  severity TEXT,
  data TEXT,
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_user ON notifications(user_id, id);
CREATE INDEX notifications_unread ON notifications(user_id) WHERE is_read = 0;
CREATE TABLE avatars (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX avatars_user ON avatars(user_id);
)sql"},
                            {4, "write safety and release train", R"sql(
CREATE TABLE idempotency_keys (
  company_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  request_key TEXT NOT NULL,
  payload_hash TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('pending', 'done', 'interrupted')),
  status INTEGER,
  response TEXT,
  user_id INTEGER,
  created_at INTEGER NOT NULL,
  completed_at INTEGER,
  PRIMARY KEY (company_id, kind, request_key)
);
CREATE TABLE release_trains (
  channel TEXT PRIMARY KEY,
  train TEXT NOT NULL,
  published_at INTEGER NOT NULL
);
CREATE TABLE release_components (
  channel TEXT NOT NULL REFERENCES release_trains(channel) ON DELETE CASCADE,
  component TEXT NOT NULL,
  component_type TEXT NOT NULL,
  version TEXT NOT NULL,
  min_version TEXT,
  enforcement TEXT NOT NULL DEFAULT 'optional',
  notes TEXT,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (channel, component, component_type)
);
)sql"},
                        },
                        0);

} // namespace
} // namespace talvex::store
