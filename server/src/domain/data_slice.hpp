#pragma once
// Data slices: each family of advertising records (accounts, catalogue, campaigns, facts…) brings
// its tables, its world-generator step and its seed step from its own files and registers them
// here, the way endpoint families register with the HTTP layer:
//
//   // sim/world_portfolios.cpp
//   TALVEX_DATA_SLICE(portfolios, .after = {"accounts"}, .generate = generate_portfolios);
//   // store/ads_seed_portfolios.cpp
//   TALVEX_DATA_SLICE(portfolios, .tables = kTables, .seed = seed_portfolios);
//
// Registrations of one name merge, so the generator and the store side of a family never have to
// name each other. Steps run in dependency order (`after`), then by name, which keeps generated
// ids and the written database the same from run to run.
#include <functional>
#include <string>
#include <vector>

namespace talvex::sim {
struct WorldBuild;
}
namespace talvex::store::ads {
struct SeedContext;
}

namespace talvex::domain {

struct DataSlice {
  std::string name;
  std::vector<std::string> after; // slices whose records this one refers to
  // The slice's tables as the advertising schema first created them (its version 1). Later
  // changes are migrations of the slice's own migration family, never edits of this text.
  const char *tables = nullptr;
  std::function<void(sim::WorldBuild &)> generate;     // adds the slice's records to the world
  std::function<void(store::ads::SeedContext &)> seed; // writes them into the database
};

void register_data_slice(DataSlice slice);
// Every registered slice, merged by name, in dependency order.
std::vector<DataSlice> data_slices();
// Merges registrations by name and puts every slice after the slices it depends on, ties by
// name. Throws std::logic_error on an unknown or circular dependency, or a step given twice.
std::vector<DataSlice> order_data_slices(std::vector<DataSlice> registrations);

struct DataSliceRegistrar {
  explicit DataSliceRegistrar(DataSlice slice) { register_data_slice(std::move(slice)); }
};

} // namespace talvex::domain

#define TALVEX_DATA_SLICE(id, ...)                                                                 \
  static const ::talvex::domain::DataSliceRegistrar talvex_data_slice_##id(                        \
      ::talvex::domain::DataSlice{.name = #id, __VA_ARGS__})
