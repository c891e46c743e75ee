// The portable shell against a fake engine that records what it is asked to do.
#include "app_config.hpp"
#include "page_bridge.hpp"
#include "shell_core.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace talvex {
namespace {

const std::string kOwnPage = "talvex-app://localhost/index.html";

// Records each call by name in calls and keeps scripts, sizes and launches. Dispatched tasks are
// queued instead of run, so a test decides when the UI thread runs them.
class FakeEngine final : public WebEngine {
public:
  std::vector<std::string> calls;
  std::vector<std::string> scripts_added;
  std::vector<std::string> evaluated;
  std::vector<std::string> launched;
  std::vector<FitResult> sizes;
  // Set by fail; stays nullopt while the shell has reported no failure.
  std::optional<std::string> failure;
  EngineOptions options;
  EngineEvents *events = nullptr;
  std::string url;
  bool visible = false;
  // show_window makes the window visible only while this is true, modelling a window that refuses
  // to appear.
  bool can_show = true;
  // Default geometry is a 1366 x 768 monitor at scale 1 with a frameless 1280 x 800 window.
  FitInput geometry;

  struct Task {
    std::function<void()> run;
    std::chrono::milliseconds delay;
  };
  std::mutex mutex;
  std::deque<Task> tasks;

  FakeEngine() {
    geometry.monitor = MonitorInfo{WorkArea{0, 0, 1366, 768}, 1.0};
    geometry.inner = geometry.outer = {1280, 800};
  }

  // Runs the queued tasks (and those they queue) with a delay of at most `up_to`.
  void run_tasks(std::chrono::milliseconds up_to = std::chrono::milliseconds(0)) {
    // Delays are never counted down: a task queued at 1500 ms runs only when up_to is at least
    // 1500. Eligible tasks run in queue order until none is left.
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(mutex);
        auto it = std::find_if(tasks.begin(), tasks.end(),
                               [&](const Task &t) { return t.delay <= up_to; });
        if (it == tasks.end())
          return;
        // The task is taken out under the lock and run after it is released, so it may dispatch
        // further tasks without deadlocking.
        next = std::move(it->run);
        tasks.erase(it);
      }
      next();
    }
  }
  std::size_t pending() {
    std::lock_guard lock(mutex);
    return tasks.size();
  }
  std::ptrdiff_t position(const std::string &call) const {
    auto it = std::find(calls.begin(), calls.end(), call);
    // Index of the first matching call, or -1 when it never happened, so order checks compare
    // positions.
    return it == calls.end() ? -1 : it - calls.begin();
  }

  Status create_view(const EngineOptions &o, EngineEvents &e) override {
    calls.push_back("create_view");
    options = o;
    events = &e;
    return success();
  }
  std::string message_channel_script() const override { return "FAKE_CHANNEL"; }
  void add_startup_script(const std::string &source) override {
    calls.push_back("add_startup_script");
    scripts_added.push_back(source);
  }
  void navigate(const std::string &to) override {
    calls.push_back("navigate " + to);
    url = to;
  }
  std::string page_url() const override { return url; }
  void evaluate_script(const std::string &source) override { evaluated.push_back(source); }
  // Locked because events can be dispatched from other threads.
  void dispatch(std::function<void()> task, std::chrono::milliseconds delay) override {
    std::lock_guard lock(mutex);
    tasks.push_back({std::move(task), delay});
  }
  Status create_main_window() override {
    calls.push_back("create_main_window");
    return success();
  }
  std::optional<FitInput> window_geometry() override { return geometry; }
  void set_size(const FitResult &fit) override {
    calls.push_back("set_size");
    sizes.push_back(fit);
  }
  Status show_window() override {
    calls.push_back("show_window");
    visible = can_show;
    return success();
  }
  bool window_visible() const override { return visible; }
  void bring_to_front() override { calls.push_back("bring_to_front"); }
  void close_window() override { calls.push_back("close_window"); }
  void fail(const std::string &reason) override { failure = reason; }
  Status launch_on_desktop(const std::string &to) override {
    launched.push_back(to);
    return success();
  }
};

