/*
 * Maps command names to handlers. add replaces any handler already under that name, and dispatch
 * looks names up exactly, case included.
 */
#include "command_registry.hpp"

namespace talvex {

void CommandRegistry::add(const std::string &name, CommandHandler handler) {
  handlers_[name] = std::move(handler);
}

bool CommandRegistry::contains(const std::string &name) const { return handlers_.count(name) > 0; }

Result<Json> CommandRegistry::dispatch(const std::string &name, const Json &args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end())
    return Error{"command " + name + " not found"};
  return it->second(args);
}

} // namespace talvex
