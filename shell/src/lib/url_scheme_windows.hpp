#pragma once
// Windows only: the program's link scheme registered for the current user under
// HKCU\Software\Classes, so the desktop starts this executable with the link as its argument.
#ifdef _WIN32
#include "result.hpp"

#include <filesystem>
#include <string>

namespace talvex {

// Writes (or corrects) the scheme's entry to run `executable` with the link as its only
// argument. Idempotent: an entry that already says this is left untouched.
Status register_url_scheme(const std::wstring &scheme, const std::filesystem::path &executable);

// The command line the scheme's entry runs, when one is registered.
Result<std::wstring> registered_url_command(const std::wstring &scheme);

// The running executable's full path.
Result<std::filesystem::path> running_executable();

} // namespace talvex
#endif
