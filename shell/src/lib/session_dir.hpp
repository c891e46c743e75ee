#pragma once
// Where the session files live, and their names.
#include <filesystem>

namespace talvex {

// `TALVEX_SESSION_RUNTIME_DIR` when set (unchanged, even empty or relative); else the user's
// profile folder + ".talvex/runtime"; else "./.talvex/runtime". Recomputed on every call so a
// changed environment is honoured by the next operation.
std::filesystem::path session_directory();

struct SessionFiles {
  std::filesystem::path dir;
  std::filesystem::path session; // talvex-session.json
  std::filesystem::path lock;    // talvex-session.lock
  std::filesystem::path logout;  // talvex-session.logout
  std::filesystem::path audit;   // talvex-session.audit.jsonl

  // talvex-session.tmp.<pid>: the temporary file of one writer process.
  std::filesystem::path temp_for(long pid) const;
};

SessionFiles session_files(const std::filesystem::path &dir);

} // namespace talvex
