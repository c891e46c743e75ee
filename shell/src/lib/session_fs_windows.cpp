#ifdef _WIN32
#include "session_fs.hpp"
#include "windows_security.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif

namespace talvex {
namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Replacing or opening a file that another process has open without sharing (a sibling's reader,
// an editor, a virus scanner) fails for as long as that handle lives; these are worth waiting out.
constexpr auto kReplaceRetryLimit = std::chrono::milliseconds(5000);
constexpr auto kReadRetryLimit = std::chrono::milliseconds(1000);

Error last_error() { return Error{os_error_text(static_cast<long>(::GetLastError()))}; }

bool is_sharing_error(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

bool is_directory_path(const fs::path &p) {
  DWORD attrs = ::GetFileAttributesW(p.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// A directory in the way also answers "access denied", but waiting will not help: attempts mark
// that case with an error code of their own, reported as access denied.
constexpr DWORD kDirectoryInTheWay = (1u << 29) | 1; // an application-defined code

void mark_if_directory(const fs::path &p) {
  if (is_directory_path(p))
    ::SetLastError(kDirectoryInTheWay);
}

Error attempt_error() {
  DWORD err = ::GetLastError();
  return Error{os_error_text(static_cast<long>(err == kDirectoryInTheWay ? ERROR_ACCESS_DENIED : err))};
}

// Runs `attempt` (true on success) until it succeeds, fails for another reason or `limit` passes,
// sleeping a little longer each time. The last error stays in GetLastError().
template <class Attempt> bool retry_sharing(Attempt attempt, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (attempt())
      return true;
    DWORD err = ::GetLastError();
    if (!is_sharing_error(err) || std::chrono::steady_clock::now() >= deadline) {
      ::SetLastError(err);
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Owner-only access for what is created here; a failure to build it refuses the creation rather
// than leaving tokens readable by others.
Result<PrivateSecurity> private_security() { return PrivateSecurity::create(); }

class Handle {
public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() {
    if (valid())
      ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

private:
  HANDLE h_;
};

std::string narrow(const wchar_t *text, int length) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

Status write_handle(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr))
      return last_error();
    data.remove_prefix(written);
  }
  return success();
}

} // namespace

std::string os_error_text(long code) {
  wchar_t *buffer = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
  std::string text = n ? narrow(buffer, static_cast<int>(n)) : "error " + std::to_string(code);
  if (buffer)
    ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

Status make_private_dirs(const fs::path &dir) {
  // The directories created here get a protected owner-only access list, which the session files
  // created inside inherit; existing ones are left as they are.
  if (dir.empty())
    return success();
  std::optional<PrivateSecurity> security;
  fs::path prefix;
  for (const auto &part : dir) {
    prefix /= part;
    if (prefix == prefix.root_name() || prefix == prefix.root_path())
      continue;
    if (is_directory_path(prefix))
      continue;
    if (!security) {
      auto made = private_security();
      if (!made)
        return Error{made.error()};
      security.emplace(std::move(made).value());
    }
    if (::CreateDirectoryW(prefix.c_str(), security->attributes()))
      continue;
    DWORD err = ::GetLastError();
    if (err != ERROR_ALREADY_EXISTS)
      return Error{os_error_text(static_cast<long>(err))};
    DWORD attrs = ::GetFileAttributesW(prefix.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
      return last_error();
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY))
      return Error{os_error_text(ERROR_DIRECTORY)};
  }
  return success();
}

Status write_private_file(const fs::path &file, std::string_view data, bool durable) {
  auto security = private_security();
  if (!security)
    return Error{security.error()};
  Handle h(::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, security.value().attributes(),
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return last_error();
  if (auto st = write_handle(h.get(), data); !st)
    return st;
  if (durable && !::FlushFileBuffers(h.get()))
    return last_error();
  return success();
}

Status replace_file(const fs::path &from, const fs::path &to) {
  // Windows refuses to replace a file that any process has open, even a reader that shares
  // everything; the reader is gone within moments, so the write waits for it instead of failing.
  auto attempt = [&] {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    mark_if_directory(to);
    return false;
  };
  if (!retry_sharing(attempt, kReplaceRetryLimit))
    return attempt_error();
  return success();
}

Status remove_file(const fs::path &file) {
  if (!::DeleteFileW(file.c_str())) {
    DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
      return Error{os_error_text(static_cast<long>(err))};
  }
  return success();
}

Status sync_directory(const fs::path &) { return success(); }

Status append_private_file(const fs::path &file, std::string_view data) {
  auto security = private_security();
  if (!security)
    return Error{security.error()};
  Handle h(::CreateFileW(file.c_str(), FILE_APPEND_DATA, kShareAll, security.value().attributes(),
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return last_error();
  return write_handle(h.get(), data);
}

Result<std::string> read_whole_file(const fs::path &file) {
  // Shared for read, write and delete, so this reader never blocks a writer's rename; a file
  // caught mid-replacement is opened again rather than reported missing.
  HANDLE opened = INVALID_HANDLE_VALUE;
  retry_sharing(
      [&] {
        opened = ::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE)
          return true;
        mark_if_directory(file);
        return false;
      },
      kReadRetryLimit);
  Handle h(opened);
  if (!h.valid())
    return attempt_error();
  std::string out;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr))
      return last_error();
    if (n == 0)
      break;
    out.append(buf, n);
  }
  return out;
}

bool file_exists(const fs::path &file) {
  return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

long current_process_id() { return static_cast<long>(::GetCurrentProcessId()); }

std::string executable_file_name() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0)
      return "unknown";
    if (n < buf.size()) {
      auto name = fs::path(std::wstring(buf.data(), n)).filename().u8string();
      return name.empty() ? "unknown" : std::string(name.begin(), name.end());
    }
    if (buf.size() >= 32768)
      return "unknown";
    buf.resize(buf.size() * 2);
  }
}

std::optional<fs::path> user_profile_dir() {
  PWSTR path = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)) && path && *path)
    out = fs::path(path);
  ::CoTaskMemFree(path);
  return out;
}

std::optional<fs::path> environment_path(const char *name) {
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0)
    return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<fs::path>(fs::path());
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  value.resize(n);
  return fs::path(value);
}

} // namespace talvex
#endif
