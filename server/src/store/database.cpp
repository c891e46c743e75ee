/*
 * Implements the SQLite layer: Database::open builds a fixed pool of configured connections, and
 * connect hands one out as a Lease that is recorded per thread, so nested connect calls on that
 * thread reuse the same connection. When the owning lease ends, the connection is rolled back if
 * needed, returned to the free list and one waiter is woken. Each Connection caches prepared
 * statements by their SQL text, and a Statement hands its handle back to that cache when
 * destroyed. Transaction picks BEGIN IMMEDIATE or a savepoint depending on whether one is already
 * open. migrate applies the registered migration families in order and records each step in
 * schema_migrations.
 */
#include "store/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

namespace talvex::store {

namespace {

// One family's collected steps; registering the same family again appends steps and keeps the
// smallest order.
struct Registered {
  std::string family;
  int order;
  std::vector<Migration> steps;
};

// A function-local static is built on first use, so registrars running from static objects in
// other translation units find it ready.
std::vector<Registered> &registry() {
  static std::vector<Registered> r;
  return r;
}
std::mutex &registry_mutex() {
  static std::mutex m;
  return m;
}

// Which connection this thread already holds, per database, so nested leases share it.
struct Held {
  const Database *db;
  Connection *conn;
};
// Entries are added only by owning leases in connect and removed in give_back, so a nested lease
// never outlives the bookkeeping of the lease that owns the connection.
thread_local std::vector<Held> t_held;

} // namespace

// Extended result codes are switched on for every connection, so the low byte gives the primary
// code; for example 2067 (UNIQUE) & 0xff is 19, SQLITE_CONSTRAINT, which also matches NOT NULL,
// CHECK and FOREIGN KEY failures.
bool DbError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

// ---- Statement -----------------------------------------------------------------------------

Statement::Statement(Connection *owner, sqlite3_stmt *stmt, bool cached)
    : owner_(owner), stmt_(stmt), cached_(cached) {}

Statement::Statement(Statement &&other) noexcept
    : owner_(other.owner_), stmt_(other.stmt_), cached_(other.cached_) {
  // A moved-from statement holds no handle, so its destructor releases nothing and the handle is
  // released exactly once.
  other.stmt_ = nullptr;
}

// Cached handles are reset and marked free again; uncached ones are finalized.
Statement::~Statement() {
  if (stmt_)
    owner_->release(stmt_, cached_);
}

void Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK)
    owner_->fail(rc, "bind");
}

Statement &Statement::bind(int index, std::nullptr_t) {
  check_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}
Statement &Statement::bind_int64(int index, int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement &Statement::bind(int index, double value) {
  check_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
Statement &Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view's storage may end right after
  // bind.
  check_bind(
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement &Statement::bind(int index, BlobView value) {
  // SQLite binds a null pointer as SQL NULL, so an empty BlobView is given a non-null pointer and
  // binds an empty blob instead.
  check_bind(sqlite3_bind_blob64(stmt_, index, value.data ? value.data : "", value.size,
                                 SQLITE_TRANSIENT));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // fail is [[noreturn]] and throws DbError carrying the statement's SQL text, so no value is
  // needed here.
  owner_->fail(rc, sqlite3_sql(stmt_));
}

int Statement::run() {
  while (step()) {
  }
  // sqlite3_changes reports the last INSERT, UPDATE or DELETE on the connection, so after a SELECT
  // it repeats an earlier count.
  return sqlite3_changes(owner_->raw());
}

int Statement::columns() const { return sqlite3_column_count(stmt_); }
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
  auto p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
  if (!p)
    return {};
  // The byte count is read after the text so embedded NUL bytes survive; a NULL column yields an
  // empty string.
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}
std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col))
    return std::nullopt;
  return text(col);
}
std::optional<int64_t> Statement::opt_int64(int col) const {
  if (is_null(col))
    return std::nullopt;
  return int64(col);
}
std::optional<double> Statement::opt_real(int col) const {
  if (is_null(col))
    return std::nullopt;
  return real(col);
}
std::vector<unsigned char> Statement::blob(int col) const {
  auto p = static_cast<const unsigned char *>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  // NULL and zero-length blobs both come back as an empty vector.
  if (!p || n <= 0)
    return {};
  return std::vector<unsigned char>(p, p + n);
}

// ---- Connection ----------------------------------------------------------------------------

Connection::Connection(sqlite3 *handle) : db_(handle) {}

// Cached statements are finalized before the close; close_v2 delays the real close while any
// statement remains unfinalized.
Connection::~Connection() {
  for (auto &[sql, e] : cache_)
    sqlite3_finalize(e.stmt);
  sqlite3_close_v2(db_);
}

void Connection::fail(int rc, std::string_view what) const {
  std::string msg = std::string(sqlite3_errmsg(db_));
  if (!what.empty())
    msg += " [" + std::string(what.substr(0, 200)) + "]";
  // The extended code is preferred; if SQLite reports 0, the caller's rc is used, and the SQL text
  // is cut to 200 characters.
  throw DbError(sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc, msg);
}

