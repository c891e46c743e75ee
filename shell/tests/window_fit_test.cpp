/*
 * Checks compute_window_fit against worked cases, and monitor_changed against pairs of remembered
 * and current monitors. Each FitCase pairs an input with the expected result, or nullopt where the
 * window is left alone. The helpers keep each row short.
 */
#include "window_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvex {
namespace {

struct FitCase {
  const char *name;
  FitInput input;
  std::optional<FitResult> expected;
};

MonitorInfo monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double s) {
  return MonitorInfo{WorkArea{x, y, w, h}, s};
}

FitInput window(std::optional<MonitorInfo> m, PhysicalSize inner, PhysicalSize outer) {
  FitInput in;
  in.monitor = m;
  in.inner = inner;
  in.outer = outer;
  return in;
}

TEST(WindowFit, Table) {
  // Maximised and full-screen copies of the laptop case; both are expected to be left alone.
  FitInput maximized = window(monitor(0, 0, 1366, 728, 1), {1280, 800}, {1296, 839});
  maximized.maximized = true;
  FitInput fullscreen = maximized;
  fullscreen.maximized = false;
  fullscreen.fullscreen = true;
  // The requested logical 1000 x 700 at scale 2 becomes 2000 x 1400, centred at ((3840 - 2000) /
  // 2, (2100 - 1400) / 2) = (920, 350).
  FitInput requested = window(monitor(0, 0, 3840, 2100, 2), {100, 100}, {100, 100});
  requested.requested_logical = PhysicalSize{1000, 700};

  // Results read width, height, minimum width and height, x, y, and a flag that is false where the
  // size is kept. In the first row, the frame is 16 x 39 and 90 % of 1366 x 728 is 1229 x 655.
  // Less the frame that is 1213 x 616, and centring the outer size gives x = 68, y = 36. The 900 x
  // 560 minimum doubles at scale 2. On the 800 x 600 screen it is capped at 90 %, 720 x 540, at x
  // = -800 + 40.
  const FitCase cases[] = {
      {"laptop work area with a frame: shrunk into 90 % and centred",
       window(monitor(0, 0, 1366, 728, 1), {1280, 800}, {1296, 839}),
       FitResult{1213, 616, 900, 560, 68, 36, true}},
      {"4K at scale 2: fits unchanged, minimum scaled",
       window(monitor(0, 0, 3840, 2100, 2), {2560, 1600}, {2560, 1600}),
       FitResult{2560, 1600, 1800, 1120, 640, 250, false}},
      {"Xvfb screen without a window manager",
       window(monitor(0, 0, 1366, 768, 1), {1280, 800}, {1280, 800}),
       FitResult{1229, 691, 900, 560, 68, 38, true}},
      {"small second monitor left of the origin: minimum follows the screen",
       window(monitor(-800, 0, 800, 600, 1), {1280, 800}, {1280, 800}),
       FitResult{720, 540, 720, 540, -760, 30, true}},
      {"frame larger than the screen: at least one pixel, pinned to the work area origin",
       window(monitor(10, 20, 40, 40, 1), {1280, 800}, {1330, 850}),
       FitResult{1, 1, 1, 1, 10, 20, true}},
      {"outer smaller than inner counts as no frame",
       window(monitor(0, 0, 1920, 1080, 1), {1000, 700}, {900, 600}),
       FitResult{1000, 700, 900, 560, 460, 190, false}},
      {"requested logical size converted with the scale", requested,
       FitResult{2000, 1400, 1800, 1120, 920, 350, true}},
      {"maximised window is left alone", maximized, std::nullopt},
      {"full-screen window is left alone", fullscreen, std::nullopt},
      {"no monitor known", window(std::nullopt, {1280, 800}, {1280, 800}), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_window_fit(c.input), c.expected);
  }
}

TEST(WindowFit, BadScaleFactorsCountAsOne) {
  auto reference =
      compute_window_fit(window(monitor(0, 0, 1366, 728, 1), {1280, 800}, {1296, 839}));
  ASSERT_TRUE(reference);
  // Zero, negative, NaN and infinite scales must all give the same fit as scale 1.
  for (double s : {0.0, -1.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(compute_window_fit(window(monitor(0, 0, 1366, 728, s), {1280, 800}, {1296, 839})),
              reference);
  }
}

TEST(WindowFit, HugeValuesStayInRange) {
  // x starts at the int32 maximum, with width and scale far past any screen. The result must keep
  // x there without wrapping and keep width at least one pixel.
  auto r = compute_window_fit(window(monitor(std::numeric_limits<std::int32_t>::max(), 0,
                                             std::numeric_limits<std::uint32_t>::max(), 100, 1e12),
                                     {std::numeric_limits<std::uint32_t>::max(), 50}, {0, 0}));
  ASSERT_TRUE(r);
  EXPECT_GE(r->width, 1u);
  EXPECT_EQ(r->x, std::numeric_limits<std::int32_t>::max());
}

TEST(WindowFit, MonitorWatchRefitsOnlyOnAnotherMonitor) {
  const MonitorInfo laptop = monitor(0, 0, 1366, 728, 1);
  const MonitorInfo hidpi = monitor(1366, 0, 3840, 2100, 2);
  MonitorInfo rescaled = laptop;
  rescaled.scale = 2;
  struct {
    const char *name;
    std::optional<MonitorInfo> remembered, current;
    bool refit;
  } cases[] = {
      {"moved within the same monitor", laptop, laptop, false},
      {"moved onto another monitor", laptop, hidpi, true},
      {"same work area, other scale", laptop, rescaled, true},
      {"nothing remembered yet", std::nullopt, laptop, true},
      {"no monitor known now", laptop, std::nullopt, false},
  };
  // Only a change of work area or scale refits. With no current monitor nothing is fitted, and
  // with none remembered the first known monitor refits.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitor_changed(c.remembered, c.current), c.refit);
  }
}

} // namespace
} // namespace talvex
