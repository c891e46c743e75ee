// The main window and its fit to the screen.
//
// GTK 3 works in logical ("application") pixels; a monitor's scale factor s (an integer on GTK 3)
// maps them to physical pixels: physical = logical × s for sizes and for positions in the
// desktop's coordinate space. The fit itself (window_fit.hpp) computes in physical pixels, so
// this file multiplies what it reads by s and divides what it applies by s (rounding to the
// nearest logical pixel; exact for integral factors).
#include "app_config.hpp"
#include "shell.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace talvex::gtk {
namespace {

std::uint32_t to_physical(int logical, double s) {
  return logical <= 0 ? 0 : static_cast<std::uint32_t>(std::lround(logical * s));
}

int to_logical(double physical, double s) { return static_cast<int>(std::lround(physical / s)); }

GdkMonitor *current_or_primary_monitor(GtkWindow *window) {
  GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!display)
    return nullptr;
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor *monitor =
      gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (!monitor)
    monitor = gdk_display_get_primary_monitor(display);
  return monitor;
}

void report_fit_error(const Status &status) {
  if (!status)
    std::fprintf(stderr, "[window-fit] %s\n", status.error().c_str());
}

gboolean on_configure(GtkWidget *widget, GdkEventConfigure *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  auto *window = GTK_WINDOW(widget);
  auto monitor = window_monitor(window);
  if (monitor_changed(shell.remembered_monitor, monitor)) {
    shell.remembered_monitor = monitor;
    report_fit_error(fit_window(window));
  }
  return FALSE;
}

void on_scale_factor(GObject *object, GParamSpec *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  auto *window = GTK_WINDOW(object);
  shell.remembered_monitor = window_monitor(window);
  report_fit_error(fit_window(window));
}

} // namespace

std::optional<MonitorInfo> window_monitor(GtkWindow *window) {
  GdkMonitor *monitor = current_or_primary_monitor(window);
  if (!monitor)
    return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const double s = effective_scale(gdk_monitor_get_scale_factor(monitor));
  return MonitorInfo{WorkArea{static_cast<std::int32_t>(std::lround(area.x * s)),
                              static_cast<std::int32_t>(std::lround(area.y * s)),
                              to_physical(area.width, s), to_physical(area.height, s)},
                     s};
}

GtkWindow *create_main_window(Shell &shell, WebKitWebView *view) {
  const AppConfig &config = app_config();
  GtkWidget *widget = gtk_application_window_new(shell.app);
  GtkWindow *window = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, std::string(config.main_window_label).c_str());
  gtk_window_set_title(window, std::string(config.main_window_title).c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.inner_size.width),
                              static_cast<int>(config.inner_size.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(config.minimum_size.width);
  hints.min_height = static_cast<int>(config.minimum_size.height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_icon_name(window, "talvex-ads");
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  // Realised but not yet shown: the fit knows its monitor before the first frame appears.
  gtk_widget_realize(widget);
  return window;
}

Status fit_window(GtkWindow *window) {
  FitInput in;
  in.maximized = gtk_window_is_maximized(window);
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  in.fullscreen =
      gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  in.monitor = window_monitor(window);
  const double s = in.monitor ? effective_scale(in.monitor->scale) : 1.0;

  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  in.inner = {to_physical(width, s), to_physical(height, s)};
  in.outer = in.inner;
  // The window manager's frame is known once the window is mapped; before that it counts as 0.
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    in.outer = {to_physical(frame.width, s), to_physical(frame.height, s)};
  }

  auto fit = compute_window_fit(in);
  if (!fit)
    return success();
  if (fit->width == 0 || fit->height == 0)
    return Error{"window fit produced an empty size"};

  GdkGeometry hints{};
  hints.min_width = to_logical(fit->min_width, s);
  hints.min_height = to_logical(fit->min_height, s);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (fit->resize)
    gtk_window_resize(window, std::max(1, to_logical(fit->width, s)),
                      std::max(1, to_logical(fit->height, s)));
  gtk_window_move(window, to_logical(fit->x, s), to_logical(fit->y, s));
  return success();
}

void attach_monitor_watch(Shell &shell) {
  g_signal_connect(shell.main_window, "configure-event", G_CALLBACK(on_configure), &shell);
  g_signal_connect(shell.main_window, "notify::scale-factor", G_CALLBACK(on_scale_factor), &shell);
}

namespace {

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  if (!shell.close_guard)
    return FALSE;
  make_event_sink(shell)("window-close-requested", nullptr);
  return TRUE;
}

// The page (window.close()) or a driver closing the view: the same as closing the window.
void on_view_close(WebKitWebView *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  if (shell.close_guard)
    make_event_sink(shell)("window-close-requested", nullptr);
  else
    close_main_window(shell);
}

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED)
    static_cast<Shell *>(data)->close_guard = false;
}

void on_web_process_terminated(WebKitWebView *, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Shell *>(data)->close_guard = false;
}

void on_destroy(GtkWidget *, gpointer data) {
  auto &shell = *static_cast<Shell *>(data);
  shell.main_window = nullptr;
  shell.main_view = nullptr;
  shell.views.clear();
}

} // namespace

void attach_close_guard(Shell &shell) {
  g_signal_connect(shell.main_window, "destroy", G_CALLBACK(on_destroy), &shell);
  g_signal_connect(shell.main_window, "delete-event", G_CALLBACK(on_delete), &shell);
  g_signal_connect(shell.main_view, "close", G_CALLBACK(on_view_close), &shell);
  g_signal_connect(shell.main_view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(shell.main_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &shell);
}

void close_main_window(Shell &shell) {
  // After the command's reply has gone out: the view must not be destroyed inside its own
  // message handler.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto &s = *static_cast<Shell *>(data);
        if (s.main_window)
          gtk_widget_destroy(GTK_WIDGET(s.main_window)); // "destroy" forgets it
        return G_SOURCE_REMOVE;
      },
      &shell);
}

void bring_to_front(GtkWindow *window) {
  if (!window)
    return;
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  gtk_window_present(window);
}

} // namespace talvex::gtk
