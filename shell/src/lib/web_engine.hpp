#pragma once
// What the portable shell needs from a platform's web-view engine and window system. Each
// platform implements WebEngine (platform/gtk does it with GTK + WebKitGTK); the start-up order,
// the bridge and the window rules live in ShellCore and reach the platform only through here.
// Everything is called on the UI thread, except dispatch().
#include "result.hpp"
#include "window_fit.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace talvex {

// What the engine reports back to the core, on the UI thread.
class EngineEvents {
public:
  virtual ~EngineEvents() = default;
  // Message in: the page posted `text`; `page_url` is the address of the page that posted it.
  // The answer is the JSON text of the result, or an error text that rejects the page's promise.
  virtual Result<std::string> on_page_message(const std::string &page_url,
                                              const std::string &text) = 0;
  // The main view was asked to go to `url` (`new_window`: as a new window). true: the view loads
  // it; false: the core has dealt with it and the view stays where it is.
  virtual bool on_navigation(const std::string &url, bool new_window) = 0;
  // The user, the window manager or the page (window.close()) asked to close the main window.
  // true: let it close now; false: the core handles it.
  virtual bool on_close_requested() = 0;
  // The main view starts loading a new page, or its web process ended.
  virtual void on_page_reset() = 0;
  // The main view finished loading its page (or failed to).
  virtual void on_page_loaded() = 0;
  // The main window moved or was resized, or its scale factor changed.
  virtual void on_window_moved() = 0;
  virtual void on_scale_changed() = 0;
  // The main window is gone; no window operation may be asked for after this.
  virtual void on_window_destroyed() = 0;
};

struct EngineOptions {
  // A WebDriver session may drive the main view.
  bool automation = false;
};

class WebEngine {
public:
  virtual ~WebEngine() = default;

  // The web view with its settings and the embedded-asset scheme; its page is not shown yet.
  virtual Status create_view(const EngineOptions &options, EngineEvents &events) = 0;
  // A JavaScript function expression of one argument, the message text, that posts it to the
  // engine and returns a promise of the reply text (rejected with the error text).
  virtual std::string message_channel_script() const = 0;
  // Runs `source` at document start in the top frame of the application's own pages, before any
  // page script. Takes effect from the next navigation.
  virtual void add_startup_script(const std::string &source) = 0;
  virtual void navigate(const std::string &url) = 0;
  // The address of the page in the main view now; empty when there is none.
  virtual std::string page_url() const = 0;
  // Message out: runs `source` in the main view's page; the result is not waited for.
  virtual void evaluate_script(const std::string &source) = 0;
  // Runs `task` on the UI thread after `delay`, never inside the caller. Callable from any thread.
  virtual void dispatch(std::function<void()> task,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0)) = 0;

  // The main window around the view, created hidden; it knows its monitor afterwards.
  virtual Status create_main_window() = 0;
  // The window and its monitor in physical pixels; none without a window.
  virtual std::optional<FitInput> window_geometry() = 0;
  // Applies a fit (physical pixels): the minimum size, the size when `fit.resize`, the position.
  virtual void set_size(const FitResult &fit) = 0;
  virtual Status show_window() = 0;
  virtual bool window_visible() const = 0;
  // Shows, un-minimises and focuses the main window.
  virtual void bring_to_front() = 0;
  // Destroys the main window soon, never inside the caller (which may be a message handler of
  // its own view); on_window_destroyed follows.
  virtual void close_window() = 0;

  // Ends the run with status 1 and `reason` on standard error.
  virtual void fail(const std::string &reason) = 0;

  // Hands `url` to the program the desktop uses for its scheme. No checks here.
  virtual Status launch_on_desktop(const std::string &url) = 0;
};

} // namespace talvex
