#ifndef _WIN32
#include "file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace talvex {

Result<FileLock> FileLock::try_lock(const std::filesystem::path &path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return Error{std::generic_category().message(errno)};
  // A narrow umask could leave the file unopenable for the next writer; keep it 0600 when it is
  // ours. Someone else's lock file in a shared directory is left as it is.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
    (void)::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return Error{std::generic_category().message(err)};
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock &&other) noexcept : handle_(other.handle_) {
  other.handle_ = kNoHandle;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
  if (this != &other) {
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
  // Closing the last descriptor of the open file description drops the flock.
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

} // namespace talvex
#endif
