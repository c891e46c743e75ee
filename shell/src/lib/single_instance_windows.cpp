#ifdef _WIN32
#include "single_instance_windows.hpp"
#include "session_fs.hpp"
#include "windows_security.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>

namespace talvex {
namespace {

constexpr DWORD kMaxMessage = 64 * 1024;
constexpr char kAck[] = "ok";

Error last_error(const char *what) {
  return Error{std::string(what) + ": " + os_error_text(static_cast<long>(::GetLastError()))};
}

std::wstring widen(const std::string &s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Names are per user and per logon session: "Local\" scopes the mutex to the session, and pipes
// have no session scope of their own, so both carry the session id and the user's SID.
struct Names {
  std::wstring mutex, pipe;
};

Result<Names> names_for(const std::string &app) {
  auto sid = current_user_sid();
  if (!sid)
    return Error{sid.error()};
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  std::wstring base = widen(app) + L"-" + std::to_wstring(session) + L"-" + sid.value();
  return Names{L"Local\\" + base, L"\\\\.\\pipe\\" + base};
}

// Creates one instance of the pipe, readable and writable by this user only. The first instance
// is created with FILE_FLAG_FIRST_PIPE_INSTANCE so another process cannot have squatted the name.
HANDLE create_pipe(const std::wstring &name, bool first) {
  auto security = PrivateSecurity::create();
  if (!security)
    return INVALID_HANDLE_VALUE;
  DWORD open_mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return ::CreateNamedPipeW(name.c_str(), open_mode,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kMaxMessage, kMaxMessage, 0,
                            security.value().attributes());
}

std::optional<std::string> read_message(HANDLE pipe) {
  std::string message;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    BOOL ok = ::ReadFile(pipe, buf, sizeof buf, &got, nullptr);
    message.append(buf, got);
    if (message.size() > kMaxMessage)
      return std::nullopt;
    if (ok)
      return message;
    if (::GetLastError() != ERROR_MORE_DATA)
      return std::nullopt;
  }
}

std::optional<std::vector<std::string>> parse_argv(const std::string &message) {
  auto value = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!value.is_array())
    return std::nullopt;
  std::vector<std::string> argv;
  for (const auto &item : value) {
    if (!item.is_string())
      return std::nullopt;
    argv.push_back(item.get<std::string>());
  }
  return argv;
}

// The second start's side: one message, one short answer. Retries while the first start is
// still setting up its pipe or is busy with another caller.
Status hand_over(const std::wstring &pipe_name, const std::vector<std::string> &argv,
                 std::chrono::milliseconds limit) {
  const std::string message =
      nlohmann::json(argv).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    HANDLE pipe = ::CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      DWORD mode = PIPE_READMODE_MESSAGE;
      char answer[16];
      DWORD got = 0;
      BOOL ok = ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) &&
                ::TransactNamedPipe(pipe, const_cast<char *>(message.data()),
                                    static_cast<DWORD>(message.size()), answer, sizeof answer,
                                    &got, nullptr);
      auto failure = last_error("cannot hand over to the running program");
      ::CloseHandle(pipe);
      if (ok && std::string_view(answer, got) == kAck)
        return success();
      if (ok)
        return Error{"the running program refused the arguments"};
      return failure;
    }
    DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PIPE_BUSY)
      return last_error("cannot reach the running program");
    if (std::chrono::steady_clock::now() >= deadline)
      return Error{"the running program does not answer"};
    if (err == ERROR_PIPE_BUSY)
      ::WaitNamedPipeW(pipe_name.c_str(), 50);
    else
      ::Sleep(20);
  }
}

} // namespace

Result<std::unique_ptr<SingleInstance>>
SingleInstance::claim(const std::string &app, const std::vector<std::string> &argv,
                      Handler on_second_start, std::chrono::milliseconds limit) {
  auto names = names_for(app);
  if (!names)
    return Error{names.error()};
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, names.value().mutex.c_str());
  if (!mutex)
    return last_error("cannot create the single-instance mutex");
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    auto handed = hand_over(names.value().pipe, argv, limit);
    if (!handed)
      return Error{handed.error()};
    return std::unique_ptr<SingleInstance>();
  }
  HANDLE pipe = create_pipe(names.value().pipe, /*first=*/true);
  if (pipe == INVALID_HANDLE_VALUE) {
    auto error = last_error("cannot create the single-instance pipe");
    ::CloseHandle(mutex);
    return error;
  }
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(mutex, names.value().pipe, pipe, std::move(on_second_start)));
}

SingleInstance::SingleInstance(void *mutex, std::wstring pipe_name, void *first_pipe,
                               Handler handler)
    : mutex_(mutex), pipe_name_(std::move(pipe_name)), handler_(std::move(handler)) {
  listener_ = std::thread([this, first_pipe] {
    serve(first_pipe);
    finished_ = true;
  });
}

void SingleInstance::serve(void *first_pipe) {
  HANDLE pipe = first_pipe;
  while (pipe != INVALID_HANDLE_VALUE) {
    BOOL connected = ::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
    if (stopping_) {
      ::CloseHandle(pipe);
      return;
    }
    if (connected) {
      // A malformed message is refused; the caller reports it and the listener goes on.
      auto message = read_message(pipe);
      auto argv = message ? parse_argv(*message) : std::nullopt;
      const char *answer = argv ? kAck : "no";
      DWORD written = 0;
      ::WriteFile(pipe, answer, static_cast<DWORD>(std::strlen(answer)), &written, nullptr);
      ::FlushFileBuffers(pipe);
      if (argv && handler_) {
        try {
          handler_(std::move(*argv));
        } catch (...) {
          // The hand-over itself succeeded; a failing handler must not end the listener.
        }
      }
    }
    ::DisconnectNamedPipe(pipe);
    if (!connected) {
      // Something is wrong with this instance; start over with a fresh one.
      ::CloseHandle(pipe);
      pipe = create_pipe(pipe_name_, /*first=*/false);
    }
  }
}

SingleInstance::~SingleInstance() {
  stopping_ = true;
  // Wake the listener out of ConnectNamedPipe by connecting; it may be busy with a caller or
  // between two instances, so try until it has ended.
  while (!finished_) {
    HANDLE wake = ::CreateFileW(pipe_name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (wake != INVALID_HANDLE_VALUE)
      ::CloseHandle(wake);
    else
      ::Sleep(10);
  }
  listener_.join();
  ::CloseHandle(static_cast<HANDLE>(mutex_));
}

} // namespace talvex
#endif
