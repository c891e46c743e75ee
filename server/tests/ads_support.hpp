#pragma once
// Shared set-up of the advertising tests: a migrated database with two companies, seeded with
// the demo world at a fixed time.
#include <memory>
#include <string>

#include "sim/time.hpp"
#include "sim/world.hpp"
#include "store/ads_seed.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace ads_test {

using namespace talvex;

// 2024-05-20 15:30 UTC: early morning in Los Angeles, evening in Tokyo.
inline const std::int64_t kNow =
    (sim::days_from_civil(2024, 5, 20) * 86400 + 15 * 3600 + 1800) * 1000LL;

inline std::unique_ptr<store::Database> open_db(const std::string &path = ":memory:") {
  store::Database::Options o;
  o.path = path;
  auto db = store::Database::open(o);
  db->migrate();
  return db;
}

struct Companies {
  std::int64_t demo = 0, other = 0;
};

inline Companies add_companies(store::Database &db) {
  return db.write([](store::Connection &c) {
    Companies ids;
    store::CompanyRecord a;
    a.slug = "demo";
    a.name = "Demo";
    ids.demo = store::create_company(c, a);
    store::CompanyRecord b;
    b.slug = "rival";
    b.name = "Rival";
    ids.other = store::create_company(c, b);
    return ids;
  });
}

inline sim::World demo_world(const Companies &ids, std::uint64_t seed = 7,
                             std::int64_t now = kNow) {
  return sim::build_world(sim::demo_options(
      {{std::to_string(ids.demo), "Demo", true}, {std::to_string(ids.other), "Rival", false}}, now,
      seed));
}

} // namespace ads_test
