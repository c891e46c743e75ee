/*
 * Produces a plan's campaign-day facts. generate_facts walks the completed days in order, then
 * today's hours so far. FactStream runs that walk on its own thread, packs the facts into batches
 * of 256, and queues at most four batches under one mutex and condition variable. next() takes
 * batches from the front of the queue, and the destructor sets stopping_ so the generator leaves
 * at its next hand-over.
 */
#include "sim/fact_stream.hpp"

#include <functional>

namespace talvex::sim {

namespace {
// Campaign days per batch, and batches generated ahead of the writer: a few megabytes in all.
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchesAhead = 4;
} // namespace

void generate_facts(const FactPlan &plan, const std::function<void(CampaignFacts &&)> &emit) {
  for (std::int64_t d = plan.first_day; d <= plan.last_day; ++d)
    for (const FactCampaign &c : *plan.campaigns) {
      if (d < c.from_day || d > c.until_day)
        continue;
      CampaignFacts f{.campaign = &c, .detail = d >= plan.detail_from, .today = false,
                      .day = campaign_day(plan.seed, c, d)};
      // A campaign-day in which nothing served is not emitted, and its product rows are never
      // computed.
      if (f.day.rows.empty())
        continue;
      if (f.detail)
        product_rows(plan.seed, c, f.day, f.products);
      emit(std::move(f));
    }
  // Hour 0 means today has no completed hours yet, so only the completed days are produced.
  if (plan.hour <= 0)
    return;
  for (const FactCampaign &c : *plan.campaigns) {
    if (plan.today < c.from_day || plan.today > c.until_day)
      continue;
    CampaignFacts f{.campaign = &c, .detail = true, .today = true,
                    .day = campaign_day(plan.seed, c, plan.today)};
    hourly_rows(plan.seed, c, f.day, plan.hour, f.hours);
    if (f.hours.empty())
      continue;
    emit(std::move(f));
  }
}

// thread_ is declared last, so the thread starts only after the mutex, the queue and the flags are
// initialised.
FactStream::FactStream(FactPlan plan) : plan_(plan), thread_([this] { run(); }) {}

FactStream::~FactStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

namespace {
struct Stopped {};
} // namespace

void FactStream::run() {
  std::vector<CampaignFacts> batch;
  auto hand_over = [&] {
    std::unique_lock lock(mutex_);
    // Waits while four batches are queued. On stop it throws Stopped, which unwinds out of
    // generate_facts.
    changed_.wait(lock, [&] { return stopping_ || ready_.size() < kBatchesAhead; });
    if (stopping_)
      throw Stopped{};
    ready_.push_back(std::move(batch));
    batch.clear();
    changed_.notify_all();
  };
  try {
    generate_facts(plan_, [&](CampaignFacts &&f) {
      batch.push_back(std::move(f));
      if (batch.size() >= kBatchSize)
        hand_over();
    });
    if (!batch.empty())
      hand_over();
  } catch (const Stopped &) {
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  // done_ is set on every exit path, so a waiting next() always wakes up.
  done_ = true;
  changed_.notify_all();
}

std::vector<CampaignFacts> FactStream::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || done_; });
  if (!ready_.empty()) {
    std::vector<CampaignFacts> out = std::move(ready_.front());
    ready_.pop_front();
    // Wakes the generator in case it was waiting for room in the queue.
    changed_.notify_all();
    return out;
  }
  if (error_)
    std::rethrow_exception(error_);
  // An empty batch means the generation is finished.
  return {};
}

} // namespace talvex::sim
