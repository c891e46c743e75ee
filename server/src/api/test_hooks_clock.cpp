// Test hook for the simulated clock (with --test-hooks only): GET reads it, PUT {now?, speed?}
// moves it forward and/or changes its speed, then wakes the background jobs so work that became
// due runs at once.
#include "core/iso_time.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/scheduler.hpp"
#include "store/database.hpp"
#include "store/sim_clock.hpp"

namespace talvex::api {
namespace {

Json clock_json(const Clock &clock) {
  return {{"now", store::iso8601(clock.now_ms())}, {"speed", clock.speed()}};
}

http::Reply put_clock(http::Ctx &c) {
  const Json &b = c.body();
  std::int64_t target = c.services.clock.now_ms();
  // A null would otherwise read as "not given" and leave the clock where it is, unnoticed.
  if (b.contains("now") && b["now"].is_null())
    throw http::ApiError(400, "invalid_field", "now must be an ISO-8601 instant",
                         {{"field", "now"}});
  if (auto now = http::field::opt_string(b, "now", 64)) {
    auto ms = parse_iso_instant(*now);
    if (!ms)
      throw http::ApiError(400, "invalid_field", "now must be an ISO-8601 instant",
                           {{"field", "now"}});
    if (*ms < target)
      throw http::ApiError(409, "clock_backwards", "the simulated clock never runs backwards",
                           {{"now", store::iso8601(target)}});
    target = *ms;
  }
  double speed = 0;
  if (b.contains("speed"))
    speed = http::field::number(b, "speed", 0.001, 1e7);
  const std::int64_t now = c.services.clock.set(target, speed);
  store::save_clock(c.services.db, now);
  sim::wake_schedulers();
  return clock_json(c.services.clock);
}

void routes(http::Router &r, http::Services &s) {
  if (!s.settings.test_hooks)
    return;
  const http::RouteOptions open{.auth = http::AuthMode::None};
  r.get("/test-hooks/clock", open, [](http::Ctx &c) { return clock_json(c.services.clock); });
  r.put("/test-hooks/clock", open, put_clock);
}

} // namespace

TALVEX_FAMILY(test_hooks_clock, .order = 1, .routes = routes);

} // namespace talvex::api
