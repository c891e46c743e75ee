// Amazon's side, visible offline (test hooks only): GET /test-hooks/platform-entities?accountId=&kind=
// lists the simulated platform's entities of an account, so tests can count what Amazon holds
// and a person can find the id a reconciliation asks for.
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_store.hpp"

namespace talvex::api {
namespace {

const char *const kKinds[] = {"campaign", "adGroup", "keyword", "productTarget", "productAd",
                              "portfolio"};

http::Reply platform_entities(http::Ctx &c) {
  const auto account = store::ads::parse_local_id(c.query("accountId").value_or(""));
  if (!account)
    throw http::ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  const std::string only = c.query("kind").value_or("");
  sim::Platform platform(c.services.db, c.services.faults);
  Json out = Json::array();
  for (const char *kind : kKinds) {
    if (!only.empty() && only != kind)
      continue;
    for (const auto &e : platform.list(kind, *account))
      out.push_back({{"kind", e.kind},
                     {"platformId", e.platform_id},
                     {"accountId", std::to_string(e.account_id)},
                     {"data", e.data}});
  }
  return out;
}

void routes(http::Router &r, http::Services &s) {
  if (!s.settings.test_hooks)
    return;
  r.get("/test-hooks/platform-entities", {.auth = http::AuthMode::None}, platform_entities);
}

} // namespace

TALVEX_FAMILY(platform_entities_hook, .order = 1, .routes = routes);

} // namespace talvex::api
