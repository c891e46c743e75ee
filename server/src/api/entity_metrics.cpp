#include "api/entity_metrics.hpp"

namespace talvex::api::entities {

void attach_keyword_metrics(http::Ctx &, const store::entities::Filter &, Json &rows) {
  for (Json &row : rows)
    row["metrics"] = nullptr;
}

} // namespace talvex::api::entities
