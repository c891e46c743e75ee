#pragma once
// The token-signing key lives in its own file beside the database (DB.key, 0600), not in the
// database: the database is copied, attached to bug reports and read by tools; the key is not.
#include <string>

namespace talvex::store {

class Database;

// The key of the database at `db_path`: read from DB.key, or created there once. A key kept in
// the database by earlier versions moves into the file, so signed-in sessions stay valid. An
// in-memory database gets a fresh key each start. Throws std::runtime_error when the file cannot
// be read or written.
std::string signing_key(Database &db, const std::string &db_path);
std::string key_file_path(const std::string &db_path);

} // namespace talvex::store
