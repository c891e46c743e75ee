/*
 * Buffers rows of typed cells for one table and writes them as multi-row INSERT statements whose
 * parameters are bound rather than spliced into SQL. `Row` writes each value into the next cell of
 * the current row slot; `add` ends the row and `end_row` checks its width. When the batch fills,
 * `write` binds every cell in row-major order and runs the statement. A full batch reuses one
 * persistent prepared statement, while the shorter tail that `finish` writes gets a statement
 * prepared for its exact row count and then finalized.
 */
#include "store/ads_bulk.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace talvex::store {

namespace {
// SQLite's default limit on the parameters of one statement.
constexpr int kMaxParameters = 32766;
} // namespace

BulkInsert::BulkInsert(Connection &c, std::string_view table,
                       std::initializer_list<std::string_view> columns, int batch_rows)
    : c_(c), table_(table) {
  for (std::string_view col : columns)
    columns_.emplace_back(col);
  if (columns_.empty())
    throw std::logic_error("bulk insert into " + table_ + " without columns");
  // Caps a batch so that rows × columns never exceeds SQLite's parameter limit. For example, 3
  // columns allow at most 32766 / 3 = 10922 rows, and any batch_rows below 1 becomes 1.
  batch_rows_ = std::clamp(batch_rows, 1, kMaxParameters / static_cast<int>(columns_.size()));
  cells_.resize(static_cast<std::size_t>(batch_rows_) * columns_.size());
}

BulkInsert::~BulkInsert() { sqlite3_finalize(full_); }

// The current row's cells start at `buffered_ × columns`. With 3 columns, 2 buffered rows and 2
// values already bound, the next value goes to cell 2 × 3 + 2 = 8.
BulkInsert::Cell &BulkInsert::Row::next() {
  if (bound_ >= static_cast<int>(owner_.columns_.size()))
    throw std::logic_error("bulk insert into " + owner_.table_ + ": more values than columns");
  return owner_.cells_[static_cast<std::size_t>(owner_.buffered_) * owner_.columns_.size() +
                       static_cast<std::size_t>(bound_++)];
}

BulkInsert::Row &BulkInsert::Row::operator<<(std::int64_t v) {
  Cell &cell = next();
  cell.kind = Cell::Int;
  cell.i = v;
  return *this;
}

BulkInsert::Row &BulkInsert::Row::operator<<(double v) {
  Cell &cell = next();
  cell.kind = Cell::Real;
  cell.d = v;
  return *this;
}

BulkInsert::Row &BulkInsert::Row::operator<<(std::string_view v) {
  Cell &cell = next();
  cell.kind = Cell::Text;
  // Text is kept as an offset and length into `text_`, not as a pointer, because appending may
  // reallocate the string. Pointers are formed only in `write`, once the batch's text is complete.
  cell.i = static_cast<std::int64_t>(owner_.text_.size());
  cell.n = v.size();
  owner_.text_.append(v);
  return *this;
}

BulkInsert::Row &BulkInsert::Row::operator<<(std::nullptr_t) {
  next().kind = Cell::Null;
  return *this;
}

// A rejected row leaves `buffered_` unchanged, so its cell slots are overwritten by the next row.
void BulkInsert::end_row(int bound) {
  if (bound != static_cast<int>(columns_.size()))
    throw std::logic_error("bulk insert into " + table_ + ": " + std::to_string(bound) +
                           " values for " + std::to_string(columns_.size()) + " columns");
  ++rows_;
  if (++buffered_ == batch_rows_)
    write(buffered_);
}

void BulkInsert::finish() {
  if (buffered_ > 0)
    write(buffered_);
}

// Builds "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), ...", with one group of placeholders per
// row. Parameters are numbered in row-major order, the same order as `cells_`.
sqlite3_stmt *BulkInsert::statement(int rows) {
  std::string sql = "INSERT INTO " + table_ + " (";
  for (std::size_t i = 0; i < columns_.size(); ++i)
    sql += (i ? ", " : "") + columns_[i];
  sql += ") VALUES ";
  std::string one = "(";
  for (std::size_t i = 0; i < columns_.size(); ++i)
    one += i ? ", ?" : "?";
  one += ")";
  for (int r = 0; r < rows; ++r)
    sql += (r ? ", " : "") + one;
  sqlite3_stmt *stmt = nullptr;
  const int rc = sqlite3_prepare_v3(c_.raw(), sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK)
    c_.fail(rc, sql);
  return stmt;
}

// Cell k is bound to parameter k + 1. Binding stops at the first error, and a failed bind skips
// the step.
void BulkInsert::write(int rows) {
  sqlite3_stmt *partial = nullptr;
  sqlite3_stmt *stmt;
  if (rows == batch_rows_) {
    if (!full_)
      full_ = statement(rows);
    stmt = full_;
  } else {
    stmt = partial = statement(rows);
  }
  const std::size_t n = static_cast<std::size_t>(rows) * columns_.size();
  int rc = SQLITE_OK;
  for (std::size_t k = 0; k < n && rc == SQLITE_OK; ++k) {
    const Cell &cell = cells_[k];
    const int index = static_cast<int>(k) + 1;
    switch (cell.kind) {
    case Cell::Null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case Cell::Int:
      rc = sqlite3_bind_int64(stmt, index, cell.i);
      break;
    case Cell::Real:
      rc = sqlite3_bind_double(stmt, index, cell.d);
      break;
    case Cell::Text:
      // The batch's text stays put until the statement has run.
      rc = sqlite3_bind_text(stmt, index, text_.data() + cell.i, static_cast<int>(cell.n),
                             SQLITE_STATIC);
      break;
    }
  }
  if (rc == SQLITE_OK)
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
  // Reset and clearing the bindings leave the cached full-batch statement ready for the next
  // batch. The buffer is emptied before any failure is reported, so rows of a failed batch are not
  // written again.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  sqlite3_finalize(partial);
  buffered_ = 0;
  text_.clear();
  if (rc != SQLITE_DONE && rc != SQLITE_OK)
    c_.fail(rc, "INSERT INTO " + table_);
}

} // namespace talvex::store
