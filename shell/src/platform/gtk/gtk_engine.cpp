// The engine's view side: the script message channel, scripts in and out of the page and the
// hand-over to the UI thread. The rest is in web_view.cpp (context, settings, policies) and
// window.cpp (the window and its geometry).
#include "gtk_engine.hpp"

#include "app_config.hpp"

#include <cstdio>

namespace talvex::gtk {
namespace {

constexpr const char *kHandlerName = "talvexShell";

// Hands the page's address and message text to the core's on_page_message and answers the page's
// promise with the result string or the error text. A missing view or a non-string message reaches
// the core as an empty string, so the core makes the decision. Returning TRUE tells WebKit this
// handler has answered the reply on every path.
gboolean on_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                    gpointer data) {
  auto &engine = *static_cast<GtkEngine *>(data);
  // view() is null once forget_window has run after the window's destruction.
  const char *uri = engine.view() ? webkit_web_view_get_uri(engine.view()) : nullptr;
  char *text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto result = engine.events().on_page_message(uri ? uri : "", text ? text : "");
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

} // namespace

// events_ is set first because every signal handler connected here and in create_web_view calls
// events(). The handler is registered on scripts_ before the view exists. create_web_view passes
// scripts_ to the view and drops this reference, so afterwards scripts_ stays alive only through
// the view.
Status GtkEngine::create_view(const EngineOptions &options, EngineEvents &events) {
  events_ = &events;
  context_ = create_web_context(*this, options.automation);
  scripts_ = webkit_user_content_manager_new();
  g_signal_connect(scripts_, "script-message-with-reply-received::talvexShell",
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts_, kHandlerName,
                                                                         nullptr);
  view_ = create_web_view(*this, context_, scripts_, options.automation);
  // Kept alive by the window once it holds the view; until then by this reference.
  g_object_ref_sink(view_);
  return success();
}

// The expression evaluates to a function that posts its text through the handler registered in
// create_view.
std::string GtkEngine::message_channel_script() const {
  return "((channel) => (text) => channel.postMessage(text))"
         "(window.webkit.messageHandlers.talvexShell)";
}

// Needs create_view first, since scripts_ is null before then. The script runs at document start,
// in the top frame only, and only on pages under the asset origin.
void GtkEngine::add_startup_script(const std::string &source) {
  const std::string own_pages = std::string(app_config().asset_origin) + "/*";
  const char *allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript *script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(scripts_, script);
  webkit_user_script_unref(script);
}

void GtkEngine::navigate(const std::string &url) { webkit_web_view_load_uri(view_, url.c_str()); }

std::string GtkEngine::page_url() const {
  const char *uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void GtkEngine::evaluate_script(const std::string &source) {
  if (view_)
    webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The task lives on the heap until its source is removed, and drop then frees it. A zero delay
// queues it as an idle source. A delay such as 250 ms becomes a one-shot 250 ms timeout.
void GtkEngine::dispatch(std::function<void()> task, std::chrono::milliseconds delay) {
  auto *pending = new std::function<void()>(std::move(task));
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_REMOVE;
  };
  auto drop = [](gpointer data) { delete static_cast<std::function<void()> *>(data); };
  // Both are safe from any thread: the source goes to the default (UI) main context.
  if (delay.count() > 0)
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run, pending, drop);
  else
    g_idle_add_full(G_PRIORITY_DEFAULT, run, pending, drop);
}

// Must follow create_view. After this call, view_ is owned by the window.
Status GtkEngine::create_main_window() {
  window_ = create_gtk_window(*this, app_, view_);
  g_object_unref(view_); // the window holds it now
  return success();
}

std::optional<FitInput> GtkEngine::window_geometry() {
  if (!window_)
    return std::nullopt;
  return read_window_geometry(window_);
}

void GtkEngine::set_size(const FitResult &fit) {
  if (window_)
    apply_window_fit(window_, fit);
}

Status GtkEngine::show_window() {
  if (!window_)
    return Error{"no main window"};
  gtk_widget_show(GTK_WIDGET(window_));
  return success();
}

bool GtkEngine::window_visible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

void GtkEngine::bring_to_front() {
  if (!window_)
    return;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

// The destroy is deferred to the main loop, so it never runs inside a signal handler of the window
// or view, such as on_view_close. window_ is checked again when the task runs, because the window
// may already be gone by then.
void GtkEngine::close_window() {
  dispatch(
      [this] {
        if (window_)
          gtk_widget_destroy(GTK_WIDGET(window_)); // "destroy" forgets it
      },
      std::chrono::milliseconds(0));
}

// Destroying the window destroys its view too, so both pointers are cleared together.
void GtkEngine::forget_window() {
  window_ = nullptr;
  view_ = nullptr;
}

WebKitWebView *GtkEngine::hand_view_to_automation() {
  // The view is given out only once. Later calls, and any call after the window is gone, return
  // null.
  if (view_handed_to_automation_ || !view_)
    return nullptr;
  view_handed_to_automation_ = true;
  return view_;
}

// Ends g_application_run; run then reports failure() and exits with status 1.
void GtkEngine::fail(const std::string &reason) {
  failure_ = reason;
  g_application_quit(G_APPLICATION(app_));
}

// On failure, the GError's text goes into the returned error and the GError is freed.
Status GtkEngine::launch_on_desktop(const std::string &url) {
  GError *error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = "cannot open " + url + ": " + error->message;
    g_error_free(error);
    return Error{message};
  }
  return success();
}

} // namespace talvex::gtk
