/*
 * Opens a transaction only when none is open and commits it at destruction; a failed commit is
 * logged, not thrown.
 */
#include "store/read_snapshot.hpp"

#include <cstdio>

namespace talvex::store {

ReadSnapshot::ReadSnapshot(Connection &c) : c_(c) {
  if (!c_.in_transaction()) {
    c_.exec_script("BEGIN");
    owned_ = true;
  }
}

ReadSnapshot::~ReadSnapshot() {
  if (!owned_)
    return;
  try {
    c_.exec_script("COMMIT");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[store] could not end a read: %s\n", e.what());
  }
}

} // namespace talvex::store
