/*
 * Runs a detached background thread that re-reads the session file at a fixed interval and reports
 * differences from the previous read through an event sink. `watch` holds the last snapshot,
 * `compare_session_snapshots` decides what changed, and `emit` keeps sink exceptions from ending
 * the loop. `start_session_watcher` checks its options before spawning the thread; the short
 * overload polls `session_directory()`.
 */
#include "session_watcher.hpp"
#include "session_dir.hpp"
#include "session_store.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace talvex {
namespace {

std::optional<std::string> identity_of(const std::optional<Session> &s) {
  if (!s)
    return std::nullopt;
  return identity_key(*s);
}

void name_this_thread(const std::string &name) {
#ifdef _WIN32
  // Looked up at run time: older Windows and the MinGW headers here do not declare it.
  using SetDescription = HRESULT(WINAPI *)(HANDLE, PCWSTR);
  auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void *>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set)
    return;
  // Widens each byte into one wide character to build the `PCWSTR` the function takes.
  std::wstring wide(name.begin(), name.end());
  set(::GetCurrentThread(), wide.c_str());
#else
  // The kernel keeps at most 15 bytes; longer names are refused, not cut.
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
#endif
}

void emit(const EventSink &sink, const char *event, const Json &payload) {
  try {
    sink(event, payload);
  } catch (...) {
    // A failed emit is dropped; the snapshot moves on all the same.
  }
}

void watch(const SessionWatchOptions &o) {
  // A null `stop` pointer means the loop never stops.
  auto stopped = [&] { return o.stop && o.stop->load(); };
  // The first read is only a baseline, so the state at startup produces no event.
  auto snapshot = read_session(o.directory());
  while (!stopped()) {
    // The thread sleeps before every comparison, and `stop` is checked on each wake-up, so a stop
    // request takes effect within one interval.
    std::this_thread::sleep_for(o.interval);
    if (stopped())
      break;
    auto next = read_session(o.directory());
    auto change = compare_session_snapshots(snapshot, next);
    if (change.changed) {
      // Session-changed is always emitted before identity-changed.
      emit(o.sink, kSessionChangedEvent, nullptr);
      if (change.identity_changed)
        emit(o.sink, kIdentityChangedEvent,
             change.identity ? Json(*change.identity) : Json(nullptr));
    }
    // The snapshot advances even when emitting failed, so each change is announced at most once.
    snapshot = std::move(next);
    if (o.after_poll)
      o.after_poll();
  }
}

} // namespace

SessionChange compare_session_snapshots(const std::optional<Session> &before,
                                        const std::optional<Session> &after) {
  SessionChange change;
  change.identity = identity_of(after);
  if (!before && !after)
    return change;
  // This also covers one side being empty. For example, none before and a session with userKey "u"
  // after sets both flags, with identity "u".
  if (identity_of(before) != change.identity) {
    change.changed = change.identity_changed = true;
    return change;
  }
  // Both snapshots are present here: if only one were none, the identities above would have
  // differed.
  const Session &p = *before;
  const Session &n = *after;
  change.changed = p.accessToken != n.accessToken || p.refreshToken != n.refreshToken ||
                   p.idToken != n.idToken || p.expiresAt != n.expiresAt || p.orgId != n.orgId ||
                   p.scopes != n.scopes;
  return change;
}

Status start_session_watcher(SessionWatchOptions options) {
  if (!options.directory || !options.sink || options.interval.count() <= 0)
    return Error{"session watcher needs a directory, an event sink and a positive interval"};
  try {
    // The lambda takes ownership of the options. Constructing `std::thread` throws `system_error`
    // when no thread can be created.
    std::thread([o = std::move(options)] {
      name_this_thread(kSessionWatchThreadName);
      try {
        watch(o);
      } catch (const std::exception &) {
        // Without the watcher the program still runs; it only misses change events.
      }
      // `on_exit` runs whether `watch` returned on stop or ended with an exception.
      if (o.on_exit)
        o.on_exit();
    }).detach();
  } catch (const std::system_error &e) {
    return Error{std::string("cannot start the session watcher: ") + e.what()};
  }
  return success();
}

Status start_session_watcher(EventSink sink, std::chrono::milliseconds interval) {
  SessionWatchOptions options;
  options.directory = [] { return session_directory(); };
  options.sink = std::move(sink);
  options.interval = interval;
  return start_session_watcher(std::move(options));
}

} // namespace talvex
