// Start-up of the shell: the single-instance application, the deep-link and open-external-URL
// facilities, the shared pending lists, the commands, the main window and the setup step.
#include "app_config.hpp"
#include "platform.hpp"
#include "shell.hpp"

#if __has_include("session_commands.hpp")
#include "session_commands.hpp"
#define TALVEX_HAVE_SESSION_COMMANDS 1
#endif
#if __has_include("session_watcher.hpp")
#include "session_watcher.hpp"
#define TALVEX_HAVE_SESSION_WATCHER 1
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace talvex::gtk {
namespace {

constexpr std::string_view kAutomationFlag = "--automation";

std::vector<std::string> command_line_arguments(GApplicationCommandLine *command_line) {
  int argc = 0;
  char **argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

// Loopback address for start-up marks, or empty: only http://127.0.0.1:<port>/... is accepted.
std::string startup_probe_from_environment() {
  const char *value = g_getenv("TALVEX_STARTUP_PROBE");
  if (!value || !*value)
    return {};
  GUri *uri = g_uri_parse(value, G_URI_FLAGS_NONE, nullptr);
  bool ok = uri && std::strcmp(g_uri_get_scheme(uri), "http") == 0 && g_uri_get_host(uri) &&
            std::strcmp(g_uri_get_host(uri), "127.0.0.1") == 0 && g_uri_get_port(uri) > 0;
  if (uri)
    g_uri_unref(uri);
  if (!ok) {
    std::fprintf(stderr, "talvex-ads: TALVEX_STARTUP_PROBE ignored (not a loopback http URL)\n");
    return {};
  }
  std::string base = value;
  if (!base.ends_with('/'))
    base += '/';
  return base;
}

// The UI's own facilities besides the five commands.
void register_own_commands(Shell &shell) {
  shell.commands.add("open_external_url", [](const Json &args) -> Result<Json> {
    auto url = args.find("url");
    if (url == args.end() || !url->is_string())
      return Error{"open_external_url needs a string url"};
    auto opened = open_external_url(url->get<std::string>());
    if (!opened)
      return Error{opened.error()};
    return Json(nullptr);
  });
  shell.commands.add("show_main_window", [&shell](const Json &) -> Result<Json> {
    bring_to_front(shell.main_window);
    return Json(nullptr);
  });
  shell.commands.add("set_close_guard", [&shell](const Json &args) -> Result<Json> {
    auto enabled = args.find("enabled");
    if (enabled == args.end() || !enabled->is_boolean())
      return Error{"set_close_guard needs a boolean enabled"};
    shell.close_guard = enabled->get<bool>();
    return Json(nullptr);
  });
  shell.commands.add("close_main_window", [&shell](const Json &) -> Result<Json> {
    if (!shell.main_window)
      return Error{"no main window"};
    close_main_window(shell);
    return Json(nullptr);
  });
  shell.commands.add("get_app_version", [](const Json &) -> Result<Json> {
    return Json(std::string(app_config().version));
  });
}

// Setup step: runs once on the UI thread after the window is built, before the first UI event.
Status setup(Shell &shell) {
  if (shell.main_window) {
    auto fitted = fit_window(shell.main_window);
    if (!fitted)
      return fitted;
    shell.remembered_monitor = window_monitor(shell.main_window);
    attach_monitor_watch(shell);
    gtk_widget_show(GTK_WIDGET(shell.main_window));
    if (!gtk_widget_get_visible(GTK_WIDGET(shell.main_window)))
      return Error{"the main window cannot be shown"};
  }
#ifdef TALVEX_HAVE_SESSION_WATCHER
  // Without the thread the program still runs, only without change events.
  (void)start_session_watcher(make_event_sink(shell), std::chrono::seconds(2));
#endif
  shell.links->queue_start_links();
  return success();
}

// The first start, in the primary instance: build everything and run the setup step.
Status start(Shell &shell, const std::vector<std::string> &argv) {
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == kAutomationFlag)
      shell.automation = true;
  shell.startup_probe = startup_probe_from_environment();
  shell.links->record_first_start(argv);

  shell.context = create_web_context(shell);
  shell.main_view = create_web_view(shell);
  shell.main_window = create_main_window(shell, shell.main_view);
  attach_close_guard(shell);
  shell.links->set_hooks({make_event_sink(shell), [&shell] { bring_to_front(shell.main_window); }});
  webkit_web_view_load_uri(shell.main_view, std::string(app_config().start_page).c_str());
  return setup(shell);
}

int on_command_line(GApplication *app, GApplicationCommandLine *command_line, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  auto argv = command_line_arguments(command_line);
  if (shell.started) {
    // A second start handed its arguments over: classify and queue them, never act on them.
    shell.links->on_second_start(argv);
    return 0;
  }
  shell.started = true;
  auto started = start(shell, argv);
  if (!started) {
    shell.fatal = started.error();
    g_application_quit(app);
    return 1;
  }
  return 0;
}

} // namespace
} // namespace talvex::gtk

int talvex::platform::run(int argc, char **argv) {
  using namespace talvex;
  using namespace talvex::gtk;
  const AppConfig &config = app_config();
  g_set_prgname("talvex-ads");
  g_set_application_name(std::string(config.product_name).c_str());

  // Never freed: the detached watcher thread may still hold the event sink at exit.
  auto *shell = new Shell();
  // 1-2. The application and its single-instance guard: a second start forwards its command
  // line to the running instance and ends.
  shell->app = gtk_application_new(std::string(config.application_id).c_str(),
                                   G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(shell->app, "command-line", G_CALLBACK(on_command_line), shell);
  // 3-5. Deep-link facility, open-external-URL facility (the open_external_url command below)
  // and the two pending lists.
  shell->sso_results = std::make_shared<PendingSsoResults>();
  shell->handoff_tickets = std::make_shared<PendingHandoffTickets>();
  shell->links = std::make_shared<DeepLinks>(shell->sso_results, shell->handoff_tickets);
  // 6. Commands; the setup step runs in the command-line handler of the first start.
#ifdef TALVEX_HAVE_SESSION_COMMANDS
  register_session_commands(shell->commands);
#endif
  register_link_commands(shell->commands, shell->links);
  register_own_commands(*shell);

  // 7. Run until the main window closes.
  int status = g_application_run(G_APPLICATION(shell->app), argc, argv);
  if (shell->fatal) {
    std::fprintf(stderr, "talvex-ads: the application could not be run: %s\n",
                 shell->fatal->c_str());
    return 1;
  }
  return status;
}
