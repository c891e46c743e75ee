/*
 * `ShellCore` connects the web engine to the command registry, the deep-link handler and the
 * session watcher, and answers the engine's callbacks. The constructor registers every command.
 * `first_start` then creates the view, adds startup scripts, starts navigation and builds the
 * window, after which `setup` fits the window, schedules the reveal, starts the watcher and queues
 * the start links. The flags `window_open_`, `revealed_` and `close_guard_` are shared by the
 * commands and callbacks and decide whether scripts run, whether the window is shown and whether a
 * close is allowed.
 */
#include "shell_core.hpp"

#include "app_config.hpp"
#include "external_url.hpp"
#include "navigation_policy.hpp"
#include "page_bridge.hpp"
#include "session_commands.hpp"
#include "session_watcher.hpp"

#include <cstdio>

namespace talvex {
namespace {

// The flag is matched anywhere after `argv[0]`.
constexpr std::string_view kAutomationFlag = "--automation";

// Tells the shell once the UI's root element has content, so the window first appears painted.
constexpr const char *kFirstContentScript = R"JS((() => {
  const ready = () => { const root = document.getElementById('root'); return !!(root && root.firstElementChild); };
  const tell = () => window.talvexShell.invoke('main_window_content_ready').catch(() => {});
  const observer = new MutationObserver(() => { if (ready()) { observer.disconnect(); tell(); } });
  observer.observe(document, { childList: true, subtree: true });
})();)JS";

void warn(const std::string &message) { std::fprintf(stderr, "talvex-ads: %s\n", message.c_str()); }

} // namespace

ShellCore::ShellCore(WebEngine &engine, Options options)
    : engine_(engine), options_(std::move(options)),
      sso_results_(std::make_shared<PendingSsoResults>()),
      handoff_tickets_(std::make_shared<PendingHandoffTickets>()),
      links_(std::make_shared<DeepLinks>(sso_results_, handoff_tickets_)) {
  // If the caller supplied no starter, a default one polls every two seconds.
  if (!options_.start_session_watcher)
    options_.start_session_watcher = [](EventSink sink) {
      return start_session_watcher(std::move(sink), std::chrono::seconds(2));
    };
  register_session_commands(commands_);
  register_link_commands(commands_, links_);
  register_own_commands();
}

Status ShellCore::first_start(const std::vector<std::string> &argv) {
  EngineOptions engine_options;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == kAutomationFlag)
      engine_options.automation = true;
  // The start arguments are recorded before the view exists; the links are delivered later, in
  // `setup`, through `queue_start_links`.
  links_->record_first_start(argv);

  if (auto created = engine_.create_view(engine_options, *this); !created)
    return created;
  engine_.add_startup_script(bridge_script(engine_.message_channel_script()));
  if (!options_.startup_probe.empty()) {
    // An empty base means the probe URL was rejected, so only a warning is printed.
    const std::string base = startup_probe_base(options_.startup_probe);
    if (base.empty())
      warn("TALVEX_STARTUP_PROBE ignored (not a loopback http URL)");
    else
      engine_.add_startup_script(startup_probe_script(base));
  }
  engine_.add_startup_script(kFirstContentScript);
  // The page starts loading (and the web process starting) while the window is being built.
  engine_.navigate(std::string(app_config().start_page));

  if (auto created = engine_.create_main_window(); !created)
    return created;
  // This is set before the hooks are installed, because the bring-to-front hook and `event_sink`
  // both check it.
  window_open_ = true;
  links_->set_hooks({event_sink(), [this] {
                       if (window_open_)
                         engine_.bring_to_front();
                     }});
  return setup();
}

// Runs once on the UI thread after the window is built, before the first UI event.
Status ShellCore::setup() {
  if (auto fitted = fit_window(); !fitted)
    return fitted;
  if (auto geometry = engine_.window_geometry())
    remembered_monitor_ = geometry->monitor;
  // Shown once the page has content (kFirstContentCommand), never later than this.
  engine_.dispatch([this] { reveal(); }, options_.reveal_at_latest);
  // Without the thread the program still runs, only without change events.
  (void)options_.start_session_watcher(event_sink());
  // Start links are queued last, after the event sink and the watcher are in place.
  links_->queue_start_links();
  return success();
}

void ShellCore::second_start(const std::vector<std::string> &argv) { links_->on_second_start(argv); }

EventSink ShellCore::event_sink() {
  // The script is built on the calling thread, and `dispatch` runs it later on the UI thread. It
  // is dropped if the window has closed or the page is not one of the program's own.
  return [this](const std::string &event, const Json &payload) {
    engine_.dispatch([this, script = event_script(event, payload)] {
      if (window_open_ && is_own_page(engine_.page_url()))
        engine_.evaluate_script(script);
    });
  };
}

