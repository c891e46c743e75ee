/*
 * Keeps a process-wide list of slice registrations and hands them out merged by name and ordered
 * so each slice follows the slices named in its `after`. register_data_slice appends under a
 * mutex. data_slices copies the list under the same mutex and passes the copy to
 * order_data_slices. That function first merges registrations of one name into one slice, then
 * places the slices depth first.
 */
#include "domain/data_slice.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace talvex::domain {
namespace {

// Function-local statics are built on first call, so registrations made from other files' static
// initializers can use them whatever order those files initialize in.
std::mutex &registry_mutex() {
  static std::mutex m;
  return m;
}
std::vector<DataSlice> &registry() {
  static std::vector<DataSlice> r;
  return r;
}

// An unset `from` leaves `into` alone, and a second set value for the same slice throws. So each
// step of a slice can come from only one of its registrations.
template <class T> void merge_one(T &into, T &&from, const std::string &slice, const char *what) {
  if (!from)
    return;
  if (into)
    throw std::logic_error("data slice " + slice + " registers its " + what + " twice");
  into = std::move(from);
}

} // namespace

void register_data_slice(DataSlice slice) {
  std::lock_guard lock(registry_mutex());
  registry().push_back(std::move(slice));
}

std::vector<DataSlice> data_slices() {
  std::vector<DataSlice> all;
  {
    std::lock_guard lock(registry_mutex());
    // The copy is taken under the lock, and ordering runs on it after the lock is released.
    all = registry();
  }
  return order_data_slices(std::move(all));
}

std::vector<DataSlice> order_data_slices(std::vector<DataSlice> registrations) {
  std::map<std::string, DataSlice> all;
  for (DataSlice &r : registrations) {
    // try_emplace keeps the first entry for a name, so later registrations of that name add to the
    // same slice; their `after` lists are unioned without duplicates.
    DataSlice &s = all.try_emplace(r.name, DataSlice{.name = r.name}).first->second;
    for (std::string &a : r.after)
      if (std::find(s.after.begin(), s.after.end(), a) == s.after.end())
        s.after.push_back(std::move(a));
    merge_one(s.tables, std::move(r.tables), s.name, "tables");
    merge_one(s.generate, std::move(r.generate), s.name, "generator");
    merge_one(s.seed, std::move(r.seed), s.name, "seed step");
  }
  // Depth first over names in order: every slice after its dependencies.
  std::vector<DataSlice> out;
  // Example: if "a" is after "b", visiting "a" marks it 1, visits and places "b", then places "a".
  // Reaching a name still at 1 means a cycle.
  std::map<std::string, int> state; // 1: being placed, 2: placed
  std::function<void(const std::string &, const std::string &)> visit =
      [&](const std::string &name, const std::string &from) {
        auto it = all.find(name);
        if (it == all.end())
          throw std::logic_error("data slice " + from + " depends on unknown slice " + name);
        // operator[] creates a 0 entry for a name not yet seen.
        int &st = state[name];
        if (st == 2)
          return;
        if (st == 1)
          throw std::logic_error("data slices depend on each other in a circle through " + name);
        st = 1;
        std::vector<std::string> deps = it->second.after;
        // Sorting the dependencies, together with the map's name order below, gives the same
        // output on every run.
        std::sort(deps.begin(), deps.end());
        for (const std::string &d : deps)
          visit(d, name);
        state[name] = 2;
        out.push_back(it->second);
      };
  for (const auto &entry : all)
    visit(entry.first, entry.first);
  return out;
}

} // namespace talvex::domain
