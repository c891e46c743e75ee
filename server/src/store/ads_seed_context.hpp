#pragma once
// What a data slice's seed step (store/ads_seed_*.cpp) gets: the open transaction, the generated
// world, the seed and clock, the report to count into, and Amazon's copy of each entity.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "domain/ads_records.hpp"
#include "store/ads_bulk.hpp"
#include "store/ads_seed.hpp"

namespace talvex::store::ads {

struct Stamps {
  std::int64_t created, updated;
};

// A record by its local id, which is its 1-based position in the world.
template <class Record> const Record &by_id(const std::vector<Record> &records, std::int64_t id) {
  const Record &r = records.at(static_cast<std::size_t>(id - 1));
  if (r.id != id)
    throw std::logic_error("generated records out of order");
  return r;
}

struct SeedContext {
  Connection &c;
  const domain::World &world;
  std::uint64_t seed;
  std::int64_t now;
  SeedReport &report;

  // Believable, repeatable record times: created some months ago, last changed within a month.
  // `kind` keeps the times of different record kinds apart.
  Stamps stamps(int kind, std::int64_t id) const;
  // The identity company id the world names as text.
  static std::int64_t enterprise(const std::string &enterprise_id) {
    return std::stoll(enterprise_id);
  }
  // Amazon's own copy of an entity (ads_platform_entities), at version 1.
  void platform(const char *kind, const std::string &platform_id, std::int64_t account_id,
                const Json &data, std::int64_t updated_at);
  // Ends the transaction so far and begins the next: long seeds commit in parts, which keeps the
  // write-ahead log short. Whatever a part wrote is wiped if the seed does not complete.
  void commit_part();

  // Writes `records` with one row binder: `bind(BulkInsert::Row&, const Record&)`.
  template <class Record, class Bind>
  void insert(std::string_view table, std::initializer_list<std::string_view> columns,
              const std::vector<Record> &records, Bind &&bind) {
    BulkInsert rows(c, table, columns);
    for (const Record &x : records)
      rows.add([&](BulkInsert::Row &r) { bind(r, x); });
    rows.finish();
  }

  // Flushes Amazon's copies still buffered.
  void finish();

  std::unique_ptr<BulkInsert> platform_; // Amazon's copies, written as they come
};

} // namespace talvex::store::ads
