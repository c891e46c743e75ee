// Seeding runs every data slice's seed step (store/ads_seed_*.cpp) in dependency order. The
// records go in one transaction; the facts commit in parts so the write-ahead log stays short.
// A 'seeding' mark is committed with the first part and removed with the last: a seed that did
// not complete (the process died) is wiped and written again on the next start.
#include "store/ads_seed.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "domain/data_slice.hpp"
#include "sim/rng.hpp"
#include "store/ads_seed_context.hpp"
#include "store/jobs.hpp"

namespace talvex::store::ads {

namespace {

constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kHour = 3600000;

// Tables a seed fills. Jobs are not among them: they are not the seed's alone.
std::vector<std::string> seeded_tables(Connection &c) {
  std::vector<std::string> out;
  auto s = c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                   "name LIKE 'ads\\_%' ESCAPE '\\' AND name != 'ads_jobs' ORDER BY name");
  while (s.step())
    out.push_back(s.text(0));
  return out;
}

void wipe_interrupted_seed(Connection &c) {
  if (!c.scalar_int("SELECT 1 FROM ads_meta WHERE key = 'seeding'"))
    return;
  std::fprintf(stderr, "[ads] the last seed did not complete; writing it again\n");
  // Children and parents go in one transaction; references are checked at its end.
  c.exec_script("PRAGMA defer_foreign_keys = ON");
  for (const std::string &table : seeded_tables(c))
    c.exec_script("DELETE FROM \"" + table + "\""); // a name from the schema, not from outside
}

} // namespace

Stamps SeedContext::stamps(int kind, std::int64_t id) const {
  const std::uint64_t h =
      sim::hkey(seed, 0x57a3, static_cast<std::uint64_t>(kind), static_cast<std::uint64_t>(id));
  const std::int64_t created = now - static_cast<std::int64_t>(40 + h % 360) * kDay -
                               static_cast<std::int64_t>(sim::mix64(h) % kDay);
  const std::int64_t updated = now - static_cast<std::int64_t>(sim::mix64(h + 1) % 30) * kDay -
                               static_cast<std::int64_t>(sim::mix64(h + 2) % kDay) - 60000;
  return {created, std::max(created, updated)};
}

void SeedContext::platform(const char *kind, const std::string &platform_id,
                           std::int64_t account_id, const Json &data, std::int64_t updated_at) {
  if (!platform_)
    platform_ = std::make_unique<BulkInsert>(
        c, "ads_platform_entities",
        std::initializer_list<std::string_view>{"kind", "platform_id", "account_id", "data",
                                                "version", "updated_at"});
  platform_->add([&](BulkInsert::Row &r) {
    r << kind << platform_id << account_id << data.dump() << 1 << updated_at;
  });
  ++report.platform_rows;
}

void SeedContext::finish() {
  if (platform_)
    platform_->finish();
}

void SeedContext::commit_part() {
  finish();
  c.exec_script("COMMIT; BEGIN IMMEDIATE");
}

bool is_seeded(Connection &c) {
  return c.scalar_int("SELECT 1 FROM ads_meta WHERE key = 'seed'").has_value();
}

SeedReport seed_world(Database &db, const sim::World &w, const std::string &scale) {
  SeedReport report;
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpu_started = std::clock();
  const std::vector<domain::DataSlice> slices = domain::data_slices();

  Lease lease = db.connect();
  Connection &c = *lease;
  // A seed is written again from scratch when it did not complete, so it need not wait for the
  // disk at every part: the kernel writes it back meanwhile, and the first checkpoint after the
  // seed (synchronous again) makes it durable.
  // A larger page cache keeps the pages being appended to at hand instead of re-reading them.
  c.exec_script("PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
  struct Restore {
    Connection &c;
    ~Restore() {
      try {
        c.exec_script("PRAGMA synchronous = NORMAL; PRAGMA cache_size = -2000");
      } catch (...) {
      }
    }
  } restore{c};
  c.exec_script("BEGIN IMMEDIATE");
  try {
    if (is_seeded(c)) {
      c.exec_script("ROLLBACK");
      report.note = "already seeded";
      return report;
    }
    wipe_interrupted_seed(c);
    c.exec("INSERT INTO ads_meta (key, value) VALUES ('seeding', ?)", std::to_string(w.seed));
    SeedContext ctx{.c = c, .world = w, .seed = w.seed, .now = w.now_ms, .report = report};
    for (const domain::DataSlice &slice : slices)
      if (slice.seed) {
        const std::clock_t slice_started = std::clock();
        slice.seed(ctx);
        report.slice_cpu_seconds.emplace_back(
            slice.name, static_cast<double>(std::clock() - slice_started) / CLOCKS_PER_SEC);
      }
    ctx.finish();

    c.exec("DELETE FROM ads_meta WHERE key = 'seeding'");
    c.exec("INSERT INTO ads_meta (key, value) VALUES ('seed', ?), ('scale', ?), ('seeded_at', ?), "
           "('days', ?)",
           std::to_string(w.seed), scale, iso8601(w.now_ms), std::to_string(w.days));
    // Facts follow the clock from here on, hour by hour.
    enqueue_job(c, NewJob{.kind = kAdvanceFactsJob,
                          .payload = Json::object(),
                          .due_at = (w.now_ms / kHour + 1) * kHour,
                          .every_ms = kHour,
                          .dedupe_key = std::string(kAdvanceFactsJob)});
    c.exec_script("COMMIT");
  } catch (...) {
    if (c.in_transaction())
      c.exec_script("ROLLBACK");
    throw;
  }
  // Hand the log's pages to the database file and give the disk space back.
  if (!db.in_memory())
    c.exec_script("PRAGMA wal_checkpoint(TRUNCATE)");

  report.seeded = true;
  report.accounts = static_cast<std::int64_t>(w.accounts.size());
  report.campaigns = static_cast<std::int64_t>(w.campaigns.size());
  report.keywords = static_cast<std::int64_t>(w.keywords.size());
  report.targets = static_cast<std::int64_t>(w.targets.size());
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report.cpu_seconds = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
  return report;
}

} // namespace talvex::store::ads
