// The command bridge and the event channel between the shell and the page.
//
// The page gets window.talvexShell = {invoke, listen} before any of its own scripts run. invoke
// posts {"command", "args"} to a script message handler with reply and resolves with the
// command's JSON result, or rejects with the error text. Events are dispatched into the page by
// evaluating a call of the bridge's dispatcher. Only pages of the application's own origin get
// the bridge; a message from any other page is refused.
#include "app_config.hpp"
#include "bridge_message.hpp"
#include "shell.hpp"

#include <algorithm>
#include <string>

namespace talvex::gtk {
namespace {

constexpr const char *kHandlerName = "talvexShell";

// Installed at document start in the top frame of the application's own pages.
constexpr const char *kBridgeScript = R"JS((() => {
  if (window.talvexShell) return;
  const channel = window.webkit.messageHandlers.talvexShell;
  const listeners = new Map();
  const invoke = (command, args) => {
    let message;
    try {
      message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('invalid arguments for ' + command + ': ' + (e && e.message));
    }
    return channel.postMessage(message).then(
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

// Reports start-up marks to a loopback listener when TALVEX_STARTUP_PROBE names one: the moment
// the first page script runs and the moment the UI's root element has rendered content.
constexpr const char *kProbeScript = R"JS((() => {
  const base = %s;
  const mark = (name) => {
    try { fetch(base + name, { method: 'POST', mode: 'no-cors', keepalive: true, body: String(performance.now()) }); } catch (e) {}
  };
  mark('first-script');
  const rendered = () => { const root = document.getElementById('root'); return !!(root && root.firstElementChild); };
  const observer = new MutationObserver(() => { if (rendered()) { observer.disconnect(); mark('app-root'); } });
  observer.observe(document, { childList: true, subtree: true });
})();)JS";

struct ViewBridge {
  Shell *shell;
  WebKitWebView *view;
};

bool is_own_page(WebKitWebView *view) {
  const char *uri = webkit_web_view_get_uri(view);
  const std::string origin = std::string(app_config().asset_origin) + "/";
  return uri && std::string_view(uri).starts_with(origin);
}

gboolean on_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                    gpointer data) {
  auto *bridge = static_cast<ViewBridge *>(data);
  if (!is_own_page(bridge->view)) {
    webkit_script_message_reply_return_error_message(reply, "command refused: foreign page");
    return TRUE;
  }
  char *text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto result = handle_bridge_message(bridge->shell->commands, text ? text : "");
  g_free(text);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return TRUE;
  }
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), result.value().c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

struct PendingEvent {
  Shell *shell;
  std::string script;
};

gboolean dispatch_event(gpointer data) {
  auto *event = static_cast<PendingEvent *>(data);
  for (WebKitWebView *view : event->shell->views)
    if (is_own_page(view))
      webkit_web_view_evaluate_javascript(view, event->script.c_str(),
                                          static_cast<gssize>(event->script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

} // namespace

void install_bridge(Shell &shell, WebKitUserContentManager *manager, WebKitWebView *view) {
  const std::string own_pages = std::string(app_config().asset_origin) + "/*";
  const char *allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript *script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  if (!shell.startup_probe.empty()) {
    const std::string base = to_script_json(shell.startup_probe);
    char *probe = g_strdup_printf(kProbeScript, base.c_str());
    WebKitUserScript *marks =
        webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    g_free(probe);
    webkit_user_content_manager_add_script(manager, marks);
    webkit_user_script_unref(marks);
  }

  auto *bridge = new ViewBridge{&shell, view};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::talvexShell", G_CALLBACK(on_message), bridge,
      [](gpointer data, GClosure *) { delete static_cast<ViewBridge *>(data); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
}

EventSink make_event_sink(Shell &shell) {
  Shell *target = &shell;
  return [target](const std::string &event, const Json &payload) {
    auto *pending =
        new PendingEvent{target, "window.__talvexShellDispatch && window.__talvexShellDispatch(" +
                                     to_script_json(event) + ", " + to_script_json(payload) + ");"};
    // Runs at once on the UI thread, or is queued to it from any other thread.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, dispatch_event, pending,
                               [](gpointer data) { delete static_cast<PendingEvent *>(data); });
  };
}

} // namespace talvex::gtk