// engine is declared before core, so the core is destroyed first while the engine it refers to
// still exists.
struct Started {
  FakeEngine engine;
  std::vector<std::string> watcher_started_after;
  std::unique_ptr<ShellCore> core;

  explicit Started(std::vector<std::string> argv = {"talvex-ads"}, std::string probe = "") {
    ShellCore::Options options;
    options.startup_probe = std::move(probe);
    // Snapshots the calls made so far at the moment the watcher starts, so a test can check it
    // came after the window was sized.
    options.start_session_watcher = [this](EventSink) {
      watcher_started_after = engine.calls;
      return success();
    };
    core = std::make_unique<ShellCore>(engine, options);
    auto started = core->first_start(argv);
    EXPECT_TRUE(started.ok()) << started.error();
  }

  Result<std::string> post(const std::string &text, const std::string &page = kOwnPage) {
    return core->on_page_message(page, text);
  }
  std::string answer(const std::string &text, const std::string &page = kOwnPage) {
    auto r = post(text, page);
    // Flattens the result to "ok <value>" or "error <message>" so tables can hold plain strings.
    return r ? "ok " + r.value() : "error " + r.error();
  }
};

TEST(ShellCore, StartsInOrderAndShowsTheWindowOnceThePageHasContent) {
  Started s;
  auto &e = s.engine;
  // All order checks are made relative to the navigation to the configured start page.
  const auto navigate = e.position("navigate " + std::string(app_config().start_page));
  // The bridge is in place before the page loads, and the page loads while the window is built.
  ASSERT_EQ(e.calls.front(), "create_view");
  EXPECT_LT(e.position("add_startup_script"), navigate);
  EXPECT_LT(navigate, e.position("create_main_window"));
  EXPECT_LT(e.position("create_main_window"), e.position("set_size"));
  // The bridge script embeds whatever message_channel_script returns.
  EXPECT_NE(e.scripts_added.front().find("const post = FAKE_CHANNEL;"), std::string::npos);
  EXPECT_FALSE(e.options.automation);
  // Setup: fitted (1280 x 800 into 1366 x 768 → 90 % of the height, centred), the watcher
  // started after the window exists, not shown yet.
  ASSERT_EQ(e.sizes.size(), 1u);
  // Worked numbers: 90 % of 768 is 691.2, kept as 691. 90 % of 1366 gives width 1229, so x = (1366
  // - 1229) / 2 = 68.
  EXPECT_EQ(e.sizes[0].height, 691u);
  EXPECT_EQ(e.sizes[0].x, 68);
  EXPECT_NE(std::find(s.watcher_started_after.begin(), s.watcher_started_after.end(), "set_size"),
            s.watcher_started_after.end());
  EXPECT_EQ(e.position("show_window"), -1);

  EXPECT_EQ(s.answer(R"({"command":"main_window_content_ready"})"), "ok null");
  // A repeated content_ready is answered the same but must not show the window a second time.
  EXPECT_EQ(s.answer(R"({"command":"main_window_content_ready"})"), "ok null");
  EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), "show_window"), 1);
  // The fallbacks that would show a page without content find the window shown.
  s.core->on_page_loaded();
  // An hour covers every delayed fallback the load may have queued.
  e.run_tasks(std::chrono::hours(1));
  EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), "show_window"), 1);
  EXPECT_FALSE(e.failure);
}

TEST(ShellCore, ShowsAPageWithoutContentAfterItLoadsAndFailsWhenTheWindowStaysHidden) {
  Started s;
  s.engine.can_show = false;
  // Only tasks due at once run here, and none of them shows the window before the page has loaded.
  s.engine.run_tasks(); // due at once: nothing shows the window yet
  EXPECT_EQ(s.engine.position("show_window"), -1);
  s.core->on_page_loaded();
  // Two seconds reach the fallback queued by the load. It calls show_window, and because
  // window_visible stays false the shell fails with the reason below.
  s.engine.run_tasks(std::chrono::seconds(2));
  EXPECT_EQ(s.engine.position("show_window") >= 0, true);
  EXPECT_EQ(s.engine.failure, "the main window cannot be shown");
}

