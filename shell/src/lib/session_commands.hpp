#pragma once
// The three session commands of the bridge: `read_session_credential`,
// `write_session_credential` and `clear_session_credential`. Each operation works in the session
// directory as it is at that moment.
#include "command_registry.hpp"
#include "session_record.hpp"

namespace talvex {

void register_session_commands(CommandRegistry &registry);

struct SessionWriteArgs {
  Session record; // `version` and `updatedAt` are set by the write
  std::optional<SessionWriteGuard> guard;
};

// Checks `write_session_credential`'s arguments before anything touches a file: required members
// present with their types, integers without fraction or exponent.
Result<SessionWriteArgs> parse_session_write_args(const Json &args);

} // namespace talvex