Statement Connection::prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  // A cached statement already in use, such as the same SQL issued while an earlier result is
  // still being stepped, falls through and is prepared again.
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(this, it->second.stmt, true);
  }
  sqlite3_stmt *stmt = nullptr;
  // Only the first preparation of a text is cached and marked PERSISTENT; extra copies are
  // finalized on release.
  const bool cache_it = it == cache_.end();
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              cache_it ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  if (rc != SQLITE_OK)
    fail(rc, sql);
  // SQLite returns no statement for text that is empty or holds only comments or whitespace.
  if (!stmt)
    throw DbError(SQLITE_MISUSE, "empty statement");
  if (cache_it) {
    cache_.emplace(std::string(sql), CacheEntry{stmt, true});
    return Statement(this, stmt, true);
  }
  return Statement(this, stmt, false);
}

void Connection::release(sqlite3_stmt *stmt, bool cached) {
  if (!cached) {
    sqlite3_finalize(stmt);
    return;
  }
  // Reset and cleared bindings let the next user start with every parameter NULL.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // The cache is keyed by SQL text, so finding the handle takes a linear scan of the entries.
  for (auto &[sql, e] : cache_) {
    if (e.stmt == stmt) {
      e.in_use = false;
      return;
    }
  }
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
// SQLite leaves autocommit mode exactly while a transaction is open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Connection::exec_script(const std::string &sql) {
  char *err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError(rc, msg);
  }
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Connection &c) : c_(c) {
  if (c_.in_transaction()) {
    static std::atomic<uint64_t> counter{0};
    // The counter is process-wide, so each savepoint name is unique even when several transactions
    // are nested.
    savepoint_ = "sp" + std::to_string(++counter);
    c_.exec_script("SAVEPOINT " + savepoint_);
  } else {
    // IMMEDIATE takes the write lock at BEGIN, so a writer waits out the busy timeout rather than
    // failing later on a lock upgrade.
    c_.exec_script("BEGIN IMMEDIATE");
  }
}

