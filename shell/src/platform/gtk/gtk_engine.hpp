#pragma once
// The WebEngine of GTK 3 + WebKitGTK: one GtkApplicationWindow holding one WebKitWebView. Lives
// for the whole process, like the ShellCore it serves.
#include "web_engine.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace talvex::gtk {

class GtkEngine final : public WebEngine {
public:
  explicit GtkEngine(GtkApplication *app) : app_(app) {}

  Status create_view(const EngineOptions &options, EngineEvents &events) override;
  std::string message_channel_script() const override;
  void add_startup_script(const std::string &source) override;
  void navigate(const std::string &url) override;
  std::string page_url() const override;
  void evaluate_script(const std::string &source) override;
  void dispatch(std::function<void()> task, std::chrono::milliseconds delay) override;

  Status create_main_window() override;
  std::optional<FitInput> window_geometry() override;
  void set_size(const FitResult &fit) override;
  Status show_window() override;
  bool window_visible() const override;
  void bring_to_front() override;
  void close_window() override;
  void fail(const std::string &reason) override;
  Status launch_on_desktop(const std::string &url) override;

  // Set by fail(); the process ends with it.
  const std::optional<std::string> &failure() const { return failure_; }

  // Used by the signal handlers of web_view.cpp and window.cpp.
  EngineEvents &events() { return *events_; }
  WebKitWebView *view() const { return view_; }
  GtkWindow *window() const { return window_; }
  // The driver gets the main window's view, once; the program has no other windows.
  WebKitWebView *hand_view_to_automation();
  void forget_window();

private:
  GtkApplication *app_;
  EngineEvents *events_ = nullptr;
  WebKitWebContext *context_ = nullptr;
  WebKitUserContentManager *scripts_ = nullptr;
  WebKitWebView *view_ = nullptr;
  GtkWindow *window_ = nullptr;
  bool view_handed_to_automation_ = false;
  std::optional<std::string> failure_;
};

// web_view.cpp
WebKitWebContext *create_web_context(GtkEngine &engine, bool automation);
WebKitWebView *create_web_view(GtkEngine &engine, WebKitWebContext *context,
                               WebKitUserContentManager *scripts, bool automation);

// window.cpp
GtkWindow *create_gtk_window(GtkEngine &engine, GtkApplication *app, WebKitWebView *view);
std::optional<FitInput> read_window_geometry(GtkWindow *window);
void apply_window_fit(GtkWindow *window, const FitResult &fit);

} // namespace talvex::gtk
