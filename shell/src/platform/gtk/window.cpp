// The main window: its geometry in physical pixels for the core's fit, and the window signals.
//
// GTK 3 works in logical ("application") pixels; a monitor's scale factor s (an integer on GTK 3)
// maps them to physical pixels: physical = logical × s for sizes and for positions in the
// desktop's coordinate space. The fit itself (window_fit.hpp) computes in physical pixels, so
// this file multiplies what it reads by s and divides what it applies by s (rounding to the
// nearest logical pixel; exact for integral factors).
#include "app_config.hpp"
#include "gtk_engine.hpp"

#include <algorithm>
#include <cmath>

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

double window_scale(GtkWindow *window) {
  auto monitor = window_monitor(window);
  return monitor ? effective_scale(monitor->scale) : 1.0;
}

gboolean on_configure(GtkWidget *, GdkEventConfigure *, gpointer data) {
  static_cast<GtkEngine *>(data)->events().on_window_moved();
  return FALSE;
}

void on_scale_factor(GObject *, GParamSpec *, gpointer data) {
  static_cast<GtkEngine *>(data)->events().on_scale_changed();
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data) {
  return static_cast<GtkEngine *>(data)->events().on_close_requested() ? FALSE : TRUE;
}

void on_destroy(GtkWidget *, gpointer data) {
  auto &engine = *static_cast<GtkEngine *>(data);
  engine.forget_window();
  engine.events().on_window_destroyed();
}

} // namespace

GtkWindow *create_gtk_window(GtkEngine &engine, GtkApplication *app, WebKitWebView *view) {
  const AppConfig &config = app_config();
  GtkWidget *widget = gtk_application_window_new(app);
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

  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &engine);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &engine);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &engine);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), &engine);
  return window;
}

std::optional<FitInput> read_window_geometry(GtkWindow *window) {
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
  return in;
}

void apply_window_fit(GtkWindow *window, const FitResult &fit) {
  const double s = window_scale(window);
  GdkGeometry hints{};
  hints.min_width = to_logical(fit.min_width, s);
  hints.min_height = to_logical(fit.min_height, s);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (fit.resize)
    gtk_window_resize(window, std::max(1, to_logical(fit.width, s)),
                      std::max(1, to_logical(fit.height, s)));
  gtk_window_move(window, to_logical(fit.x, s), to_logical(fit.y, s));
}

} // namespace talvex::gtk
