#pragma once
// Where an address the main view was asked to go to ends up. The view shows only its own kinds of
// pages; no second window is ever opened.
#include <string>
#include <string_view>

namespace talvex {

enum class NavigationChoice {
  load_in_view,      // the view loads it itself
  open_external,     // through the allow-list to the desktop's program for the scheme
  launch_on_desktop, // the family's launcher link, which the UI opens this way on purpose
};

// The scheme of an absolute URL in lower case (RFC 3986: a letter, then letters, digits, "+",
// "-" or "."; then ":"); empty when there is none.
std::string url_scheme(std::string_view url);

// `new_window`: the page asked for a new window (target=_blank, window.open).
NavigationChoice choose_navigation(std::string_view url, bool new_window);

} // namespace talvex
