#pragma once
// Windows only: opens an address in the user's default handler, after the allow-list.
#ifdef _WIN32
#include "result.hpp"

#include <string_view>

namespace talvex {

// Checks `url` against the allow-list (the refusal text when it is not on it), then hands it to
// the desktop with ShellExecuteW.
Status open_external_url(std::string_view url);

} // namespace talvex
#endif
