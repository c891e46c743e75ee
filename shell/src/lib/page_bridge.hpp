#pragma once
// The page's side of the bridge, the same for every engine: the script that gives the
// application's own pages window.talvexShell = {invoke, listen}, the origin check for incoming
// messages and the script that delivers an event to the page's listeners.
#include "command_registry.hpp"

#include <string>
#include <string_view>

namespace talvex {

inline constexpr const char *kForeignPageRefusal = "command refused: foreign page";

// `channel` is a JavaScript function expression of one argument, the message text, returning a
// promise of the reply text; it rejects with the error text. It is the engine's own way to post.
std::string bridge_script(std::string_view channel);

// Reports start-up marks to a loopback listener (base ends with "/"): "first-script" when the
// first page script runs, "app-root" when the UI's root element has rendered content.
std::string startup_probe_script(const std::string &base);

// A start-up probe address from the environment: only http://127.0.0.1:<port>[/...] is taken;
// the answer ends with "/". Empty for anything else.
std::string startup_probe_base(std::string_view value);

// Pages of the application's own origin (the asset origin followed by "/").
bool is_own_page(std::string_view url);

// Only the application's own pages may run commands: anything else is refused unread.
Result<std::string> answer_page_message(const CommandRegistry &registry, std::string_view page_url,
                                        std::string_view text);

// The script that hands `payload` to every listener of `event` in a page with the bridge.
std::string event_script(const std::string &event, const Json &payload);

} // namespace talvex
