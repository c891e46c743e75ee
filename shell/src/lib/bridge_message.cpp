/*
 * Turns one bridge text into a command name plus an argument object, runs it through the registry,
 * and encodes the answer as script-safe JSON. Every failure, from malformed JSON to a throwing
 * handler, becomes an Error text.
 */
#include "bridge_message.hpp"

#include <exception>

namespace talvex {

Result<BridgeCall> parse_bridge_message(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object and is
  // refused below.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object())
    return Error{"invalid command message"};
  auto command = message.find("command");
  if (command == message.end() || !command->is_string() ||
      command->get_ref<const std::string &>().empty())
    return Error{"invalid command message: missing command name"};
  BridgeCall call{command->get<std::string>(), Json::object()};
  auto args = message.find("args");
  // A missing or null "args" both leave the empty object, so handlers always receive an object.
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object())
      return Error{"invalid arguments for " + call.command + ": expected a JSON object"};
    call.args = *args;
  }
  return call;
}

Result<std::string> handle_bridge_message(const CommandRegistry &registry, std::string_view text) {
  auto call = parse_bridge_message(text);
  if (!call)
    return Error{call.error()};
  try {
    auto result = registry.dispatch(call.value().command, call.value().args);
    if (!result)
      return Error{result.error()};
    return to_script_json(result.value());
  } catch (const std::exception &e) {
    // A handler must not take the UI thread down with it.
    return Error{call.value().command + " failed: " + e.what()};
  }
}

std::string to_script_json(const Json &value) {
  // Output is compact (indent -1). Non-ASCII is escaped, and invalid UTF-8 is replaced instead of
  // throwing.
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

} // namespace talvex
