#pragma once
// Writing long runs of rows (seeding, facts): one table-driven insert for every record kind. The
// caller names the table and its columns once and binds each row's values in column order; rows
// are buffered and written many to a prepared statement, so a million rows cost a few thousand
// statement steps. Values are bound, never spliced into SQL; the table and column names are
// constants of the caller.
//
//   BulkInsert shops(c, "ads_shops", {"id", "shop_name", "seller_id"});
//   for (const Shop &s : world.shops)
//     shops.add([&](BulkInsert::Row &r) { r << s.id << s.shop_name << s.seller_id; });
//   shops.finish(); // writes what is still buffered
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

struct sqlite3_stmt;

namespace talvex::store {

class BulkInsert {
  struct Cell {
    enum Kind : unsigned char { Null, Int, Real, Text } kind = Null;
    std::int64_t i = 0; // Int value, or Text offset in the batch's text
    double d = 0;
    std::size_t n = 0; // Text length
  };

public:
  BulkInsert(Connection &c, std::string_view table, std::initializer_list<std::string_view> columns,
             int batch_rows = 64);
  BulkInsert(const BulkInsert &) = delete;
  ~BulkInsert();

  // One row's values, bound in column order.
  class Row {
  public:
    Row &operator<<(std::int64_t v);
    Row &operator<<(int v) { return *this << static_cast<std::int64_t>(v); }
    Row &operator<<(bool v) { return *this << static_cast<std::int64_t>(v ? 1 : 0); }
    Row &operator<<(double v);
    Row &operator<<(std::string_view v);
    Row &operator<<(const std::string &v) { return *this << std::string_view(v); }
    Row &operator<<(const char *v) { return *this << std::string_view(v); }
    Row &operator<<(std::nullptr_t);
    template <class T> Row &operator<<(const std::optional<T> &v) {
      if (v)
        return *this << *v;
      return *this << nullptr;
    }

  private:
    friend class BulkInsert;
    explicit Row(BulkInsert &owner) : owner_(owner) {}
    Cell &next();
    BulkInsert &owner_;
    int bound_ = 0;
  };

  // Buffers one row; `bind(Row&)` must bind every column. Writes the buffer when it is full.
  template <class F> void add(F &&bind) {
    Row r(*this);
    bind(r);
    end_row(r.bound_);
  }
  // Writes the rows still buffered. Call before the transaction commits.
  void finish();
  std::int64_t rows() const { return rows_; }

private:
  void end_row(int bound);
  void write(int rows);
  sqlite3_stmt *statement(int rows);

  Connection &c_;
  std::string table_;
  std::vector<std::string> columns_;
  int batch_rows_;
  std::vector<Cell> cells_; // batch_rows_ × columns, row-major
  std::string text_;        // the batch's text values, referred to by offset
  int buffered_ = 0;
  std::int64_t rows_ = 0;
  sqlite3_stmt *full_ = nullptr; // the statement for a full batch
};

} // namespace talvex::store
