/*
 * Builds a security descriptor whose access list grants full access to the current user and the
 * local system account, using the user's SID read from the process token. PrivateSecurity owns the
 * descriptor together with a SECURITY_ATTRIBUTES that points at it, for calls that create objects.
 */
#ifdef _WIN32
#include "windows_security.hpp"
#include "session_fs.hpp"

#include <sddl.h>

namespace talvex {

Result<std::wstring> current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return Error{os_error_text(static_cast<long>(::GetLastError()))};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::wstring out;
  DWORD err = 0;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
      out = text;
      ::LocalFree(text);
    } else {
      err = ::GetLastError();
    }
  } else {
    err = ::GetLastError();
  }
  ::CloseHandle(token);
  // An empty result means a step failed, and err holds that step's code.
  if (out.empty())
    return Error{os_error_text(static_cast<long>(err))};
  return out;
}

Result<PrivateSecurity> PrivateSecurity::create() {
  auto sid = current_user_sid();
  if (!sid)
    return Error{sid.error()};
  // P: protected, so a permissive parent adds nothing; OICI: inherited by what is created inside.
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid.value() + L")(A;OICI;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return Error{os_error_text(static_cast<long>(::GetLastError()))};
  return PrivateSecurity(descriptor);
}

PrivateSecurity::PrivateSecurity(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  // Handles created with these attributes are not inherited by child processes.
  attributes_.bInheritHandle = FALSE;
}

PrivateSecurity::PrivateSecurity(PrivateSecurity &&other) noexcept
    : descriptor_(other.descriptor_), attributes_(other.attributes_) {
  // Nulling the source leaves a single owner to LocalFree the descriptor.
  other.descriptor_ = nullptr;
  attributes_.lpSecurityDescriptor = descriptor_;
}

PrivateSecurity::~PrivateSecurity() {
  if (descriptor_)
    ::LocalFree(descriptor_);
}

} // namespace talvex
#endif
