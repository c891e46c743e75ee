/*
 * Supplies the token-signing key from a file beside the database. signing_key reads that file
 * first. If the file is missing, it takes a key from the database's secret store, or makes a
 * random one, and publishes it with write_key inside a database write. read_key narrows loose
 * permissions and rejects short keys. write_key publishes through a temporary file and link(), so
 * processes starting together end up with one key.
 */
#include "store/key_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/crypto.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace talvex::store {

namespace {

constexpr const char *kLegacySecretName = "jwt_signing_key";

// The message ends with the text for the current errno, so callers must not change errno before
// calling this.
[[noreturn]] void fail(const std::string &what, const std::string &path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::optional<std::string> read_key(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error: it tells signing_key to create the key.
    if (errno == ENOENT)
      return std::nullopt;
    fail("cannot read the signing key", path);
  }
  struct stat st {};
  // Clears the group and other permission bits, so a file with mode 0644 becomes 0600.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0700);
  std::string key;
  char buf[256];
  ssize_t n;
  // Reading stops once 4096 characters have been collected.
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && key.size() < 4096)
    key.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // Trailing newlines, carriage returns and spaces are stripped, so "key\n" as written by
  // write_key reads back as "key".
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
    key.pop_back();
  if (key.size() < 32)
    throw std::runtime_error("the signing key in " + path +
                             " is shorter than 32 characters; delete the file to make a new one "
                             "(every session then ends)");
  return key;
}

// Written under a temporary name and renamed, so a crash never leaves half a key; false when
// another process created the file first.
bool write_key(const std::string &path, const std::string &key) {
  // The process id in the temporary name keeps two processes from writing the same temporary file.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    fail("cannot write the signing key", tmp);
  std::string text = key + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    fail("cannot write the signing key", tmp);
  }
  // link() fails when the file exists: the first writer's key wins.
  int rc = ::link(tmp.c_str(), path.c_str());
  // errno is saved before unlink, which could overwrite it.
  int err = errno;
  ::unlink(tmp.c_str());
  if (rc != 0 && err == EEXIST)
    return false;
  if (rc != 0) {
    errno = err;
    fail("cannot write the signing key", path);
  }
  return true;
}

} // namespace

std::string key_file_path(const std::string &db_path) { return db_path + ".key"; }

std::string signing_key(Database &db, const std::string &db_path) {
  if (db.in_memory())
    return crypto::random_hex(32);
  const std::string path = key_file_path(db_path);
  if (auto key = read_key(path))
    return *key;
  return db.write([&](Connection &c) {
    // The legacy secret is taken out of the database in the same write that publishes the file.
    std::string key = remove_secret(c, kLegacySecretName).value_or(crypto::random_hex(32));
    if (!write_key(path, key))
      return *read_key(path);
    return key;
  });
}

} // namespace talvex::store
