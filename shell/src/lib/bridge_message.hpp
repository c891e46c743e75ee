#pragma once
// The wire format between the page's window.talvexShell and the shell: the page posts one JSON
// text {"command": name, "args": {...}}; the shell answers with the JSON text of the result, or
// an error text that rejects the page's promise.
#include "command_registry.hpp"

#include <string>
#include <string_view>

namespace talvex {

struct BridgeCall {
  std::string command;
  Json args; // always an object
};

Result<BridgeCall> parse_bridge_message(std::string_view text);

// Parses, dispatches and encodes: the JSON text of the result or the error text.
Result<std::string> handle_bridge_message(const CommandRegistry &registry, std::string_view text);

// JSON text safe to embed in a script: ASCII only, invalid UTF-8 replaced.
std::string to_script_json(const Json &value);

} // namespace talvex
