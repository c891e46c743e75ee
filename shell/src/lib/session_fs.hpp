#pragma once
// The operating-system services the session files need, behind one small interface so the
// Windows build is a matter of which implementation file compiles (session_fs_posix.cpp or
// session_fs_windows.cpp). Errors carry the operating system's own text.
//
// The session file holds bearer and refresh tokens, so everything created here is private to the
// user: directories 0700 and files 0600 on POSIX whatever the umask.
#include "result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvex {

// The operating system's text for an error number (errno, or GetLastError() on Windows).
std::string os_error_text(long code);

// Creates the directory and any missing parents; the ones created here are private to the user.
Status make_private_dirs(const std::filesystem::path &dir);

// Creates or truncates the file (private to the user) and writes all of `data`; with `durable`
// the data is flushed to the device before returning.
Status write_private_file(const std::filesystem::path &file, std::string_view data, bool durable);

// Renames `from` over `to`, replacing it atomically, then makes the rename durable.
Status replace_file(const std::filesystem::path &from, const std::filesystem::path &to);

// Deletes the file; a missing file is not an error.
Status remove_file(const std::filesystem::path &file);

// Flushes the directory's entries (a rename or delete in it) to the device. No-op on Windows,
// where the rename and delete calls are asked to write through.
Status sync_directory(const std::filesystem::path &dir);

// Appends `data` in one write, creating the file (private to the user) if missing.
Status append_private_file(const std::filesystem::path &file, std::string_view data);

// Reads the whole file. Opened so that a concurrent rename over it is not blocked.
Result<std::string> read_whole_file(const std::filesystem::path &file);

bool file_exists(const std::filesystem::path &file);

long current_process_id();

// File name of the running executable, or "unknown".
std::string executable_file_name();

// The user's profile (home) folder, when it can be determined.
std::optional<std::filesystem::path> user_profile_dir();

// The value of an environment variable when set (possibly empty).
std::optional<std::filesystem::path> environment_path(const char *name);

} // namespace talvex
