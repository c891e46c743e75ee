#pragma once
// State of the running shell, shared by the GTK callbacks. One instance lives for the whole
// process (it is never freed: the detached watcher thread may still hold its event sink while
// the process exits).
#include "command_registry.hpp"
#include "deep_links.hpp"
#include "window_fit.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvex::gtk {

struct Shell {
  GtkApplication *app = nullptr;
  bool automation = false;
  bool started = false;
  // Set when start-up failed; the process ends with it.
  std::optional<std::string> fatal;

  WebKitWebContext *context = nullptr;
  GtkWindow *main_window = nullptr; // the window labelled "main"
  WebKitWebView *main_view = nullptr;
  bool main_view_handed_to_automation = false;

  // Views that receive events (every window's web view).
  std::vector<WebKitWebView *> views;

  CommandRegistry commands;
  std::shared_ptr<PendingSsoResults> sso_results;
  std::shared_ptr<PendingHandoffTickets> handoff_tickets;
  std::shared_ptr<DeepLinks> links;

  // While set, closing the main window is only requested from the page (event
  // "window-close-requested"); the page closes it with close_main_window. Cleared when the page
  // starts loading anew or its web process ends, so a broken page never keeps the window open.
  bool close_guard = false;

  // The monitor the main window was last fitted to (touched on the UI thread only).
  std::optional<MonitorInfo> remembered_monitor;

  // Loopback address of a start-up probe (TALVEX_STARTUP_PROBE), empty when none.
  std::string startup_probe;
};

// Bridge (bridge.cpp): the page's window.talvexShell and the event channel.
void install_bridge(Shell &shell, WebKitUserContentManager *manager, WebKitWebView *view);
EventSink make_event_sink(Shell &shell);

// Web view (web_view.cpp).
WebKitWebContext *create_web_context(Shell &shell);
WebKitWebView *create_web_view(Shell &shell);
Status open_external_url(const std::string &url);

// Main window (window.cpp).
GtkWindow *create_main_window(Shell &shell, WebKitWebView *view);
Status fit_window(GtkWindow *window);
std::optional<MonitorInfo> window_monitor(GtkWindow *window);
void attach_monitor_watch(Shell &shell);
void bring_to_front(GtkWindow *window);
void attach_close_guard(Shell &shell);
void close_main_window(Shell &shell);

} // namespace talvex::gtk
