#pragma once
// Fitting the main window to the monitor it is on: centred in the work area, at most 90 % of it,
// at least 16 logical pixels from its edges. Pure arithmetic in physical pixels; the platform
// layer reads the window and monitor, converts, and applies the result.
#include <cstdint>
#include <optional>

namespace talvex {

struct WorkArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WorkArea &) const = default;
};

// A monitor as the fit sees it: work area in physical pixels and its scale factor.
struct MonitorInfo {
  WorkArea work_area;
  double scale = 1.0;
  bool operator==(const MonitorInfo &) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize &) const = default;
};

struct FitInput {
  bool maximized = false;
  bool fullscreen = false;
  // The window's current monitor, else the primary one, else none.
  std::optional<MonitorInfo> monitor;
  PhysicalSize inner;
  PhysicalSize outer;
  // A requested size in logical pixels instead of the current inner size (converted with the
  // monitor's scale). No caller uses it today.
  std::optional<PhysicalSize> requested_logical;
};

struct FitResult {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Whether the inner size differs from the current one (the size is only set then).
  bool resize = false;
  bool operator==(const FitResult &) const = default;
};

// The scale factor the fit uses: a factor that is not finite or not above 0 counts as 1.
double effective_scale(double scale);

// nullopt: leave the window alone (maximised, full-screen, or no monitor known).
std::optional<FitResult> compute_window_fit(const FitInput &input);

// Monitor watch on a window move: refit only when the monitor is known and differs from the
// remembered one (work area or scale factor).
bool monitor_changed(const std::optional<MonitorInfo> &remembered,
                     const std::optional<MonitorInfo> &current);

} // namespace talvex
