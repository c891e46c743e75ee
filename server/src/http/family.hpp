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
//   start(Services&) / stop(Services&)  background work: started after migrations and seeds,
//                                       stopped before the database closes
// Families run in `order` (identity 0, default 100), then by name.
#include <functional>
#include <string>
#include <vector>

namespace talvex::http {

class Router;
struct Services;

struct Family {
  std::string name;
  int order = 100;
  std::function<void(Router &, Services &)> routes = nullptr;
  std::function<void(Services &, const std::string &seed)> seed = nullptr;
  std::vector<std::string> seeds = {};
  std::function<void(Services &)> start = nullptr;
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
