#pragma once
// Demo identity: company "demo" (users admin, viewer, outsider) and company "sso-demo", which
// enforces single sign-on. Created only when missing, so a seeded database keeps its changes.
#include <string>
#include <vector>

#include "store/database.hpp"

namespace talvex::store {

// Every scope the product knows; the demo admin holds all of them.
const std::vector<std::string> &all_product_scopes();
// The read scopes (the demo viewer).
std::vector<std::string> read_scopes();

void seed_demo_identity(Database &db, const std::string &password, int pbkdf2_iterations);

} // namespace talvex::store