Transaction::~Transaction() {
  if (done_)
    return;
  try {
    if (savepoint_.empty()) {
      // SQLite can roll back by itself after some errors, so ROLLBACK is issued only if a
      // transaction is still open.
      if (c_.in_transaction())
        c_.exec_script("ROLLBACK");
    } else {
      // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
      c_.exec_script("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
    }
  } catch (const DbError &e) {
    // Errors are only logged, since this destructor may run while an exception is unwinding.
    std::fprintf(stderr, "[db] rollback failed: %s\n", e.what());
  }
}

void Transaction::commit() {
  if (savepoint_.empty())
    c_.exec_script("COMMIT");
  else
    c_.exec_script("RELEASE " + savepoint_);
  // If the COMMIT throws, done_ stays false and the destructor rolls back.
  done_ = true;
}

// ---- Lease / Database ----------------------------------------------------------------------

Lease::Lease(Lease &&other) noexcept : db_(other.db_), conn_(other.conn_), owner_(other.owner_) {
  // Only one of the two leases may give the connection back.
  other.owner_ = false;
  other.db_ = nullptr;
}

Lease::~Lease() {
  if (owner_ && db_)
    db_->give_back(conn_);
}

namespace {
// The database holds sessions and password hashes, and its WAL and shared-memory files hold the
// same pages. SQLite creates those two with the main file's permissions, so the main file is
// created private before SQLite first opens it; files left readable by older versions are
// narrowed too.
void make_private(const std::string &path) {
  // Opening with 0600 creates the file if it is missing; the umask can only narrow these bits.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return; // SQLite reports the failure with its own message
  struct stat st {};
  // An existing file keeps its owner bits and loses group and other bits, e.g. 0644 becomes 0600.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0700);
  ::close(fd);
  for (const char *suffix : {"-wal", "-shm", "-journal"}) {
    std::string side = path + suffix;
    if (::stat(side.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
      ::chmod(side.c_str(), st.st_mode & 0700);
  }
}
} // namespace

// Going through connect means a thread that already holds a lease checkpoints on that same
// connection.
void Database::checkpoint() {
  if (!in_memory())
    connect()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
}

// An empty path is treated the same as ":memory:".
bool Database::in_memory() const { return options_.path == ":memory:" || options_.path.empty(); }

std::unique_ptr<Database> Database::open(const Options &options) {
  std::unique_ptr<Database> db(new Database(options));
  const bool memory = db->in_memory();
  // Each ":memory:" connection opens its own separate database, so the pool is kept to one.
  int pool = memory ? 1 : std::max(1, options.pool_size);
  if (!memory) {
    auto parent = std::filesystem::path(options.path).parent_path();
    std::error_code ec;
    if (!parent.empty())
      std::filesystem::create_directories(parent, ec);
    make_private(options.path);
  }
  for (int i = 0; i < pool; ++i) {
    sqlite3 *h = nullptr;
    // SQLite's per-connection mutex is off; a lease gives one holder exclusive use of a
    // connection.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(memory ? ":memory:" : options.path.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
      sqlite3_close_v2(h);
      throw DbError(rc, "cannot open database " + options.path + ": " + msg);
    }
    auto conn = std::make_unique<Connection>(h);
    sqlite3_busy_timeout(h, options.busy_timeout_ms);
    // Extended codes are what is_constraint masks and what fail reports.
    sqlite3_extended_result_codes(h, 1);
    // WAL lets readers run beside the one writer; NORMAL sync is durable enough under WAL.
    if (!memory)
      conn->exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Foreign key enforcement is a per-connection setting, so every pooled connection sets it.
    conn->exec_script("PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY;");
    db->free_.push_back(conn.get());
    db->all_.push_back(std::move(conn));
  }
  return db;
}

Database::~Database() = default;

Lease Database::connect() {
  // The same-thread check comes first, so a nested lease neither waits on the pool nor deadlocks
  // on its own held connection.
  for (auto &h : t_held)
    if (h.db == this)
      return Lease(this, h.conn, false);
  std::unique_lock lock(mutex_);
  // With every connection leased, this blocks until give_back notifies; there is no timeout.
  available_.wait(lock, [&] { return !free_.empty(); });
  Connection *c = free_.back();
  free_.pop_back();
  lock.unlock();
  // t_held is thread-local, so it is updated without the mutex.
  t_held.push_back({this, c});
  return Lease(this, c, true);
}

void Database::give_back(Connection *c) {
  if (c->in_transaction()) {
    // A lease must never hand on an open transaction to the next user.
    try {
      // Any rollback error is swallowed so the connection still returns to the pool.
      c->exec_script("ROLLBACK");
    } catch (...) {
    }
  }
  t_held.erase(std::remove_if(t_held.begin(), t_held.end(),
                              [&](const Held &h) { return h.db == this && h.conn == c; }),
               t_held.end());
  {
    std::lock_guard lock(mutex_);
    free_.push_back(c);
  }
  available_.notify_one();
}

void register_migrations(std::string family, std::vector<Migration> steps, int order) {
  std::lock_guard lock(registry_mutex());
  for (auto &r : registry()) {
    if (r.family == family) {
      for (auto &s : steps)
        r.steps.push_back(std::move(s));
      // Taking the minimum means registering order 100 and then order 0 for the same family gives
      // 0.
      r.order = std::min(r.order, order);
      return;
    }
  }
  registry().push_back({std::move(family), order, std::move(steps)});
}

void Database::migrate() {
  std::vector<Registered> families;
  {
    std::lock_guard lock(registry_mutex());
    // The registry is copied under the lock, so sorting and applying steps run without holding it.
    families = registry();
  }
  std::sort(families.begin(), families.end(), [](const Registered &a, const Registered &b) {
    return a.order != b.order ? a.order < b.order : a.family < b.family;
  });
  for (auto &f : families) {
    std::sort(f.steps.begin(), f.steps.end(),
              [](const Migration &a, const Migration &b) { return a.version < b.version; });
    // After sorting, a duplicated version sits next to its twin, so comparing neighbours finds
    // every duplicate.
    for (size_t i = 1; i < f.steps.size(); ++i)
      if (f.steps[i].version == f.steps[i - 1].version)
        throw DbError(SQLITE_MISUSE, "migration " + f.family + "/" +
                                         std::to_string(f.steps[i].version) + " registered twice");
  }

  Lease c = connect();
  c->exec_script("CREATE TABLE IF NOT EXISTS schema_migrations ("
                 " family TEXT NOT NULL, version INTEGER NOT NULL, name TEXT NOT NULL,"
                 " applied_at INTEGER NOT NULL, PRIMARY KEY (family, version))");
  for (const auto &f : families) {
    Transaction guard(*c);
    int64_t current =
        c->scalar_int("SELECT MAX(version) FROM schema_migrations WHERE family = ?", f.family)
            .value_or(0);
    guard.commit();
    int64_t known = f.steps.empty() ? 0 : f.steps.back().version;
    // A database whose recorded version is above this build's highest step is refused before any
    // step runs.
    if (current > known)
      throw DbError(SQLITE_MISUSE, "database schema " + f.family + " is at version " +
                                       std::to_string(current) + " but this server knows only " +
                                       std::to_string(known) + "; use a newer server");
    for (const auto &step : f.steps) {
      if (step.version <= current)
        continue;
      Transaction tx(*c);
      // Another process may have migrated meanwhile; the write lock makes this check exact.
      if (c->scalar_int("SELECT 1 FROM schema_migrations WHERE family = ? AND version = ?",
                        f.family, step.version)) {
        tx.commit();
        continue;
      }
      // A step with apply set runs it and ignores sql.
      if (step.apply)
        step.apply(*c);
      else
        c->exec_script(step.sql);
      c->exec("INSERT INTO schema_migrations (family, version, name, applied_at) "
              "VALUES (?, ?, ?, ?)",
              f.family, step.version, step.name, now_ms());
      tx.commit();
    }
  }
}

int64_t now_ms() {
  using namespace std::chrono;
  // Wall-clock time, so the value can jump when the system clock is changed.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso8601(int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so negative times are normalised; e.g. ms = -1 gives secs -1
  // and millis 999, printed as 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    secs -= 1;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

} // namespace talvex::store
