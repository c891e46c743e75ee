#pragma once
// The application's fixed configuration. It is data, not code: the platform layer reads it when it
// builds the application and the main window.
#include <cstdint>
#include <string_view>

namespace talvex {

struct LogicalSize {
  std::uint32_t width;
  std::uint32_t height;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  // Reverse-domain name; the single-instance guard is keyed on it (D-Bus name on Linux).
  std::string_view application_id;
  std::string_view main_window_label;
  std::string_view main_window_title;
  std::string_view start_page;
  LogicalSize inner_size;
  // Replaced at run time by the window fit.
  LogicalSize minimum_size;
  // URL scheme the program owns for deep links.
  std::string_view deep_link_scheme;
  // Scheme and origin the embedded UI is served from.
  std::string_view asset_scheme;
  std::string_view asset_origin;
};

const AppConfig &app_config();

} // namespace talvex
