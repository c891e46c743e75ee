// The web context, the embedded asset scheme, the web view with its settings and the policies
// that keep the view on the application's own pages.
#include "app_config.hpp"
#include "asset_table.hpp"
#include "external_url.hpp"
#include "shell.hpp"

#include <cstring>
#include <string_view>

namespace talvex::gtk {
namespace {

void serve_asset_request(WebKitURISchemeRequest *request, gpointer) {
  const char *raw_path = webkit_uri_scheme_request_get_path(request);
  char *path = g_uri_unescape_string(raw_path ? raw_path : "/", nullptr);
  auto served = serve_asset(embedded_assets(), path ? path : "/");
  g_free(path);
  if (!served) {
    GError *error = g_error_new_literal(
        WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto *body = new std::string(std::move(served.value().body));
  const auto size = static_cast<gint64>(body->size());
  GBytes *bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string *>(data); },
      body);
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, size);
  std::string type(served.value().content_type);
  if (type.starts_with("text/") || type == "application/json")
    type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Schemes the view itself loads; anything else is handed to the desktop or dropped.
bool view_loads_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == app_config().asset_scheme ||
         scheme == "about" || scheme == "data" || scheme == "blob";
}

std::string uri_scheme(const char *uri) {
  char *scheme = g_uri_parse_scheme(uri);
  std::string out = scheme ? scheme : "";
  g_free(scheme);
  for (char &c : out)
    c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  auto *navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest *request = webkit_navigation_action_get_request(action);
  const char *uri = webkit_uri_request_get_uri(request);
  if (!uri)
    return FALSE;

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window: addresses on the allow-list open on the desktop, the rest nowhere.
    auto opened = open_external_url(uri);
    if (!opened)
      g_warning("%s", opened.error().c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  const std::string scheme = uri_scheme(uri);
  if (view_loads_scheme(scheme))
    return FALSE;
  // The window navigated to a link the view cannot show (the family's launcher, a mail address,
  // the seller program): hand it to the program that owns the scheme, as a browser would. The
  // launcher link is the one the UI opens this way on purpose; others pass the allow-list.
  if (scheme == "talvex-launcher") {
    GError *error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      g_warning("cannot open %s: %s", uri, error->message);
      g_error_free(error);
    }
  } else {
    auto opened = open_external_url(uri);
    if (!opened)
      g_warning("%s", opened.error().c_str());
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open() asks for a new view without a new-window policy decision: same rule, no window.
GtkWidget *on_create(WebKitWebView *, WebKitNavigationAction *action, gpointer) {
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && *uri) {
    auto opened = open_external_url(uri);
    if (!opened)
      g_warning("%s", opened.error().c_str());
  }
  return nullptr;
}

WebKitWebView *on_automation_create_web_view(WebKitAutomationSession *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  // The driver gets the main window's view, once; the program has no other windows.
  if (shell.main_view_handed_to_automation || !shell.main_view)
    return nullptr;
  shell.main_view_handed_to_automation = true;
  return shell.main_view;
}

void on_automation_started(WebKitWebContext *, WebKitAutomationSession *session, gpointer data) {
  const AppConfig &config = app_config();
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config.product_name).c_str());
  webkit_application_info_set_version(info, 0, 1, 4);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

std::string data_dir(const char *base, const char *leaf) {
  char *path = g_build_filename(base, "talvex-ads", leaf, nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

} // namespace

WebKitWebContext *create_web_context(Shell &shell) {
  // Persistent storage (language, theme, column preferences, tokens) under the user's data
  // directory; the HTTP cache under the cache directory.
  const std::string data = data_dir(g_get_user_data_dir(), "webview");
  const std::string cache = data_dir(g_get_user_cache_dir(), "webview");
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // One page of our own: the document-viewer model keeps WebKit's memory caches small.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(context, FALSE);

  const std::string scheme(app_config().asset_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset_request, nullptr,
                                         nullptr);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  // Secure: a secure context for Web Crypto and loopback fetches. CORS-enabled: the page's own
  // origin may make cross-origin requests to the server.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  webkit_web_context_set_automation_allowed(context, shell.automation ? TRUE : FALSE);
  if (shell.automation)
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  return context;
}

WebKitWebView *create_web_view(Shell &shell) {
  WebKitSettings *settings = webkit_settings_new();
  // Measured on the target machines: software rendering saves ~65 MB and ~60 ms at start-up
  // and the UI has no animation that needs the GPU.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("TALVEX_DEVTOOLS") != nullptr);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                            "settings", settings, "user-content-manager", manager,
                                            "is-controlled-by-automation",
                                            shell.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  install_bridge(shell, manager, view);
  g_object_unref(manager);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  shell.views.push_back(view);
  return view;
}

Status open_external_url(const std::string &url) {
  auto checked = check_external_url(url);
  if (!checked)
    return Error{checked.error()};
  GError *error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = std::string("cannot open ") + url + ": " + error->message;
    g_error_free(error);
    return Error{message};
  }
  return success();
}

} // namespace talvex::gtk
