// The advertising domain's start-up: the demo and large seeds, the background scheduler, and the
// recurring job that keeps the facts up with the clock.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "http/family.hpp"
#include "http/notifier.hpp"
#include "http/services.hpp"
#include "sim/scheduler.hpp"
#include "sim/world.hpp"
#include "store/ads_facts.hpp"
#include "store/ads_seed.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace talvex::api {
namespace {

// Fallback world seed, used when TALVEX_ADS_SEED is unset, empty or not a whole decimal number.
constexpr std::uint64_t kDefaultSeed = 20240501;

// strtoull must consume the entire string for the value to count. For example, "42" returns 42,
// while "42x" stops at "x" and falls back to the default with a warning.
std::uint64_t world_seed() {
  if (const char *v = std::getenv("TALVEX_ADS_SEED"); v && *v) {
    char *end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end && *end == '\0')
      return n;
    std::fprintf(stderr, "[ads] TALVEX_ADS_SEED is not a number; using %llu\n",
                 static_cast<unsigned long long>(kDefaultSeed));
  }
  return kDefaultSeed;
}

// Only the "demo" and "large" seed names do anything; any other name returns at once. The check
// for an earlier seed and both company lookups share one read.
void seed_ads(http::Services &s, const std::string &name) {
  if (name != "demo" && name != "large")
    return;
  // Filled inside the read below. The primary "demo" company is pushed first, so the front-element
  // check further down can tell whether it was found.
  std::vector<sim::EnterpriseSeed> enterprises;
  const bool seeded = s.db.read([&](store::Connection &c) {
    if (store::ads::is_seeded(c))
      return true;
    if (auto demo = store::find_company(c, "demo"))
      enterprises.push_back({std::to_string(demo->id), "Demo", true});
    // A second enterprise with data of its own shows that nobody sees another's.
    if (auto other = store::find_company(c, "sso-demo"))
      enterprises.push_back({std::to_string(other->id), "Orchard", false});
    return false;
  });
  // A database that is already seeded is left untouched, so running the seed again does nothing.
  if (seeded)
    return;
  // The "sso-demo" company alone is not enough: without "demo" at the front there is nothing to
  // seed.
  if (enterprises.empty() || !enterprises.front().primary) {
    std::fprintf(stderr, "[ads] no company \"demo\" to seed advertising data for\n");
    return;
  }
  // Both presets get the same clock time and environment seed; only the choice between
  // large_options and demo_options differs.
  const std::int64_t now = s.clock.now_ms();
  const sim::WorldOptions options = name == "large"
                                        ? sim::large_options(enterprises, now, world_seed())
                                        : sim::demo_options(enterprises, now, world_seed());
  // std::clock measures processor time, not wall time. This span covers only the world build; the
  // seed report times its own slices.
  const std::clock_t build_started = std::clock();
  const sim::World world = sim::build_world(options);
  const double build_cpu = static_cast<double>(std::clock() - build_started) / CLOCKS_PER_SEC;
  const store::ads::SeedReport r = store::ads::seed_world(s.db, world, name);
  // When seed_world reports nothing seeded, nothing is logged.
  if (!r.seeded)
    return;
  // Where the seed's processor time goes, the larger parts only.
  auto part = [](const std::string &what, double cpu) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %.2f s", what.c_str(), cpu);
    return std::string(text);
  };
  std::string parts = part("world", build_cpu);
  // Slices under 0.1 s of processor time are left out of the line, giving for example "world 1.20
  // s, keywords 0.35 s".
  for (const auto &[slice, cpu] : r.slice_cpu_seconds)
    if (cpu >= 0.1)
      parts += ", " + part(slice, cpu);
  std::fprintf(stderr, "[ads] seed processor time: %s\n", parts.c_str());
  std::fprintf(stderr,
               "[ads] seeded %s: %lld accounts, %lld campaigns, %lld keywords, %lld targets, "
               "%lld fact rows "
               "in %.2f s (cpu %.2f s)\n",
               name.c_str(), static_cast<long long>(r.accounts),
               static_cast<long long>(r.campaigns), static_cast<long long>(r.keywords),
               static_cast<long long>(r.targets), static_cast<long long>(r.fact_rows), r.seconds,
               r.cpu_seconds);
}

// The scheduler runs as long as the server; its destructor stops it.
http::FamilyState start_ads(http::Services &s) {
  // The scheduler gets the database, the clock and the faults and notifier links. Holding it in
  // the returned family state keeps it alive while the family state lives.
  auto scheduler = std::make_shared<sim::Scheduler>(
      s.db, s.clock, sim::JobLinks{.faults = &s.faults, .notifier = &s.notifier});
  scheduler->start();
  return http::state_of(std::move(scheduler));
}

// Registered during static initialisation. Each run advances the facts to the job's current time
// and reports the accounts, completed days and rows it touched.
const sim::JobHandlerRegistrar
    advance_facts_job(store::ads::kAdvanceFactsJob, [](sim::JobContext &job) {
      const store::AdvanceReport r = store::advance_facts(job.db, job.now);
      return sim::JobResult::done(
          Json{{"accounts", r.accounts}, {"daysCompleted", r.days_completed}, {"rows", r.rows}});
    });

} // namespace

// seed_ads answers seed requests, "large" is listed as an extra seed name, and start_ads runs at
// start-up.
TALVEX_FAMILY(ads, .seed = seed_ads, .seeds = {"large"}, .start = start_ads);

} // namespace talvex::api
