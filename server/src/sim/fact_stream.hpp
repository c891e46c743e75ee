// Generates an account's facts on a background thread, in the order they are written and a batch
// at a time, so that the writer's thread only binds and inserts while the next batch is computed.
// At most a few batches wait in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/facts.hpp"

namespace talvex::sim {

// One campaign's facts on one day: its keyword and target rows, and either its product rows (a
// completed day with detail) or its hourly rows so far (today).
struct CampaignFacts {
  const FactCampaign *campaign = nullptr;
  bool detail = true;
  bool today = false;
  CampaignDay day;
  std::vector<ProductRow> products;
  std::vector<HourRow> hours;
};

// What to generate: the completed days first_day..last_day (inclusive) campaign by campaign, then
// today's hours before `hour`. Days before `detail_from` carry no product rows.
struct FactPlan {
  std::uint64_t seed = 0;
  const std::vector<FactCampaign> *campaigns = nullptr;
  std::int64_t first_day = 0, last_day = -1, today = 0;
  int hour = 0;
  std::int64_t detail_from = std::numeric_limits<std::int64_t>::min();
};

// Generates the plan sequentially, without a thread.
void generate_facts(const FactPlan &plan, const std::function<void(CampaignFacts &&)> &emit);

class FactStream {
public:
  explicit FactStream(FactPlan plan);
  ~FactStream(); // stops the generator and waits for it
  FactStream(const FactStream &) = delete;
  FactStream &operator=(const FactStream &) = delete;

  // The next batch in order; empty once everything was generated. Rethrows what the generator
  // threw.
  std::vector<CampaignFacts> next();

private:
  void run();

  FactPlan plan_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<CampaignFacts>> ready_;
  bool done_ = false, stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

} // namespace talvex::sim
