#pragma once
// Keyword and product metric warnings: each entity's figures of a current period against a
// comparison period ("yesterday": yesterday vs the day before; "sequent": the last 7 days vs the
// 7 before; "co": the last 7 days vs the same days a year earlier, nothing where the facts do not
// reach back), tested against the eight thresholds. Counters and detail rows come from one
// computation, so a counter always equals its detail's total.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/ads_metrics.hpp"
#include "store/database.hpp"
#include "store/warnings.hpp"

namespace talvex::api::warnings {

struct Period {
  std::int64_t from = 0, to = 0; // local days since the epoch, inclusive
};
struct Basis {
  Period current;
  std::optional<Period> previous; // nothing: the facts do not reach back
};
// `today` is the account's local day; `earliest` its first day with facts.
Basis basis_for(const std::string &ftype, std::int64_t today, std::optional<std::int64_t> earliest);

struct Figures {
  std::int64_t impressions = 0, clicks = 0, spend = 0;
  std::optional<std::int64_t> sales, orders;
};

struct Crossing {
  int counter = 0; // index into store::warnings::kCounters
  double current = 0, previous = 0, delta = 0;
};
// Relative thresholds are fractions of the previous value; absolute ones for conversion rate and
// ACOS are percentage points. A rate needs its divisor above 0 in both periods.
std::vector<Crossing> crossings(const Figures &current, const Figures &previous,
                                const store::warnings::Thresholds &t);

bool valid_ftype(const std::string &ftype);
int counter_index(const std::string &name); // -1 when unknown

// Per-entity totals of periods whose days are all written, per server. Completed days' facts are
// written once, whole accounts at a time, and never rewritten, so such a period's totals stay
// right; the periods that follow each day's change are read once, not at every request.
// Thresholds and held entities are applied after the cache, at every request.
class PeriodCache {
public:
  struct Key {
    std::int64_t account_id = 0;
    int level = 0;
    std::int64_t from = 0, to = 0; // local days
    auto operator<=>(const Key &) const = default;
  };
  // An entity's figures of the period, ordered by id.
  struct Entity {
    std::int64_t id = 0;
    Figures figures;
  };
  using Rows = std::shared_ptr<const std::vector<Entity>>;

  // About 64 bytes a row: the bound keeps the cache under some 25 MB.
  explicit PeriodCache(std::size_t max_rows = 400000) : max_rows_(max_rows) {}
  Rows find(const Key &k);
  void put(const Key &k, Rows rows);

private:
  struct Entry {
    Rows rows;
    std::uint64_t used = 0;
  };
  std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::size_t rows_ = 0, max_rows_;
  std::uint64_t clock_ = 0;
};

// Every crossing of the enterprise's held keywords ("keyword") or product ads ("product"), by
// account, entity id, then counter. Counters only count these; a detail page names its own rows.
struct Hit {
  int counter = 0;
  std::size_t account = 0; // index into Indicators::accounts
  std::int64_t id = 0;
  Crossing x;
};
struct Indicators {
  bool keywords = true;
  bool compared = false; // some account's facts reach back to the comparison period
  std::vector<store::warnings::AccountInfo> accounts;
  std::vector<Hit> hits;
};
Indicators indicators(store::Connection &c, std::int64_t enterprise_id,
                      const std::string &record_type, const std::string &ftype, std::int64_t now_ms,
                      PeriodCache *cache = nullptr);

// The detail rows of some of those hits, in their order.
Json detail_rows(store::Connection &c, std::int64_t enterprise_id, const Indicators &all,
                 const std::vector<const Hit *> &page);

} // namespace talvex::api::warnings
