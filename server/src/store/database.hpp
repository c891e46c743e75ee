#pragma once
// SQLite access for every family: a small pool of connections (WAL, foreign keys, busy timeout),
// prepared statements with bound parameters only, transactions, and the migration registry.
//
//   auto c = db.connect();                       // a lease; re-entrant on the same thread
//   auto s = c->query("SELECT id, name FROM companies WHERE slug = ?", slug);
//   while (s.step()) { s.int64(0); s.text(1); }
//   db.write([&](store::Connection& c) { c.exec("UPDATE ... WHERE id = ?", id); });
//
// SQL text is always a constant of the caller; every outside value travels as a bound parameter.
// Failures throw DbError; the HTTP layer answers them with a 500 and logs the SQLite message.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace talvex::store {

class DbError : public std::runtime_error {
public:
  DbError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // True for UNIQUE / PRIMARY KEY violations, which callers often turn into a 409.
  bool is_constraint() const;

private:
  int code_;
};

// A BLOB parameter or column.
struct BlobView {
  const void *data = nullptr;
  size_t size = 0;
};

class Connection;

class Statement {
public:
  Statement(Statement &&other) noexcept;
  Statement &operator=(Statement &&) = delete;
  Statement(const Statement &) = delete;
  ~Statement();

  // Parameters are 1-based, as in SQLite.
  Statement &bind(int index, std::nullptr_t);
  Statement &bind_int64(int index, int64_t value);
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Statement &bind(int index, T value) {
    return bind_int64(index, static_cast<int64_t>(value));
  }
  Statement &bind(int index, bool value) { return bind_int64(index, value ? 1 : 0); }
  Statement &bind(int index, double value);
  Statement &bind(int index, std::string_view value);
  Statement &bind(int index, const std::string &value) {
    return bind(index, std::string_view(value));
  }
  Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
  Statement &bind(int index, BlobView value);
  template <class T> Statement &bind(int index, const std::optional<T> &value) {
    if (value)
      return bind(index, *value);
    return bind(index, nullptr);
  }
  // Binds the arguments to parameters 1..n.
  template <class... A> Statement &bind_all(const A &...args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Advances; true when a row is available.
  bool step();
  // Steps to completion (writes); returns the number of rows changed.
  int run();

  int columns() const;
  bool is_null(int col) const;
  int64_t int64(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  std::optional<double> opt_real(int col) const;
  std::vector<unsigned char> blob(int col) const;

private:
  friend class Connection;
  Statement(Connection *owner, sqlite3_stmt *stmt, bool cached);
  void check_bind(int rc) const;
  Connection *owner_;
  sqlite3_stmt *stmt_;
  bool cached_;
};

class Connection {
public:
  explicit Connection(sqlite3 *handle);
  Connection(const Connection &) = delete;
  ~Connection();

  // Prepared once per connection and cached; a statement still in use is prepared afresh.
  Statement prepare(std::string_view sql);
  template <class... A> Statement query(std::string_view sql, const A &...args) {
    Statement s = prepare(sql);
    s.bind_all(args...);
    return s;
  }
  // Runs a statement to completion; returns the number of rows changed.
  template <class... A> int exec(std::string_view sql, const A &...args) {
    return query(sql, args...).run();
  }
  // First column of the first row, or nothing when there is no row or it is NULL.
  template <class... A> std::optional<int64_t> scalar_int(std::string_view sql, const A &...args) {
    Statement s = query(sql, args...);
    if (!s.step())
      return std::nullopt;
    return s.opt_int64(0);
  }
  template <class... A>
  std::optional<std::string> scalar_text(std::string_view sql, const A &...args) {
    Statement s = query(sql, args...);
    if (!s.step())
      return std::nullopt;
    return s.opt_text(0);
  }

  int64_t last_insert_rowid() const;
  bool in_transaction() const;
  // Several statements without parameters: migrations and pragmas only.
  void exec_script(const std::string &sql);
  sqlite3 *raw() const { return db_; }
  [[noreturn]] void fail(int rc, std::string_view what) const;

private:
  friend class Statement;
  struct CacheEntry {
    sqlite3_stmt *stmt = nullptr;
    bool in_use = false;
  };
  void release(sqlite3_stmt *stmt, bool cached);
  sqlite3 *db_;
  std::unordered_map<std::string, CacheEntry> cache_;
};

// BEGIN IMMEDIATE (writers queue on the busy timeout instead of failing on a lock upgrade), or a
// SAVEPOINT when the connection is already inside a transaction. Rolls back unless committed.
class Transaction {
public:
  explicit Transaction(Connection &c);
  Transaction(const Transaction &) = delete;
  ~Transaction();
  void commit();

private:
  Connection &c_;
  std::string savepoint_;
  bool done_ = false;
};

// ---- migrations ----------------------------------------------------------------------------

// One numbered step of a family's schema. Either `sql` (a script without parameters) or `apply`.
struct Migration {
  int version;
  std::string name;
  std::string sql;
  std::function<void(Connection &)> apply = nullptr;
};

// Families register their migrations once, usually from a static object:
//   static const store::MigrationRegistrar reg("ads", {{1, "campaigns", R"sql(CREATE TABLE
//   ...)sql"}});
// Order of application: families by `order` (identity uses 0, everything else defaults to 100),
// then by name; within a family by version. Each step runs in its own transaction.
void register_migrations(std::string family, std::vector<Migration> steps, int order = 100);
struct MigrationRegistrar {
  MigrationRegistrar(std::string family, std::vector<Migration> steps, int order = 100) {
    register_migrations(std::move(family), std::move(steps), order);
  }
};

// ---- database ------------------------------------------------------------------------------

class Database;

// Exclusive use of one pooled connection; nested leases on the same thread share it.
class Lease {
public:
  Lease(Lease &&other) noexcept;
  Lease(const Lease &) = delete;
  ~Lease();
  Connection &operator*() const { return *conn_; }
  Connection *operator->() const { return conn_; }

private:
  friend class Database;
  Lease(Database *db, Connection *conn, bool owner) : db_(db), conn_(conn), owner_(owner) {}
  Database *db_;
  Connection *conn_;
  bool owner_;
};

class Database {
public:
  struct Options {
    std::string path;  // a file, or ":memory:"
    int pool_size = 4; // forced to 1 for ":memory:" (one private in-memory database)
    int busy_timeout_ms = 10000;
  };
  static std::unique_ptr<Database> open(const Options &options);
  ~Database();

  Lease connect();

  template <class F> auto read(F &&f) {
    Lease c = connect();
    return f(*c);
  }
  // Runs f inside a transaction; commits when f returns, rolls back when it throws.
  template <class F> auto write(F &&f) {
    Lease c = connect();
    Transaction tx(*c);
    if constexpr (std::is_void_v<decltype(f(*c))>) {
      f(*c);
      tx.commit();
    } else {
      auto result = f(*c);
      tx.commit();
      return result;
    }
  }

  // Applies every registered migration not yet applied. Throws when the database carries a
  // version this build does not know (written by a newer server).
  void migrate();
  // Moves what the write-ahead log holds into the database file and empties the log (file
  // databases only).
  void checkpoint();
  const std::string &path() const { return options_.path; }
  bool in_memory() const;

private:
  friend class Lease;
  explicit Database(Options options) : options_(std::move(options)) {}
  void give_back(Connection *c);
  Options options_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection *> free_;
  std::mutex mutex_;
  std::condition_variable available_;
};

// Milliseconds since the Unix epoch, and the ISO-8601 UTC text of such a time.
int64_t now_ms();
std::string iso8601(int64_t ms);

} // namespace talvex::store
