/*
 * Builds the scripts injected into the application's pages and decides which page messages get an
 * answer. The bridge script defines window.talvexShell: invoke posts a JSON text through the
 * engine's channel, and listen registers handlers. It also defines a hidden dispatcher, which
 * event_script calls to deliver shell events. The probe script reports startup milestones to a
 * loopback base address. A message is answered only when the sending page's URL lies under the
 * asset origin; any other page gets the refusal text.
 */
#include "page_bridge.hpp"

#include "app_config.hpp"
#include "bridge_message.hpp"

#include <algorithm>
#include <charconv>

namespace talvex {
namespace {

// Installed at document start in the top frame of the application's own pages. %CHANNEL% is the
// engine's post function.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.talvexShell) return;
  const post = %CHANNEL%;
  const listeners = new Map();
  const invoke = (command, args) => {
    let message;
    try {
      message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('invalid arguments for ' + command + ': ' + (e && e.message));
    }
    return post(message).then(
      (reply) => JSON.parse(reply),
      (error) => { throw error && typeof error.message === 'string' ? error.message : String(error); });
  };
  const listen = (event, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return () => { const set = listeners.get(name); if (set) set.delete(entry); };
  };
  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of Array.from(set)) {
      try { handler(payload); } catch (e) { console.error('talvexShell listener for ' + event, e); }
    }
  };
  Object.defineProperty(window, 'talvexShell', {
    value: Object.freeze({ invoke, listen }), enumerable: true, writable: false, configurable: false,
  });
  Object.defineProperty(window, '__talvexShellDispatch', {
    value: dispatch, enumerable: false, writable: false, configurable: false,
  });
  // Links that would open a new window go to the desktop instead, through the allow-list
  // (so a refused address, such as tel:, opens nothing). Page handlers run first.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!anchor || anchor.target !== '_blank') return;
    if (!/^(https?:|mailto:|tel:)/i.test(anchor.href)) return;
    event.preventDefault();
    invoke('open_external_url', { url: anchor.href }).catch((error) =>
      console.warn('talvexShell: ' + error));
  });
})();)JS";

// Posts "first-script" when it runs and "app-root" once #root has a child element, each with
// performance.now() as the body. Requests are no-cors with keepalive, their responses are never
// read, and fetch errors are swallowed.
constexpr std::string_view kProbeScript = R"JS((() => {
  const base = %BASE%;
  const mark = (name) => {
    try { fetch(base + name, { method: 'POST', mode: 'no-cors', keepalive: true, body: String(performance.now()) }); } catch (e) {}
  };
  mark('first-script');
  const rendered = () => { const root = document.getElementById('root'); return !!(root && root.firstElementChild); };
  const observer = new MutationObserver(() => { if (rendered()) { observer.disconnect(); mark('app-root'); } });
  observer.observe(document, { childList: true, subtree: true });
})();)JS";

// Replaces only the first occurrence of the slot; each template holds its slot once.
std::string fill(std::string_view text, std::string_view slot, std::string_view value) {
  std::string out(text);
  out.replace(out.find(slot), slot.size(), value);
  return out;
}

} // namespace

std::string bridge_script(std::string_view channel) {
  return fill(kBridgeScript, "%CHANNEL%", channel);
}

std::string startup_probe_script(const std::string &base) {
  // The base is inserted as a JSON string literal, so quotes or non-ASCII in it cannot break the
  // script's syntax.
  return fill(kProbeScript, "%BASE%", to_script_json(base));
}

std::string startup_probe_base(std::string_view value) {
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (!value.starts_with(kPrefix))
    return {};
  const std::string_view rest = value.substr(kPrefix.size());
  const std::size_t port_end = std::min(rest.find('/'), rest.size());
  unsigned port = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + port_end, port);
  // Refused: trailing non-digits such as "8080abc", port 0, and values above 65535 such as
  // "99999", which still fits in an unsigned.
  if (ec != std::errc{} || end != rest.data() + port_end || port == 0 || port > 65535)
    return {};
  std::string base(value);
  if (!base.ends_with('/'))
    base += '/';
  return base;
}

bool is_own_page(std::string_view url) {
  const std::string_view origin = app_config().asset_origin;
  return url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

Result<std::string> answer_page_message(const CommandRegistry &registry, std::string_view page_url,
                                        std::string_view text) {
  if (!is_own_page(page_url))
    return Error{kForeignPageRefusal};
  return handle_bridge_message(registry, text);
}

std::string event_script(const std::string &event, const Json &payload) {
  // The && guard makes an event sent before the bridge script has run do nothing. The event name
  // and payload are both JSON-encoded into the call.
  return "window.__talvexShellDispatch && window.__talvexShellDispatch(" + to_script_json(event) +
         ", " + to_script_json(payload) + ");";
}

} // namespace talvex
