#pragma once
// Writes a generated advertising world (sim/world.hpp) into the database in one transaction:
// the records, Amazon's copy of them (the simulated platform), and the facts from the world's
// first day up to the current hour. Seeding an already seeded database changes nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/world.hpp"
#include "store/database.hpp"

namespace talvex::store::ads {

struct SeedReport {
  bool seeded = false;
  std::string note;       // why nothing was written
  double seconds = 0;     // wall time
  double cpu_seconds = 0; // processor time of the process meanwhile
  std::int64_t accounts = 0, campaigns = 0, keywords = 0, targets = 0, fact_rows = 0,
               platform_rows = 0;
  // Processor seconds of each slice that wrote anything, in seeding order, for tuning the seed.
  std::vector<std::pair<std::string, double>> slice_cpu_seconds;
};

bool is_seeded(Connection &c);
SeedReport seed_world(Database &db, const sim::World &world, const std::string &scale);

// Name of the recurring job that keeps the facts up with the clock.
inline constexpr const char *kAdvanceFactsJob = "ads.facts.advance";

} // namespace talvex::store::ads
