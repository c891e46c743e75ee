#ifdef _WIN32
#include "session_fs.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif

namespace talvex {
namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error last_error() { return Error{os_error_text(static_cast<long>(::GetLastError()))}; }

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
  // Created under the user's profile, the directories inherit its owner-only access list.
  if (dir.empty())
    return success();
  fs::path prefix;
  for (const auto &part : dir) {
    prefix /= part;
    if (prefix == prefix.root_name() || prefix == prefix.root_path())
      continue;
    if (::CreateDirectoryW(prefix.c_str(), nullptr))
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
  Handle h(::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return last_error();
  if (auto st = write_handle(h.get(), data); !st)
    return st;
  if (durable && !::FlushFileBuffers(h.get()))
    return last_error();
  return success();
}

Status replace_file(const fs::path &from, const fs::path &to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_error();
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
  Handle h(::CreateFileW(file.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return last_error();
  return write_handle(h.get(), data);
}

Result<std::string> read_whole_file(const fs::path &file) {
  Handle h(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return last_error();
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
