/*
 * Holds the registered families in a process-wide list and hands out sorted copies; FamilyStates
 * keeps each started family's state for lookup by type.
 */
#include "http/family.hpp"

#include <algorithm>
#include <mutex>

namespace talvex::http {

namespace {
// Function-local statics exist before any registrar in another file runs, which a namespace-scope
// vector would not guarantee.
std::vector<Family> &store() {
  static std::vector<Family> list;
  return list;
}
std::mutex &store_mutex() {
  static std::mutex m;
  return m;
}
} // namespace

void register_family(Family family) {
  std::lock_guard lock(store_mutex());
  store().push_back(std::move(family));
}

void FamilyStates::add(std::string family, FamilyState state) {
  // A start that returned {} leaves no entry, so get<T>() for it throws.
  if (state.ptr)
    entries_.push_back({std::move(family), std::move(state)});
}

void FamilyStates::clear() {
  while (!entries_.empty())
    entries_.pop_back();
}

std::vector<Family> families() {
  std::vector<Family> list;
  {
    std::lock_guard lock(store_mutex());
    list = store();
  }
  std::stable_sort(list.begin(), list.end(), [](const Family &a, const Family &b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  return list;
}

} // namespace talvex::http
