#pragma once
// An exclusive advisory lock on a whole file that other processes honour: flock(2) on POSIX,
// LockFileEx on Windows. Held until the object is destroyed or released; a crashed holder
// releases it with its handle.
#include "result.hpp"

#include <cstdint>
#include <filesystem>

namespace talvex {

class FileLock {
public:
  // One try without waiting. Opens the file for reading and writing, creating it if missing and
  // never truncating it (shared for read, write and delete on Windows). On failure the handle is
  // closed again and the error is the operating system's text.
  static Result<FileLock> try_lock(const std::filesystem::path &path);

  FileLock(FileLock &&other) noexcept;
  FileLock &operator=(FileLock &&other) noexcept;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock();

  bool held() const { return handle_ != kNoHandle; }
  void release();

private:
  static constexpr std::intptr_t kNoHandle = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kNoHandle; // a file descriptor, or a HANDLE on Windows
};

} // namespace talvex
