#pragma once
// Named commands the UI may invoke through the bridge. Each takes one JSON object of camelCase
// arguments and answers one JSON value, or an error text that rejects the UI's promise.
#include "result.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace talvex {

// Keeps keys in the order they were added: some answers (the session view) have a fixed key
// order that other programs compare as text.
using Json = nlohmann::ordered_json;
using CommandHandler = std::function<Result<Json>(const Json &args)>;

class CommandRegistry {
public:
  void add(const std::string &name, CommandHandler handler);
  bool contains(const std::string &name) const;
  // Unknown names answer "command <name> not found", the text the UI reads as an older shell.
  Result<Json> dispatch(const std::string &name, const Json &args) const;

private:
  std::map<std::string, CommandHandler> handlers_;
};

// Emits an event with a JSON payload to every window. May be called from any thread; the
// platform layer carries it over to the UI thread.
using EventSink = std::function<void(const std::string &event, const Json &payload)>;

} // namespace talvex
