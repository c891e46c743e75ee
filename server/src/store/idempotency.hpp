#pragma once
// SQL of the intent-key ledger: one row per (organisation, kind, key) naming the first request's
// payload digest, its state and, once done, its answer.
//   pending      the first request is running
//   done         finished; repeats are answered with the stored status and response
//   interrupted  the outcome is not known (the process ended mid-way, or the platform's answer was
//                lost); repeats are refused until the change is reconciled
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"

namespace talvex::store {

struct IntentKey {
  int64_t company_id = 0;
  std::string kind;
  std::string key;
};

struct IntentRecord {
  std::string state;
  std::string payload_hash;
  int64_t status = 0;
  std::optional<std::string> response;
};

// Claims the key as pending; when it was claimed before, returns what is recorded instead.
std::optional<IntentRecord> claim_intent(Connection &c, const IntentKey &k,
                                         std::string_view payload_hash, int64_t user_id,
                                         int64_t now);
// Frees a pending key (nothing happened; a corrected retry may use it), or an interrupted one
// whose change is known not to have happened.
void release_intent(Connection &c, const IntentKey &k);
void complete_intent(Connection &c, const IntentKey &k, int64_t status,
                     const std::optional<std::string> &response, int64_t now);
// The outcome is uncertain: repeats are refused until complete_intent() records one.
void mark_intent_uncertain(Connection &c, const IntentKey &k);
// After a restart: every pending key becomes interrupted.
void interrupt_pending_intents(Connection &c);

} // namespace talvex::store
