#include "navigation_policy.hpp"

#include "app_config.hpp"

namespace talvex {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string url_scheme(std::string_view url) {
  if (url.empty() || !is_alpha(url[0]))
    return {};
  std::string scheme;
  for (char c : url) {
    if (c == ':')
      return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return {};
}

NavigationChoice choose_navigation(std::string_view url, bool new_window) {
  if (new_window)
    return NavigationChoice::open_external;
  const std::string scheme = url_scheme(url);
  if (scheme == "http" || scheme == "https" || scheme == app_config().asset_scheme ||
      scheme == "about" || scheme == "data" || scheme == "blob")
    return NavigationChoice::load_in_view;
  // A link the view cannot show (the family's launcher, a mail address, the seller program) goes
  // to the program that owns the scheme, as a browser would.
  if (scheme == "talvex-launcher")
    return NavigationChoice::launch_on_desktop;
  return NavigationChoice::open_external;
}

} // namespace talvex
