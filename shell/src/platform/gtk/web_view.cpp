// The web context, the embedded asset scheme, the web view with its settings, and the glue that
// asks the core where a navigation may go.
#include "app_config.hpp"
#include "asset_table.hpp"
#include "gtk_engine.hpp"

#include <string>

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

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri)
    return FALSE;
  auto &engine = *static_cast<GtkEngine *>(data);
  if (engine.events().on_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open() asks for a new view without a new-window policy decision: same rule, no window.
GtkWidget *on_create(WebKitWebView *, WebKitNavigationAction *action, gpointer data) {
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<GtkEngine *>(data)->events().on_navigation(uri ? uri : "", true);
  return nullptr;
}

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
  auto &engine = *static_cast<GtkEngine *>(data);
  if (event == WEBKIT_LOAD_STARTED)
    engine.events().on_page_reset();
  else if (event == WEBKIT_LOAD_FINISHED)
    engine.events().on_page_loaded();
}

void on_web_process_terminated(WebKitWebView *, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<GtkEngine *>(data)->events().on_page_reset();
}

// The page (window.close()) or a driver closing the view: the same as closing the window.
void on_view_close(WebKitWebView *, gpointer data) {
  auto &engine = *static_cast<GtkEngine *>(data);
  if (engine.events().on_close_requested())
    engine.close_window();
}

WebKitWebView *on_automation_create_web_view(WebKitAutomationSession *, gpointer data) {
  return static_cast<GtkEngine *>(data)->hand_view_to_automation();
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

WebKitWebContext *create_web_context(GtkEngine &engine, bool automation) {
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

  webkit_web_context_set_automation_allowed(context, automation ? TRUE : FALSE);
  if (automation)
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &engine);
  return context;
}

WebKitWebView *create_web_view(GtkEngine &engine, WebKitWebContext *context,
                               WebKitUserContentManager *scripts, bool automation) {
  WebKitSettings *settings = webkit_settings_new();
  // Measured on the target machines: software rendering saves ~65 MB and ~60 ms at start-up
  // and the UI has no animation that needs the GPU.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("TALVEX_DEVTOOLS") != nullptr);
  // Web features the UI does not use: the web process then loads and initialises less.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);

  auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", settings, "user-content-manager", scripts,
                                            "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(scripts);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &engine);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &engine);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &engine);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &engine);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &engine);
  return view;
}

} // namespace talvex::gtk
