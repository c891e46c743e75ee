#include "session_store.hpp"
#include "session_dir.hpp"
#include "session_fs.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace talvex {
namespace fs = std::filesystem;

namespace {

std::function<void(WriteStage)> &write_hook() {
  static std::function<void(WriteStage)> hook;
  return hook;
}

std::function<Status(const fs::path &)> &directory_sync_hook() {
  static std::function<Status(const fs::path &)> hook;
  return hook;
}

Status sync_session_directory(const fs::path &dir) {
  if (auto &hook = directory_sync_hook())
    return hook(dir);
  return sync_directory(dir);
}

void reach(WriteStage stage) {
  if (auto &hook = write_hook())
    hook(stage);
}

Error io_error(const std::string &text) { return Error{kSessionIoPrefix + text}; }

// The writer's belief must match the file exactly; with no session on disk only the all-null guard
// passes, and not after an explicit sign-out.
bool guard_holds(const SessionWriteGuard &guard, const std::optional<Session> &current,
                 bool logout_marker) {
  if (!current)
    return guard.all_null() && !logout_marker;
  return guard.accessToken == current->accessToken && guard.refreshToken == current->refreshToken &&
         guard.userKey == identity_key(*current) && guard.updatedAt == current->updatedAt;
}

bool supersedes(const Session &next, const Session &stored) {
  if (identity_key(next) != identity_key(stored))
    return true;
  bool same_tokens =
      next.accessToken == stored.accessToken && next.refreshToken == stored.refreshToken;
  return same_tokens ? next.expiresAt >= stored.expiresAt : next.expiresAt > stored.expiresAt;
}

} // namespace

void set_session_write_hook(std::function<void(WriteStage)> hook) {
  write_hook() = std::move(hook);
}

void set_directory_sync_hook(std::function<Status(const fs::path &)> hook) {
  directory_sync_hook() = std::move(hook);
}

std::optional<Session> read_session(const fs::path &dir) {
  auto text = read_whole_file(session_files(dir).session);
  if (!text)
    return std::nullopt;
  auto parsed = parse_session(text.value());
  if (!parsed)
    return std::nullopt;
  return std::move(parsed).value();
}

OrderedJson read_session_credential_view(const fs::path &dir) {
  if (auto current = read_session(dir))
    return session_view(*current);
  if (file_exists(session_files(dir).logout))
    return logged_out_view();
  return nullptr;
}

Result<FileLock> acquire_session_lock(const fs::path &dir, LockTiming timing) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timing.limit;
  const auto lock_path = session_files(dir).lock;
  for (;;) {
    // Any failure (held elsewhere, directory or file not creatable) is retried until the deadline.
    if (make_private_dirs(dir)) {
      if (auto lock = FileLock::try_lock(lock_path))
        return std::move(lock).value();
    }
    if (Clock::now() >= deadline)
      return Error{kSessionLockBusy};
    std::this_thread::sleep_for(timing.retry);
  }
}

Result<WriteOutcome> store_session_record(const fs::path &dir, const Session &record) {
  const auto files = session_files(dir);
  if (auto made = make_private_dirs(dir); !made)
    return io_error(made.error());

  if (auto stored = read_session(dir); stored && !supersedes(record, *stored))
    return WriteOutcome::skipped;

  auto text = serialize_session(record);
  if (!text)
    return io_error(text.error());
  const auto temp = files.temp_for(current_process_id());
  if (auto written = write_private_file(temp, text.value(), /*durable=*/true); !written)
    return io_error(written.error());
  reach(WriteStage::temp_written);
  // A temporary file left by a failed rename stays; the next write of this process reuses it.
  if (auto replaced = replace_file(temp, files.session); !replaced)
    return io_error(replaced.error());
  reach(WriteStage::renamed);
  return WriteOutcome::written;
}

Result<WriteOutcome> write_session(const fs::path &dir, Session record,
                                   const std::optional<SessionWriteGuard> &guard,
                                   LockTiming timing) {
  record.version = 1;
  record.updatedAt = unix_millis_now();

  auto lock = acquire_session_lock(dir, timing);
  if (!lock)
    return Error{lock.error()};

  const auto files = session_files(dir);
  if (guard && !guard_holds(*guard, read_session(dir), file_exists(files.logout)))
    return Error{kSessionChanged};

  auto outcome = store_session_record(dir, record);
  if (!outcome)
    return outcome;
  (void)remove_file(files.logout); // a marker left behind reads as signed in anyway
  return outcome;
}

Status clear_session(const fs::path &dir, LockTiming timing) {
  auto lock = acquire_session_lock(dir, timing);
  if (!lock)
    return Error{lock.error()};

  const auto files = session_files(dir);
  const auto at = unix_millis_now();
  if (auto marked = write_private_file(files.logout, std::to_string(at), /*durable=*/true); !marked)
    return marked; // the bare operating-system text
  if (auto removed = remove_file(files.session); !removed)
    return io_error(removed.error());
  // The file is gone, so the sign-out has happened for every sibling. A failed directory sync only
  // means the delete might not survive a power cut: worth a log line, not a failure.
  if (auto synced = sync_session_directory(dir); !synced)
    std::fprintf(stderr, "[session] directory sync after sign-out failed: %s\n",
                 synced.error().c_str());

  nlohmann::json audit = {{"at", at},
                          {"event", "explicit_logout"},
                          {"pid", current_process_id()},
                          {"process", executable_file_name()}};
  (void)append_private_file(
      files.audit, audit.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  return success();
}

} // namespace talvex
