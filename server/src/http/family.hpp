#pragma once
// Self-registration of endpoint families. One file per family, ending with e.g.
//
//   TALVEX_FAMILY(portfolios, .routes = register_portfolio_routes);
//
// Members, in this order (designated initialisers must follow it): name, order, routes, seed,
// seeds, start, stop.
//   routes(Router&, Services&)          adds the family's endpoints
//   seed(Services&, const std::string&) creates the family's data for a --seed value other than
//                                       "none"; runs after the identity seed (company "demo")
//   seeds                               further --seed names this family understands ("demo" and
//                                       "none" always exist)
//   start(Services&) -> FamilyState     runs after migrations and seeds, before the routes are
//                                       served; returns the family's per-server state (background
//                                       work, throttles, caches) or {}. The App owns it; handlers
//                                       reach it with services.states.get<T>().
//   stop(Services&)                     before the state is destroyed and the database closes
// Families run in `order` (identity 0, default 100), then by name.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

namespace talvex::http {

class Router;
struct Services;

// A family's per-server state, of any type; destroyed when the server stops (a scheduler's
// destructor stops it).
struct FamilyState {
  std::type_index type = typeid(void);
  std::shared_ptr<void> ptr;
};
template <class T> FamilyState state_of(std::shared_ptr<T> state) {
  return {typeid(T), std::move(state)};
}
template <class T, class... A> FamilyState make_state(A &&...args) {
  return state_of(std::make_shared<T>(std::forward<A>(args)...));
}

// The states of the running server's families, owned by the App.
class FamilyStates {
public:
  template <class T> T &get() const {
    for (const auto &e : entries_)
      if (e.state.type == typeid(T))
        return *static_cast<T *>(e.state.ptr.get());
    throw std::logic_error(std::string("no family state of type ") + typeid(T).name());
  }
  void add(std::string family, FamilyState state);
  // Destroys the states in reverse order of their start.
  void clear();

private:
  struct Entry {
    std::string family;
    FamilyState state;
  };
  std::vector<Entry> entries_;
};

struct Family {
  std::string name;
  int order = 100;
  std::function<void(Router &, Services &)> routes = nullptr;
  std::function<void(Services &, const std::string &seed)> seed = nullptr;
  std::vector<std::string> seeds = {};
  std::function<FamilyState(Services &)> start = nullptr;
  std::function<void(Services &)> stop = nullptr;
};

void register_family(Family family);
// Registered families, sorted by order and name.
std::vector<Family> families();

struct FamilyRegistrar {
  explicit FamilyRegistrar(Family f) { register_family(std::move(f)); }
};

} // namespace talvex::http

#define TALVEX_FAMILY(family_name, ...)                                                            \
  static const ::talvex::http::FamilyRegistrar talvex_family_registrar_##family_name(              \
      ::talvex::http::Family{.name = #family_name, __VA_ARGS__})
