/*
 * POSIX implementation of the session file services. Errors carry the C library's text for the
 * errno value, and each opened descriptor is owned by Fd, so early returns close it. Files are
 * created 0600 and directories 0700, and the mode is then set explicitly, because the umask or an
 * existing file can leave another one. Writers open with O_NOFOLLOW, so a symbolic link as the
 * last path component makes the open fail.
 */
#ifndef _WIN32
#include "session_fs.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace talvex {
namespace fs = std::filesystem;

namespace {

Error errno_error(int err) { return Error{os_error_text(err)}; }

// Owns one descriptor; a negative value means none, so the destructor skips a descriptor that
// close() already released.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // Close reporting its error: a deferred write error may only show here.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

// Loops because write may store fewer bytes than asked; EINTR retries, any other failure returns
// its errno value, and 0 means everything was written.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

} // namespace

std::string os_error_text(long code) {
  return std::generic_category().message(static_cast<int>(code));
}

Status make_private_dirs(const fs::path &dir) {
  if (dir.empty())
    return success();
  fs::path prefix;
  // Builds the path one component at a time, so for a/b/c it tries a, then a/b, then a/b/c; for an
  // absolute path the first component is "/", whose mkdir answers EEXIST.
  for (const auto &part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      // mkdir's mode is narrowed by the umask; set it exactly.
      if (::chmod(prefix.c_str(), 0700) != 0)
        return errno_error(errno);
      continue;
    }
    // An existing component is accepted only if stat reports a directory (a link to a directory
    // also passes), and its mode is left as it is.
    int err = errno;
    if (err != EEXIST)
      return errno_error(err);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
      return errno_error(errno);
    if (!S_ISDIR(st.st_mode))
      return errno_error(ENOTDIR);
  }
  return success();
}

Status write_private_file(const fs::path &file, std::string_view data, bool durable) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0)
    return errno_error(errno);
  // An existing file keeps its old mode through O_TRUNC; the new content must not be readable by
  // others either.
  if (::fchmod(fd.get(), 0600) != 0)
    return errno_error(errno);
  if (int err = write_all(fd.get(), data))
    return errno_error(err);
  // With durable, fsync pushes the data to the device before success is reported; without it the
  // bytes may still sit in the page cache.
  if (durable && ::fsync(fd.get()) != 0)
    return errno_error(errno);
  if (fd.close() != 0)
    return errno_error(errno);
  return success();
}

Status sync_directory(const fs::path &dir) {
  // An empty parent, as for a bare file name, means the current directory.
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0)
    return errno_error(errno);
  if (::fsync(fd.get()) != 0)
    return errno_error(errno);
  return success();
}

Status replace_file(const fs::path &from, const fs::path &to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return errno_error(errno);
  // The new file is already in place when the directory sync runs, so a sync failure is reported
  // even though the replacement happened.
  return sync_directory(to.parent_path());
}

Status remove_file(const fs::path &file) {
  // errno is read only after a failed unlink; ENOENT counts as success, so removing twice is
  // harmless.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT)
    return errno_error(errno);
  return success();
}

Status append_private_file(const fs::path &file, std::string_view data) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0)
    return errno_error(errno);
  struct stat st {};
  // An existing file keeps its mode through open; it is narrowed to 0600 only when this user owns
  // it, and a failing fstat or fchmod does not stop the append.
  if (::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
    (void)::fchmod(fd.get(), 0600);
  if (int err = write_all(fd.get(), data))
    return errno_error(err);
  if (fd.close() != 0)
    return errno_error(errno);
  return success();
}

Result<std::string> read_whole_file(const fs::path &file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return errno_error(errno);
  std::string out;
  char buf[16384];
  // Reads until read returns 0; EINTR repeats the read, and any other failure discards what was
  // read so far.
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno_error(errno);
    }
    if (n == 0)
      break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool file_exists(const fs::path &file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0;
}

long current_process_id() { return static_cast<long>(::getpid()); }

std::string executable_file_name() {
  char buf[PATH_MAX];
  // readlink does not terminate the buffer, so one byte is held back for the terminator; when the
  // link cannot be read the answer is "unknown".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "unknown";
  buf[n] = '\0';
  std::string name = fs::path(buf).filename().string();
  return name.empty() ? "unknown" : name;
}

std::optional<fs::path> user_profile_dir() {
  // HOME wins when set and non-empty; otherwise the password database entry for the real user id
  // is consulted.
  if (const char *home = std::getenv("HOME"); home && *home)
    return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when there is no fixed limit, and 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd *found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> environment_path(const char *name) {
  const char *value = std::getenv(name);
  if (!value)
    return std::nullopt;
  return fs::path(value);
}

} // namespace talvex
#endif
