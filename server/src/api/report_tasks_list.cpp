// GET /ads/reports/tasks: the newest 500 report tasks of an account. When the queue cannot be
// read (fault flag), the saved statuses are answered and flagged, never an error.
#include "api/report_queue.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/fault_settings.hpp"
#include "store/reports.hpp"

namespace talvex::api {
namespace {

constexpr int kListLimit = 500;

http::Reply list_tasks(http::Ctx &c) {
  const bool unavailable = c.services.faults.flag("reportQueueUnavailable");
  const auto text = c.query("accountId");
  if (!text || text->empty())
    throw http::ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  const auto id = store::ads::parse_local_id(*text);
  return c.services.db.read([&](store::Connection &db) {
    if (!id || !store::ads::account_access(db, c.auth().org_id, *id))
      throw http::ApiError(404, "not_found", "ad account not found");
    Json out = Json::array();
    for (const auto &t : store::reports::list_tasks(db, *id, kListLimit))
      out.push_back(reports::task_json(t, unavailable));
    return out;
  });
}

void routes(http::Router &r, http::Services &) {
  r.get("/ads/reports/tasks", {.scopes_any = {"ads:report:read"}}, list_tasks);
}

} // namespace

TALVEX_FAMILY(report_tasks, .routes = routes);

} // namespace talvex::api
