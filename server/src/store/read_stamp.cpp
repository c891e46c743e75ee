/*
 * Stamps the connection with SQLite's data_version and its total changes since it was opened.
 */
#include "store/read_stamp.hpp"

#include <sqlite3.h>

namespace talvex::store {

ReadStamp read_stamp(Connection &c) {
  return ReadStamp{&c, c.scalar_int("PRAGMA data_version").value_or(0),
                   static_cast<std::int64_t>(sqlite3_total_changes64(c.raw()))};
}

} // namespace talvex::store
