#pragma once
// Windows only: the current user's identity and an access list that admits only that user (and
// the system account), for the session files, which hold bearer and refresh tokens, and for the
// single-instance pipe.
#ifdef _WIN32
#include "result.hpp"

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace talvex {

// The user's security identifier as text ("S-1-5-21-...").
Result<std::wstring> current_user_sid();

// Security attributes whose access list is protected (nothing inherited from the parent) and
// grants full access to the user and SYSTEM only; inherited by files and folders created inside.
class PrivateSecurity {
public:
  static Result<PrivateSecurity> create();
  PrivateSecurity(PrivateSecurity &&other) noexcept;
  PrivateSecurity &operator=(PrivateSecurity &&) = delete;
  PrivateSecurity(const PrivateSecurity &) = delete;
  ~PrivateSecurity();

  SECURITY_ATTRIBUTES *attributes() { return &attributes_; }

private:
  explicit PrivateSecurity(PSECURITY_DESCRIPTOR descriptor);
  PSECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

} // namespace talvex
#endif
