#pragma once
// The shell without its platform: the start-up order, the commands, the bridge to the page, the
// window fit and the close guard. It drives a WebEngine and answers its EngineEvents. One instance
// lives for the whole process (the detached session watcher may still hold its event sink while
// the process exits).
#include "command_registry.hpp"
#include "deep_links.hpp"
#include "web_engine.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvex {

// The command the page's first-content script sends; nothing else needs it.
inline constexpr const char *kFirstContentCommand = "main_window_content_ready";
// Event the page receives instead of a close while the close guard is set.
inline constexpr const char *kCloseRequestedEvent = "window-close-requested";

class ShellCore final : public EngineEvents {
public:
  struct Options {
    // TALVEX_STARTUP_PROBE as found in the environment (empty: no probe).
    std::string startup_probe;
    // Starts the session watcher; a failure leaves the program running without change events.
    std::function<Status(EventSink)> start_session_watcher;
    // The window is shown when the page has content, or after these at the latest.
    std::chrono::milliseconds reveal_after_load{2000};
    std::chrono::milliseconds reveal_at_latest{10000};
  };

  // Sets up the deep-link facility, the pending lists and the commands.
  ShellCore(WebEngine &engine, Options options);

  // The first start in the primary instance: builds the view, the bridge and the window, starts
  // loading the UI and runs the setup step.
  Status first_start(const std::vector<std::string> &argv);
  // A second start handed its arguments over: classified and queued, never acted on.
  void second_start(const std::vector<std::string> &argv);

  // Delivers an event to the page; callable from any thread.
  EventSink event_sink();
  const CommandRegistry &commands() const { return commands_; }

  Result<std::string> on_page_message(const std::string &page_url,
                                      const std::string &text) override;
  bool on_navigation(const std::string &url, bool new_window) override;
  bool on_close_requested() override;
  void on_page_reset() override;
  void on_page_loaded() override;
  void on_window_moved() override;
  void on_scale_changed() override;
  void on_window_destroyed() override;

private:
  void register_own_commands();
  Status setup();
  Status fit_window();
  void report_fit(const Status &status);
  // Shows the main window once; a window that cannot be shown ends the run.
  void reveal();
  Status open_external(const std::string &url);

  WebEngine &engine_;
  Options options_;
  CommandRegistry commands_;
  std::shared_ptr<PendingSsoResults> sso_results_;
  std::shared_ptr<PendingHandoffTickets> handoff_tickets_;
  std::shared_ptr<DeepLinks> links_;

  bool window_open_ = false;
  bool revealed_ = false;
  // While set, closing the main window is only requested from the page (kCloseRequestedEvent);
  // the page closes it with close_main_window. Cleared when the page starts loading anew or its
  // web process ends, so a broken page never keeps the window open.
  bool close_guard_ = false;
  std::optional<MonitorInfo> remembered_monitor_;
};

} // namespace talvex
