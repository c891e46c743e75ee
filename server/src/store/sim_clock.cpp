/*
 * Persists the simulated clock in a single-row table and reads it back. A save never moves the
 * stored time backwards.
 */
#include "store/sim_clock.hpp"

namespace talvex::store {
namespace {
// CHECK (id = 1) limits the table to one row.
const MigrationRegistrar reg("sim_clock",
                             {{1, "saved clock", R"sql(
CREATE TABLE sim_clock (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  now_ms INTEGER NOT NULL
);
)sql"}},
                             10);
} // namespace

std::optional<int64_t> saved_clock(Database &db) {
  return db.read(
      [](Connection &c) { return c.scalar_int("SELECT now_ms FROM sim_clock WHERE id = 1"); });
}

void save_clock(Connection &c, int64_t sim_ms) {
  // The upsert keeps the larger of the stored and the new time, so saving 900 after 1000 leaves
  // 1000.
  c.exec("INSERT INTO sim_clock (id, now_ms) VALUES (1, ?) "
         "ON CONFLICT (id) DO UPDATE SET now_ms = max(now_ms, excluded.now_ms)",
         sim_ms);
}

void save_clock(Database &db, int64_t sim_ms) {
  db.write([&](Connection &c) { save_clock(c, sim_ms); });
}

} // namespace talvex::store