TEST(ShellCore, AutomationFlagAndStartupProbe) {
  struct {
    std::vector<std::string> argv;
    std::string probe;
    bool automation;
    std::size_t scripts; // bridge, first-content, and the probe when it is taken
  } cases[] = {
      {{"talvex-ads"}, "", false, 2},
      {{"talvex-ads", "--automation"}, "http://127.0.0.1:9/__mark", true, 3},
      {{"--automation"}, "http://127.0.0.1:9/", false, 3}, // argv[0] is the program
      {{"talvex-ads"}, "http://example.com:9/", false, 2},
      {{"talvex-ads"}, "http://127.0.0.1:0/", false, 2},
      {{"talvex-ads"}, "http://127.0.0.1:99999/", false, 2},
      {{"talvex-ads"}, "http://127.0.0.1:80x/", false, 2},
      {{"talvex-ads"}, "http://127.0.0.1@evil:80/", false, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.probe);
    Started s(c.argv, c.probe);
    EXPECT_EQ(s.engine.options.automation, c.automation);
    EXPECT_EQ(s.engine.scripts_added.size(), c.scripts);
  }
  // A base without a trailing slash gets one.
  EXPECT_EQ(startup_probe_base("http://127.0.0.1:8080"), "http://127.0.0.1:8080/");
  // The base appears in the probe script as a quoted string.
  EXPECT_NE(startup_probe_script("http://127.0.0.1:1/").find(R"("http://127.0.0.1:1/")"),
            std::string::npos);
}

TEST(ShellCore, AnswersOnlyTheApplicationsOwnPages) {
  Started s;
  const struct {
    const char *page, *message, *expected;
  } cases[] = {
      {"talvex-app://localhost/index.html", R"({"command":"get_app_version"})", R"(ok "0.1.4")"},
      {"talvex-app://localhost/sb/campaigns?x=1", R"({"command":"nope"})",
       "error command nope not found"},
      {"talvex-app://localhost/", "{", "error invalid command message"},
      {"https://evil.example/", R"({"command":"get_app_version"})",
       "error command refused: foreign page"},
      {"talvex-app://localhost.evil.example/", R"({"command":"get_app_version"})",
       "error command refused: foreign page"},
      {"talvex-app://localhost", R"({"command":"get_app_version"})",
       "error command refused: foreign page"},
      {"http://127.0.0.1:8787/talvex-app://localhost/", R"({"command":"get_app_version"})",
       "error command refused: foreign page"},
      {"", R"({"command":"close_main_window"})", "error command refused: foreign page"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(s.answer(c.message, c.page), c.expected);
  }
  // The refused close_main_window from the empty page must not have closed the window.
  EXPECT_EQ(s.engine.position("close_window"), -1);
}

TEST(ShellCore, EventsReachOnlyOwnPagesOnTheUiThread) {
  Started s;
  auto sink = s.core->event_sink();
  // Posted from another thread, the event is only queued through dispatch; it reaches the page
  // when the test runs the tasks.
  std::thread([&] { sink("sso-result", Json{{"a", 1}}); }).join();
  EXPECT_TRUE(s.engine.evaluated.empty()) << "delivered on the UI thread, not the caller's";
  s.engine.run_tasks();
  ASSERT_EQ(s.engine.evaluated.size(), 1u);
  // The script checks that the page's dispatcher exists before calling it with the event name and
  // the JSON payload.
  EXPECT_EQ(s.engine.evaluated[0],
            R"(window.__talvexShellDispatch && window.__talvexShellDispatch("sso-result", {"a":1});)");

  // Once the view shows a foreign page, events are no longer evaluated in it.
  s.engine.url = "https://evil.example/";
  sink("sso-result", nullptr);
  s.engine.run_tasks();
  EXPECT_EQ(s.engine.evaluated.size(), 1u);
}

TEST(ShellCore, CloseGuardAsksThePageUntilItLoadsAnew) {
  Started s;
  // Without a guard, a close request is allowed.
  EXPECT_TRUE(s.core->on_close_requested());
  EXPECT_EQ(s.answer(R"({"command":"set_close_guard","args":{"enabled":"yes"}})"),
            "error set_close_guard needs a boolean enabled");
  EXPECT_EQ(s.answer(R"({"command":"set_close_guard","args":{"enabled":true}})"), "ok null");
  // With the guard on, the close is refused and the page is told through a window-close-requested
  // event instead.
  EXPECT_FALSE(s.core->on_close_requested());
  s.engine.run_tasks();
  ASSERT_EQ(s.engine.evaluated.size(), 1u);
  EXPECT_NE(s.engine.evaluated[0].find(R"("window-close-requested", null)"), std::string::npos);

  // The page can still close the window explicitly by command.
  EXPECT_EQ(s.answer(R"({"command":"close_main_window"})"), "ok null");
  EXPECT_EQ(s.engine.position("close_window") >= 0, true);

  s.core->on_page_reset(); // a reload or a crashed web process drops the guard
  EXPECT_TRUE(s.core->on_close_requested());

  // After the window is destroyed the command fails and events are dropped, so the earlier
  // evaluation stays the only one.
  s.core->on_window_destroyed();
  EXPECT_EQ(s.answer(R"({"command":"close_main_window"})"), "error no main window");
  s.core->event_sink()("talvex-session-changed", nullptr);
  s.engine.run_tasks();
  EXPECT_EQ(s.engine.evaluated.size(), 1u) << "no page after the window is gone";
}

TEST(ShellCore, NavigationStaysInTheViewOrGoesThroughTheAllowList) {
  const struct {
    const char *url;
    bool new_window;
    bool loads;
    bool launched;
  } cases[] = {
      {"talvex-app://localhost/sso/result", false, true, false},
      {"HTTPS://example.com/", false, true, false},
      {"about:blank", false, true, false},
      {"https://example.com/help", true, false, true},
      {"mailto:ops@example.com", false, false, true},
      {"talvex-launcher://open", false, false, true},
      {"tel:+15550100", false, false, false},
      {"file:///etc/passwd", false, false, false},
      {"javascript:alert(1)", true, false, false},
      {"not a url", false, false, false},
      {"", true, false, false},
  };
  // Each case gets a fresh shell, so launched counts only that case. Own pages, http(s) in any
  // letter case and about:blank load in the view unless a new window is asked for. https in a new
  // window, mailto and talvex-launcher go to the desktop. tel, file, javascript, malformed and
  // empty URLs do neither.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    Started s;
    EXPECT_EQ(s.core->on_navigation(c.url, c.new_window), c.loads);
    EXPECT_EQ(s.engine.launched.size(), c.launched ? 1u : 0u);
  }
}

TEST(ShellCore, RefitsOnlyWhenTheMonitorChanges) {
  Started s;
  auto &e = s.engine;
  // The window size changes but the monitor does not, so no refit follows.
  e.geometry.inner = e.geometry.outer = {1000, 650};
  s.core->on_window_moved();
  EXPECT_EQ(e.sizes.size(), 1u) << "a move within the monitor keeps the user's place";
  // A different work area and scale count as another monitor.
  e.geometry.monitor = MonitorInfo{WorkArea{1366, 0, 2560, 1440}, 2.0};
  s.core->on_window_moved();
  ASSERT_EQ(e.sizes.size(), 2u);
  EXPECT_GE(e.sizes[1].x, 1366) << "centred on the new monitor";
  // on_scale_changed refits even though the monitor matches the one just remembered.
  s.core->on_scale_changed();
  EXPECT_EQ(e.sizes.size(), 3u) << "a scale change always refits";
}

} // namespace
} // namespace talvex
