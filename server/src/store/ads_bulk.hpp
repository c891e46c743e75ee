#pragma once
// A prepared statement kept for a long run of rows (seeding, facts): bound, stepped and reset
// without the per-call statement-cache lookup. Parameters are bound, never spliced into SQL.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/database.hpp"

namespace talvex::store {

class BulkStatement {
public:
  BulkStatement(Connection &c, std::string_view sql) : c_(c) {
    const int rc = sqlite3_prepare_v3(c.raw(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK)
      c.fail(rc, sql);
  }
  BulkStatement(const BulkStatement &) = delete;
  ~BulkStatement() { sqlite3_finalize(stmt_); }

  BulkStatement &bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  BulkStatement &bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  BulkStatement &bind(int i, bool v) { return bind(i, static_cast<std::int64_t>(v ? 1 : 0)); }
  BulkStatement &bind(int i, double v) {
    check(sqlite3_bind_double(stmt_, i, v));
    return *this;
  }
  BulkStatement &bind(int i, std::string_view v) {
    check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  BulkStatement &bind(int i, const char *v) { return bind(i, std::string_view(v)); }
  // Text that stays alive and unchanged until run() returns: bound without a copy.
  BulkStatement &bind_stable(int i, std::string_view v) {
    check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
    return *this;
  }
  BulkStatement &bind_null(int i) {
    check(sqlite3_bind_null(stmt_, i));
    return *this;
  }
  template <class T> BulkStatement &bind(int i, const std::optional<T> &v) {
    if (v)
      return bind(i, *v);
    return bind_null(i);
  }

  // Runs the statement once with the bound values and makes it ready for the next row.
  void run() {
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      sqlite3_reset(stmt_);
      c_.fail(rc, sqlite3_sql(stmt_));
    }
    sqlite3_reset(stmt_);
  }

private:
  void check(int rc) {
    if (rc != SQLITE_OK)
      c_.fail(rc, "bind");
  }
  Connection &c_;
  sqlite3_stmt *stmt_ = nullptr;
};

} // namespace talvex::store
