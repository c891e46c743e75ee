#pragma once
#include <nlohmann/json.hpp>

namespace talvex {
using Json = nlohmann::json;
}
