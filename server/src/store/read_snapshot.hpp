#pragma once
// One read transaction over the statements of its lifetime: figures summed from several queries
// come from the same state of the facts, and the statements share one lock instead of taking
// one each. Nothing when the connection is inside a transaction already.
#include "store/database.hpp"

namespace talvex::store {

class ReadSnapshot {
public:
  explicit ReadSnapshot(Connection &c);
  ReadSnapshot(const ReadSnapshot &) = delete;
  ReadSnapshot &operator=(const ReadSnapshot &) = delete;
  ~ReadSnapshot();

private:
  Connection &c_;
  bool owned_ = false;
};

} // namespace talvex::store
