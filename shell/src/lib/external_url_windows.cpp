/*
 * On Windows only: checks an address against the allow-list, converts it from UTF-8 to UTF-16, and
 * passes it to ShellExecuteW with the "open" verb.
 */
#ifdef _WIN32
#include "external_url_windows.hpp"
#include "external_url.hpp"
#include "session_fs.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace talvex {

Status open_external_url(std::string_view url) {
  auto checked = check_external_url(url);
  if (!checked)
    return Error{checked.error()};
  const auto &text = checked.value();
  // The sizing call uses no buffer. MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0, which is
  // refused.
  int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0)
    return Error{"url not allowed: not UTF-8"};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  // Above 32 is success; the value is otherwise an error code.
  auto rc = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // The error text comes from GetLastError.
  if (rc <= 32)
    return Error{"cannot open the address: " + os_error_text(static_cast<long>(::GetLastError()))};
  return success();
}

} // namespace talvex
#endif
