// The GTK side of start-up: the single-instance application. A first start hands its command line
// to the core; a later start's arguments reach the running instance over D-Bus and go to the core
// as a second start.
#include "app_config.hpp"
#include "gtk_engine.hpp"
#include "platform.hpp"
#include "shell_core.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace talvex::gtk {
namespace {

struct Instance {
  GtkEngine *engine = nullptr;
  ShellCore *core = nullptr;
  bool started = false;
};

std::vector<std::string> command_line_arguments(GApplicationCommandLine *command_line) {
  int argc = 0;
  char **argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

int on_command_line(GApplication *, GApplicationCommandLine *command_line, gpointer data) {
  auto &instance = *static_cast<Instance *>(data);
  auto argv = command_line_arguments(command_line);
  if (instance.started) {
    instance.core->second_start(argv);
    return 0;
  }
  instance.started = true;
  if (auto started = instance.core->first_start(argv); !started) {
    instance.engine->fail(started.error());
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

  // The single-instance guard: a second start forwards its command line to the running instance
  // and ends.
  GtkApplication *app = gtk_application_new(std::string(config.application_id).c_str(),
                                            G_APPLICATION_HANDLES_COMMAND_LINE);
  // Never freed: the detached session watcher may still hold the core's event sink at exit.
  auto *instance = new Instance();
  instance->engine = new GtkEngine(app);
  ShellCore::Options options;
  if (const char *probe = g_getenv("TALVEX_STARTUP_PROBE"))
    options.startup_probe = probe;
  instance->core = new ShellCore(*instance->engine, std::move(options));
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), instance);

  // Runs until the main window closes.
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (const auto &failure = instance->engine->failure()) {
    std::fprintf(stderr, "talvex-ads: the application could not be run: %s\n", failure->c_str());
    return 1;
  }
  return status;
}
