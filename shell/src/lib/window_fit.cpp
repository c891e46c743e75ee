/*
 * Computes, from the window's inner and outer sizes and its monitor's work area, the inner size,
 * minimum size and position that fit it to that monitor, in physical pixels. Intermediates are
 * 64-bit and clamped back into the 32-bit fields. compute_window_fit takes the frame as outer
 * minus inner, caps each axis with largest_inner and centres the outer box; monitor_changed
 * decides whether a move needs a new fit.
 */
#include "window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvex {
namespace {

constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t clamp_u32(double value) {
  // Written as !(value > 0) so NaN and negatives both give 0.
  if (!(value > 0))
    return 0;
  if (value >= static_cast<double>(kU32Max))
    return static_cast<std::uint32_t>(kU32Max);
  return static_cast<std::uint32_t>(value);
}

std::int32_t clamp_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Largest inner extent along one axis for a work-area extent, margin and frame extent.
std::int64_t largest_inner(std::int64_t area, std::int64_t margin, std::int64_t frame) {
  // For a 1920-pixel area at scale 1 with no frame: 1920-32=1888 against 1728 (90 %), so 1728; the
  // result is never below 1.
  std::int64_t with_margin = std::max<std::int64_t>(area - 2 * margin, 0);
  std::int64_t ninety_percent = 9 * area / 10;
  std::int64_t outer = std::min(with_margin, ninety_percent);
  return std::max<std::int64_t>(std::max<std::int64_t>(outer - frame, 0), 1);
}

} // namespace

double effective_scale(double scale) { return (std::isfinite(scale) && scale > 0) ? scale : 1.0; }

std::optional<FitResult> compute_window_fit(const FitInput &in) {
  if (in.maximized || in.fullscreen || !in.monitor)
    return std::nullopt;
  const WorkArea &area = in.monitor->work_area;
  const double s = effective_scale(in.monitor->scale);

  // The frame is what outer exceeds inner by, never negative.
  const std::int64_t fw = std::max<std::int64_t>(std::int64_t{in.outer.width} - in.inner.width, 0);
  const std::int64_t fh =
      std::max<std::int64_t>(std::int64_t{in.outer.height} - in.inner.height, 0);
  std::int64_t target_w = in.inner.width;
  std::int64_t target_h = in.inner.height;
  if (in.requested_logical) {
    target_w = clamp_u32(std::round(in.requested_logical->width * s));
    target_h = clamp_u32(std::round(in.requested_logical->height * s));
  }

  // At scale 1.5 the margin is 24 and the minimum size 1350 by 840, each capped by the fitted
  // size.
  const std::int64_t margin = clamp_u32(std::round(16 * s));
  const std::int64_t max_w = largest_inner(area.width, margin, fw);
  const std::int64_t max_h = largest_inner(area.height, margin, fh);
  const std::int64_t w = std::max<std::int64_t>(std::min(max_w, target_w), 1);
  const std::int64_t h = std::max<std::int64_t>(std::min(max_h, target_h), 1);

  FitResult r;
  r.width = static_cast<std::uint32_t>(w);
  r.height = static_cast<std::uint32_t>(h);
  r.min_width =
      static_cast<std::uint32_t>(std::min<std::int64_t>(w, clamp_u32(std::round(900 * s))));
  r.min_height =
      static_cast<std::uint32_t>(std::min<std::int64_t>(h, clamp_u32(std::round(560 * s))));
  // The outer box is centred: a 1728-wide window in a 1920-wide area starting at x 0 lands at 96.
  r.x = clamp_i32(area.x + std::max<std::int64_t>(std::int64_t{area.width} - (fw + w), 0) / 2);
  r.y = clamp_i32(area.y + std::max<std::int64_t>(std::int64_t{area.height} - (fh + h), 0) / 2);
  r.resize = r.width != in.inner.width || r.height != in.inner.height;
  return r;
}

bool monitor_changed(const std::optional<MonitorInfo> &remembered,
                     const std::optional<MonitorInfo> &current) {
  if (!current)
    return false;
  return !remembered || !(*remembered == *current);
}

} // namespace talvex
