// What the server leaves on disk: the database, its WAL and shared-memory files and the signing
// key file are private to the user from the moment they exist, and the key is not in the
// database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "server_fixture.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

using talvex::Json;
using talvex::Settings;
using namespace talvex::testing;

namespace {

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("talvex-secrets-test-" + talvex::crypto::random_hex(6));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Files are created under the usual umask, as a user's shell would have it.
struct Umask {
  mode_t old = ::umask(022);
  ~Umask() { ::umask(old); }
};

mode_t mode_of(const std::filesystem::path &p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

Settings file_settings(const std::filesystem::path &db) {
  Settings s = test_settings();
  s.db_path = db.string();
  s.jwt_secret.clear(); // the server keeps its own key
  return s;
}

std::optional<std::string> stored_secret(const std::string &db_path) {
  talvex::store::Database::Options o;
  o.path = db_path;
  o.pool_size = 1;
  auto db = talvex::store::Database::open(o);
  return db->read([](talvex::store::Connection &c) {
    return c.scalar_text("SELECT value FROM server_secrets WHERE name = 'jwt_signing_key'");
  });
}

TEST(SecretsOnDisk, DatabaseFilesAndKeyArePrivateFromTheStart) {
  Umask umask;
  TempDir dir;
  const auto db = dir.path / "server.db";
  std::string key;
  {
    TestServer server(file_settings(db));
    Tokens t = server.login("demo", "admin"); // a write: the WAL holds pages now
    for (const char *suffix : {"", "-wal", "-shm", ".key"}) {
      auto file = db.string() + suffix;
      ASSERT_TRUE(std::filesystem::exists(file)) << file;
      EXPECT_EQ(mode_of(file), 0600u) << file;
    }
    std::ifstream(db.string() + ".key") >> key;
    EXPECT_GE(key.size(), 32u);
    EXPECT_TRUE(talvex::jwt::verify_hs256(t.access, key))
        << "tokens are signed with the file's key";
  }
  EXPECT_FALSE(stored_secret(db.string())) << "the key must not be in the database";
  // The next start signs with the same key.
  TestServer again(file_settings(db));
  Tokens t = again.login("demo", "admin");
  EXPECT_TRUE(talvex::jwt::verify_hs256(t.access, key));
}

TEST(SecretsOnDisk, AKeyKeptInTheDatabaseMovesToItsFile) {
  Umask umask;
  TempDir dir;
  const auto db = dir.path / "server.db";
  const std::string old_key = std::string(40, 'k');
  {
    // As an earlier version left it: the key in the database, the files readable by all.
    talvex::store::Database::Options o;
    o.path = db.string();
    auto opened = talvex::store::Database::open(o);
    opened->migrate();
    opened->write([&](talvex::store::Connection &c) {
      talvex::store::secret(c, "jwt_signing_key", old_key);
    });
  }
  std::filesystem::permissions(db, static_cast<std::filesystem::perms>(0644));
  {
    TestServer server(file_settings(db));
    EXPECT_EQ(mode_of(db), 0600u);
    // Sessions signed before the move stay valid.
    Tokens t = server.login("demo", "admin");
    EXPECT_TRUE(talvex::jwt::verify_hs256(t.access, old_key));
  }
  std::string key;
  std::ifstream(db.string() + ".key") >> key;
  EXPECT_EQ(key, old_key);
  EXPECT_EQ(mode_of(db.string() + ".key"), 0600u);
  EXPECT_FALSE(stored_secret(db.string()));
}

} // namespace
