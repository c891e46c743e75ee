// Answers reused from memory: only while nothing was committed, by this connection or any other
// (another process included), and only within the period the answer said it holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "api/read_cache.hpp"
#include "core/crypto.hpp"
#include "store/database.hpp"

using talvex::api::ReadCache;
using talvex::store::Connection;
using talvex::store::Database;
using talvex::store::DbError;

namespace {

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("talvex-cache-test-" + talvex::crypto::random_hex(6));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::unique_ptr<Database> open(const std::string &path) {
  Database::Options o;
  o.path = path;
  o.pool_size = 1; // one connection: every read below is on the same one
  auto db = Database::open(o);
  db->migrate();
  return db;
}

void add_company(Database &db, const std::string &slug) {
  db.write([&](Connection &c) {
    c.exec("INSERT INTO companies (slug, name, created_at) VALUES (?, ?, 0)", slug, slug);
  });
}

TEST(ReadCache, ReusesAnAnswerOnlyWhileNothingChangedAndTheClockAllows) {
  TempDir dir;
  const std::string file = (dir.path / "a.db").string();
  auto db = open(file);
  auto other_process = open(file); // a second handle on the file commits like another process
  ReadCache cache(8);
  int computed = 0;
  // The answer counts the companies, so a stale reuse would also show in the text.
  auto read = [&](const std::string &key, std::int64_t now, std::int64_t until = 1000) {
    return *db->read([&](Connection &c) {
      return cache.get(c, key, now, [&] {
        ++computed;
        return ReadCache::Answer{
            key + ":" + std::to_string(*c.scalar_int("SELECT COUNT(*) FROM companies")), until};
      });
    });
  };

  const std::string first = read("a", 10);
  EXPECT_EQ(read("a", 20), first);
  EXPECT_EQ(computed, 1) << "nothing changed, still valid";

  struct Step {
    const char *what;
    std::function<void()> change;
    std::int64_t now;
  } steps[] = {
      {"a commit of this connection", [&] { add_company(*db, "own"); }, 20},
      {"a commit of another process", [&] { add_company(*other_process, "other"); }, 20},
      {"a write rolled back",
       [&] {
         try {
           db->write([](Connection &c) {
             c.exec("INSERT INTO companies (slug, name, created_at) VALUES ('gone', 'gone', 0)");
             throw DbError(1, "abandoned");
           });
         } catch (const DbError &) {
         }
       },
       20},
      {"the clock reaching the end of validity", [] {}, 1000},
      {"the clock set back before the computation", [] {}, 5},
  };
  std::string last = read("a", 20);
  for (const Step &s : steps) {
    s.change();
    const int before = computed;
    last = read("a", s.now);
    EXPECT_EQ(computed, before + 1) << s.what;
  }
  EXPECT_EQ(last, "a:" + std::to_string(*db->read([](Connection &c) {
                    return c.scalar_int("SELECT COUNT(*) FROM companies");
                  })));

  // Keys are answered apart; a read inside a transaction is never kept.
  const int before = computed;
  read("b", 5);
  read("b", 5);
  EXPECT_EQ(computed, before + 1);
  db->write([&](Connection &c) {
    cache.get(c, "c", 5, [&] { return ReadCache::Answer{"x", 1000}; });
    cache.get(c, "c", 5, [&] {
      ++computed;
      return ReadCache::Answer{"x", 1000};
    });
  });
  EXPECT_EQ(computed, before + 2);
}

} // namespace
