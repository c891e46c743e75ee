/*
 * Resolves the session directory and derives all session file names from it, so the session, lock,
 * logout marker, audit log and temporary files share one folder.
 */
#include "session_dir.hpp"
#include "session_fs.hpp"

#include <string>

namespace talvex {
namespace fs = std::filesystem;

fs::path session_directory() {
  if (auto configured = environment_path("TALVEX_SESSION_RUNTIME_DIR"))
    return *configured;
  // Without a profile folder the base is relative, so the directory then depends on the current
  // working directory.
  fs::path base = user_profile_dir().value_or(fs::path("."));
  return base / ".talvex" / "runtime";
}

SessionFiles session_files(const fs::path &dir) {
  return SessionFiles{dir, dir / "talvex-session.json", dir / "talvex-session.lock",
                      dir / "talvex-session.logout", dir / "talvex-session.audit.jsonl"};
}

fs::path SessionFiles::temp_for(long pid) const {
  return dir / ("talvex-session.tmp." + std::to_string(pid));
}

} // namespace talvex
