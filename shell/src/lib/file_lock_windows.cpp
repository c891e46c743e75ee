/*
 * The Windows side of FileLock: opens or creates the file with full sharing, takes a non-blocking
 * exclusive LockFileEx over the whole byte range, and keeps the HANDLE in the integer field.
 * Moving hands the handle over, and destruction closes it.
 */
#ifdef _WIN32
#include "file_lock.hpp"
#include "session_fs.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace talvex {

Result<FileLock> FileLock::try_lock(const std::filesystem::path &path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return Error{os_error_text(static_cast<long>(::GetLastError()))};
  OVERLAPPED whole{};
  // The zeroed OVERLAPPED starts the lock at offset 0, and MAXDWORD for both length halves covers
  // the largest range. FAIL_IMMEDIATELY returns an error instead of waiting for another holder.
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
    // The error code is saved before CloseHandle, which could overwrite it.
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    return Error{os_error_text(static_cast<long>(err))};
  }
  return FileLock(reinterpret_cast<std::intptr_t>(h));
}

FileLock::FileLock(FileLock &&other) noexcept : handle_(other.handle_) {
  other.handle_ = kNoHandle;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
  if (this != &other) {
    // The lock this object already holds is dropped before the other handle is adopted.
    release();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (handle_ == kNoHandle)
    return;
  // Closing the handle releases its locks.
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoHandle;
}

} // namespace talvex
#endif
