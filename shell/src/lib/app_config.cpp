/*
 * Returns the shell's fixed settings: product names, window labels and sizes, start page and URL
 * schemes. They are built once as a constant and shared by reference.
 */
#include "app_config.hpp"

namespace talvex {

const AppConfig &app_config() {
  // Constant-initialised static, so the returned reference stays valid for the whole run.
  static constexpr AppConfig config{
      .product_name = "Talvex Ads",
      .version = "0.1.4",
      .application_id = "com.talvex.ads",
      .main_window_label = "main",
      .main_window_title = "Talvex Ads — 广告投放与优化",
      .start_page = "talvex-app://localhost/index.html",
      .inner_size = {1280, 800},
      .minimum_size = {960, 600},
      .deep_link_scheme = "talvex-ads",
      .asset_scheme = "talvex-app",
      .asset_origin = "talvex-app://localhost",
  };
  return config;
}

} // namespace talvex
