#pragma once
// A cheap test of whether anything in the database may have changed since a connection last
// looked: lets a read that costs tens of milliseconds answer again from memory while nothing was
// written, without any writer having to announce its changes.
#include <cstdint>

#include "store/database.hpp"

namespace talvex::store {

struct ReadStamp {
  const Connection *connection = nullptr;
  std::int64_t data_version = 0; // moves with every commit of another connection or process
  std::int64_t own_changes = 0;  // rows this connection changed, rolled back or not
  bool operator==(const ReadStamp &) const = default;
};

// Equal stamps taken on the same connection mean no commit happened in between. Stamps of
// different connections never compare equal.
ReadStamp read_stamp(Connection &c);

} // namespace talvex::store
