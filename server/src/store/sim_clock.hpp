#pragma once
// The simulated clock's last known time, kept so that a restart never runs it backwards.
#include <cstdint>
#include <optional>

#include "store/database.hpp"

namespace talvex::store {

std::optional<int64_t> saved_clock(Database &db);
// Keeps the later of the saved and the given time.
void save_clock(Connection &c, int64_t sim_ms);
void save_clock(Database &db, int64_t sim_ms);

} // namespace talvex::store
