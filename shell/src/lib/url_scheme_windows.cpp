/*
 * Writes and reads the per-user shell\open\command entry for a link scheme under
 * HKEY_CURRENT_USER, and finds the running executable's path. register_url_scheme sets each value
 * through ensure_string, which opens or creates the key, reads the value with read_string and
 * writes only when it differs. registered_url_command reads the same command value back. Key
 * closes each opened registry handle when it leaves scope.
 */
#ifdef _WIN32
#include "url_scheme_windows.hpp"
#include "session_fs.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <vector>

namespace talvex {
namespace {

Error registry_error(const char *what, LSTATUS status) {
  return Error{std::string(what) + ": " + os_error_text(status)};
}

class Key {
public:
  Key() = default;
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  ~Key() {
    if (key_)
      ::RegCloseKey(key_);
  }
  HKEY *out() { return &key_; }
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

std::wstring classes_path(const std::wstring &scheme) { return L"Software\\Classes\\" + scheme; }

std::optional<std::wstring> read_string(HKEY key, const wchar_t *name) {
  DWORD type = 0, size = 0;
  // The first query only learns the type and byte size; a value of any type but REG_SZ counts as
  // absent.
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  // One extra character covers a stored value without its terminator; the second query's size then
  // trims the buffer, and trailing nulls are dropped, so "abc" comes back as three characters.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()),
                         &size) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0')
    value.pop_back();
  return value;
}

// Sets a string value unless it already holds exactly that.
Status ensure_string(const std::wstring &subkey, const wchar_t *name, const std::wstring &value) {
  Key key;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (rc != ERROR_SUCCESS)
    return registry_error("cannot open the registry key", rc);
  // A missing or non-string value compares unequal, so only then is anything written.
  if (read_string(key.get(), name) == value)
    return success();
  // The byte count includes the terminating null.
  rc = ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS)
    return registry_error("cannot write the registry value", rc);
  return success();
}

} // namespace

Status register_url_scheme(const std::wstring &scheme, const std::filesystem::path &executable) {
  const auto base = classes_path(scheme);
  // The link is one quoted argument, so its "&" and blanks never split it.
  const std::wstring command = L"\"" + executable.wstring() + L"\" \"%1\"";
  // All three calls run before the loop checks them, so every write is attempted and the first
  // failure is returned. The empty "URL Protocol" value marks the key as a link scheme.
  for (auto st : {ensure_string(base, nullptr, L"URL:" + scheme),
                  ensure_string(base, L"URL Protocol", L""),
                  ensure_string(base + L"\\shell\\open\\command", nullptr, command)})
    if (!st)
      return st;
  return success();
}

Result<std::wstring> registered_url_command(const std::wstring &scheme) {
  Key key;
  const auto path = classes_path(scheme) + L"\\shell\\open\\command";
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, key.out());
  if (rc != ERROR_SUCCESS)
    return registry_error("no registered command", rc);
  auto value = read_string(key.get(), nullptr);
  if (!value)
    return Error{"no registered command"};
  return *value;
}

Result<std::filesystem::path> running_executable() {
  // The buffer doubles from MAX_PATH until the path fits; a length equal to the buffer size means
  // it was cut short. 32768 characters is the cap.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0)
      return Error{os_error_text(static_cast<long>(::GetLastError()))};
    if (n < buf.size())
      return std::filesystem::path(std::wstring(buf.data(), n));
    if (buf.size() >= 32768)
      return Error{"executable path too long"};
    buf.resize(buf.size() * 2);
  }
}

} // namespace talvex
#endif
