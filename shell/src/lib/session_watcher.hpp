#pragma once
// Polls the shared session file and announces changes made by anyone (this program included):
// "talvex-session-changed" (payload null) on every change, then "talvex-identity-changed" (the
// new identity key, or null without a session) when the identity changed too.
#include "command_registry.hpp"
#include "session_record.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace talvex {

inline constexpr const char *kSessionChangedEvent = "talvex-session-changed";
inline constexpr const char *kIdentityChangedEvent = "talvex-identity-changed";
// The watcher thread's name. Linux keeps only its first 15 bytes ("talvex-session-").
inline constexpr const char *kSessionWatchThreadName = "talvex-session-watch";

struct SessionChange {
  bool changed = false;
  bool identity_changed = false;
  std::optional<std::string> identity; // the new identity key; none without a session
};

// Compares two snapshots (none = no readable session). `version`, `updatedAt` and `updatedBy` do
// not count, so a rewrite that only refreshes them is silent.
SessionChange compare_session_snapshots(const std::optional<Session> &before,
                                        const std::optional<Session> &after);

// Starts the detached watcher thread over session_directory(), polling every `interval` for the
// life of the process.
Status start_session_watcher(EventSink sink, std::chrono::milliseconds interval);

// The same loop with its parts injectable, for tests: the directory, a stop flag (checked at every
// wake-up) and an observer told after each completed poll and when the thread ends.
struct SessionWatchOptions {
  std::function<std::filesystem::path()> directory;
  EventSink sink;
  std::chrono::milliseconds interval{2000};
  std::shared_ptr<std::atomic<bool>> stop;
  std::function<void()> after_poll;
  std::function<void()> on_exit;
};
Status start_session_watcher(SessionWatchOptions options);

} // namespace talvex