void ShellCore::register_own_commands() {
  commands_.add("open_external_url", [this](const Json &args) -> Result<Json> {
    auto url = args.find("url");
    if (url == args.end() || !url->is_string())
      return Error{"open_external_url needs a string url"};
    if (auto opened = open_external(url->get<std::string>()); !opened)
      return Error{opened.error()};
    return Json(nullptr);
  });
  commands_.add("show_main_window", [this](const Json &) -> Result<Json> {
    // Setting `revealed_` makes any later `reveal` return at once, so this command replaces the
    // normal show path with `bring_to_front`.
    if (window_open_) {
      revealed_ = true;
      engine_.bring_to_front();
    }
    return Json(nullptr);
  });
  commands_.add("set_close_guard", [this](const Json &args) -> Result<Json> {
    auto enabled = args.find("enabled");
    if (enabled == args.end() || !enabled->is_boolean())
      return Error{"set_close_guard needs a boolean enabled"};
    // The guard is cleared again on page reset and when the window is destroyed.
    close_guard_ = enabled->get<bool>();
    return Json(nullptr);
  });
  commands_.add("close_main_window", [this](const Json &) -> Result<Json> {
    if (!window_open_)
      return Error{"no main window"};
    engine_.close_window();
    return Json(nullptr);
  });
  commands_.add("get_app_version", [](const Json &) -> Result<Json> {
    return Json(std::string(app_config().version));
  });
  commands_.add(kFirstContentCommand, [this](const Json &) -> Result<Json> {
    reveal();
    return Json(nullptr);
  });
}

// Several paths call this: the content-ready command, the `reveal_at_latest` dispatch and the
// after-load dispatch. Only the first one with an open window shows the window.
void ShellCore::reveal() {
  if (revealed_ || !window_open_)
    return;
  revealed_ = true;
  // A failure to show, or a window that stays invisible, is passed to `engine_.fail` rather than
  // returned.
  if (auto shown = engine_.show_window(); !shown)
    return engine_.fail(shown.error());
  if (!engine_.window_visible())
    engine_.fail("the main window cannot be shown");
}

Status ShellCore::fit_window() {
  auto geometry = engine_.window_geometry();
  if (!geometry)
    return Error{"no main window to fit"};
  auto fit = compute_window_fit(*geometry);
  // No fit means the window keeps its current size, and this still counts as success.
  if (!fit)
    return success();
  if (fit->width == 0 || fit->height == 0)
    return Error{"window fit produced an empty size"};
  engine_.set_size(*fit);
  return success();
}

// Fit failures after startup are only logged, whereas in `setup` a failed fit aborts the start.
void ShellCore::report_fit(const Status &status) {
  if (!status)
    std::fprintf(stderr, "[window-fit] %s\n", status.error().c_str());
}

Status ShellCore::open_external(const std::string &url) {
  if (auto checked = check_external_url(url); !checked)
    return Error{checked.error()};
  return engine_.launch_on_desktop(url);
}

Result<std::string> ShellCore::on_page_message(const std::string &page_url,
                                               const std::string &text) {
  return answer_page_message(commands_, page_url, text);
}

// Returns true only when the engine should load the URL in the view; every other choice cancels
// the navigation.
bool ShellCore::on_navigation(const std::string &url, bool new_window) {
  if (url.empty())
    return false;
  Status handed{success()};
  switch (choose_navigation(url, new_window)) {
  case NavigationChoice::load_in_view:
    return true;
  case NavigationChoice::launch_on_desktop:
    handed = engine_.launch_on_desktop(url);
    break;
  case NavigationChoice::open_external:
    handed = open_external(url);
    break;
  }
  // A failed hand-off is only logged; the navigation stays cancelled.
  if (!handed)
    warn(handed.error());
  return false;
}

// While the guard is on, the close is refused and the page is sent `kCloseRequestedEvent` instead.
bool ShellCore::on_close_requested() {
  if (!close_guard_)
    return true;
  event_sink()(kCloseRequestedEvent, nullptr);
  return false;
}

// Clearing the guard stops a close guard set by the previous page from blocking the close of a new
// one.
void ShellCore::on_page_reset() { close_guard_ = false; }

void ShellCore::on_page_loaded() {
  if (!revealed_)
    engine_.dispatch([this] { reveal(); }, options_.reveal_after_load);
}

void ShellCore::on_window_moved() {
  if (!window_open_)
    return;
  auto geometry = engine_.window_geometry();
  // The window is refit only when it has moved to another monitor, and the new monitor is
  // remembered before the fit.
  if (geometry && monitor_changed(remembered_monitor_, geometry->monitor)) {
    remembered_monitor_ = geometry->monitor;
    report_fit(fit_window());
  }
}

void ShellCore::on_scale_changed() {
  if (!window_open_)
    return;
  // A scale change refits even on the same monitor.
  if (auto geometry = engine_.window_geometry())
    remembered_monitor_ = geometry->monitor;
  report_fit(fit_window());
}

void ShellCore::on_window_destroyed() {
  // Clearing `window_open_` makes any event scripts still queued be dropped, and makes reveal and
  // the commands that need a window do nothing.
  window_open_ = false;
  close_guard_ = false;
}

} // namespace talvex
