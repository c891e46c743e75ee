#pragma once
// The shared session file: reading without the lock, the cross-process lock, the write rule that
// keeps a stale writer from replacing a newer session, the guarded write and the explicit
// sign-out. Every function takes the session directory explicitly; the commands pass
// session_directory() afresh on each call.
#include "file_lock.hpp"
#include "result.hpp"
#include "session_record.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace talvex {

// Error texts the UI tells apart.
inline constexpr const char *kSessionLockBusy = "session lock busy";
inline constexpr const char *kSessionChanged = "session changed";
inline constexpr const char *kSessionIoPrefix = "session io: ";

struct LockTiming {
  std::chrono::milliseconds limit{5000};
  std::chrono::milliseconds retry{50};
};

// The stored session, or none when the file is missing, unreadable or does not parse.
std::optional<Session> read_session(const std::filesystem::path &dir);

// What `read_session_credential` answers: the session view, else the logged-out view when the
// logout marker exists, else null.
OrderedJson read_session_credential_view(const std::filesystem::path &dir);

// Tries to take the exclusive lock on "talvex-session.lock" (creating the directory first) until
// `timing.limit` has passed, every `timing.retry`; then fails with "session lock busy".
Result<FileLock> acquire_session_lock(const std::filesystem::path &dir, LockTiming timing = {});

enum class WriteOutcome { written, skipped };

// The write rule, for a caller that holds the lock: for the same identity key, a record whose
// expiry is older than the stored one (or not newer, when its tokens differ) is skipped; anything
// else replaces the file through a durable temporary file and a rename.
Result<WriteOutcome> store_session_record(const std::filesystem::path &dir, const Session &record);

// `write_session_credential`: stamps `version` 1 and `updatedAt` now, takes the lock, checks the
// guard, stores the record and drops the logout marker.
Result<WriteOutcome> write_session(const std::filesystem::path &dir, Session record,
                                   const std::optional<SessionWriteGuard> &guard,
                                   LockTiming timing = {});

// `clear_session_credential`: writes the logout marker, deletes the session file and appends an
// audit line (time, event, process id and name; never tokens).
Status clear_session(const std::filesystem::path &dir, LockTiming timing = {});

// Lets tests stop a writer at a known point of a write, to kill it there. Not thread-safe to set
// while writes run.
enum class WriteStage { temp_written, renamed };
void set_session_write_hook(std::function<void(WriteStage)> hook);
// Lets tests make the directory sync after a sign-out's delete fail; null restores the real one.
void set_directory_sync_hook(std::function<Status(const std::filesystem::path &)> hook);

} // namespace talvex
