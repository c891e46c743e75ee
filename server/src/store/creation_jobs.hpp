#pragma once
// SQL of creation jobs: one row per job holding its input and its planned steps as JSON, a version
// that rises on every change (background progress included), and the worker claim that keeps two
// runs of one job apart. Every write is a compare-and-set on the version, so a stale request or a
// race with the worker changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::creation {

struct Job {
  std::int64_t id = 0;
  std::int64_t enterprise_id = 0;
  std::int64_t account_id = 0;
  std::int64_t created_by = 0;
  std::string request_key;
  std::string request_hash; // digest of the first save's input (same key, other input: 422)
  std::string status;       // draft ready queued running succeeded failed unknown cancelled
  std::int64_t version = 1;
  Json input = Json::object();
  std::string input_hash;                       // set by a preview
  std::optional<std::int64_t> preview_expires;  // real ms
  Json steps = Json::array();                   // [{key, kind, state, platformId, attempt, …}]
  std::string error;
  std::optional<std::int64_t> settle_at;        // simulated ms: look for an unclear step's entity
  std::int64_t created_at = 0, updated_at = 0;  // real ms
};

// Inserts a new draft; returns its id.
std::int64_t insert(Connection &c, const Job &j);
std::optional<Job> find(Connection &c, std::int64_t enterprise_id, std::int64_t id);
std::optional<Job> find_any(Connection &c, std::int64_t id); // background work
std::optional<Job> find_by_key(Connection &c, std::int64_t enterprise_id,
                               const std::string &request_key);
// The account's jobs, newest first.
std::vector<Job> list(Connection &c, std::int64_t enterprise_id, std::int64_t account_id);

// Writes status, input, hash, expiry, steps, error and settle time of `j` with version + 1, only
// while the stored version is still `j.version`. True when written (j.version is then the new one).
bool save(Connection &c, Job &j, std::int64_t now);

// The worker claim: one run per job at a time; a claim ends at `until_real` unless renewed.
bool claim(Connection &c, std::int64_t id, const std::string &owner, std::int64_t now_real,
           std::int64_t until_real);
void release(Connection &c, std::int64_t id, const std::string &owner);
// At start-up (one server per database file): the previous process is gone, so its claims and its
// leased scheduler runs of `job_kind` end now. Returns the jobs still queued, running or waiting
// for a settling read.
std::vector<std::int64_t> release_all_after_restart(Connection &c, const std::string &job_kind,
                                                    std::int64_t now_sim);

// A product of the account's catalogue: its ASIN and whether it may be advertised.
struct Product {
  std::string asin;
  bool selectable = false;
};
std::optional<Product> product(Connection &c, std::int64_t account_id, const std::string &sku);
// The account's first SKU that may be advertised (demo data).
std::optional<std::string> first_selectable_sku(Connection &c, std::int64_t account_id);

// The account as creation needs it, when it is the enterprise's.
struct Account {
  std::int64_t id = 0;
  std::string name, currency, timezone, profile_id;
  bool usable = false;
};
std::optional<Account> account(Connection &c, std::int64_t enterprise_id, std::int64_t account_id);

} // namespace talvex::store::creation
