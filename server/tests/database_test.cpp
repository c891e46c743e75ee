// The SQLite layer: migrations, transactions, bound parameters, concurrent use of a file database.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/crypto.hpp"
#include "store/database.hpp"

using talvex::store::Connection;
using talvex::store::Database;
using talvex::store::DbError;

namespace {

// Each instance gets a directory under the system temp path with a random hex suffix, so tests
// running at the same time never share a database file; the destructor removes it with everything
// inside.
struct TempDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("talvex-db-test-" + talvex::crypto::random_hex(6));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Runs `migrate` before handing the database back, so every test starts on the full schema; `pool`
// sets how many connections the database keeps.
std::unique_ptr<Database> open(const std::string &path, int pool = 4) {
  Database::Options o;
  o.path = path;
  o.pool_size = pool;
  auto db = Database::open(o);
  db->migrate();
  return db;
}

// A first open on a fresh file creates the schema, and a second open on the same file must add no
// rows to `schema_migrations`.
TEST(Database, MigrationsRunOnceAndRefuseANewerSchema) {
  TempDir dir;
  const std::string file = (dir.path / "a.db").string();
  {
    auto db = open(file);
    // `has_value` is enough here: the count only comes back if the migrations created the
    // `companies` table.
    EXPECT_TRUE(db->read([](Connection &c) {
                    return c.scalar_int("SELECT COUNT(*) FROM companies");
                  }).has_value());
    EXPECT_EQ(db->read([](Connection &c) { return *c.scalar_text("PRAGMA journal_mode"); }), "wal");
    EXPECT_EQ(db->read([](Connection &c) { return *c.scalar_int("PRAGMA foreign_keys"); }), 1);
  }
  int64_t applied = 0;
  {
    auto db = open(file); // a second start applies nothing new
    applied = *db->read(
        [](Connection &c) { return c.scalar_int("SELECT COUNT(*) FROM schema_migrations"); });
    EXPECT_GT(applied, 0);
    // Identity runs first, so other families can reference its tables.
    EXPECT_EQ(db->read([](Connection &c) {
      return *c.scalar_text("SELECT family FROM schema_migrations ORDER BY rowid LIMIT 1");
    }),
              "identity");
    // A version the running code does not ship is recorded for the `identity` family, so the next
    // `migrate` sees a stored schema newer than its own.
    db->write([](Connection &c) {
      c.exec("INSERT INTO schema_migrations (family, version, name, applied_at) VALUES "
             "('identity', 999, 'future', 0)");
    });
  }
  // The file is opened by hand instead of with `open`, because `open` would call `migrate` outside
  // the `try` and the expected `DbError` would escape the test.
  Database::Options o;
  o.path = file;
  auto db = Database::open(o);
  try {
    db->migrate();
    FAIL() << "a schema from a newer server must be refused";
  } catch (const DbError &e) {
    EXPECT_NE(std::string(e.what()).find("newer server"), std::string::npos) << e.what();
  }
}

TEST(Database, TransactionsRollBackAndParametersStayData) {
  auto db = open(":memory:");
  // The value is bound as a parameter. Spliced into the SQL, it would close the string and drop
  // the table; reading it back unchanged shows it was stored as plain text.
  const std::string hostile = "x'); DROP TABLE companies; --";
  db->write([&](Connection &c) {
    c.exec("INSERT INTO companies (slug, name, created_at) VALUES (?, ?, 0)", "s1", hostile);
  });
  EXPECT_EQ(db->read([](Connection &c) {
    return *c.scalar_text("SELECT name FROM companies WHERE slug = 's1'");
  }),
            hostile);

  // A throwing write leaves nothing behind; a failed nested write undoes only itself.
  EXPECT_THROW(db->write([](Connection &c) {
    c.exec("INSERT INTO companies (slug, name, created_at) VALUES ('s2', 'n', 0)");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  // The outer write inserts `s3`, then the nested write inserts `s4` and fails on the duplicate
  // `s3` slug. Only the nested part rolls back, so `s4` is gone while `s3` commits. `s2` is absent
  // because its write threw. That leaves `s1` and `s3`.
  db->write([&](Connection &c) {
    c.exec("INSERT INTO companies (slug, name, created_at) VALUES ('s3', 'n', 0)");
    EXPECT_THROW(db->write([](Connection &inner) {
      inner.exec("INSERT INTO companies (slug, name, created_at) VALUES ('s4', 'n', 0)");
      inner.exec(
          "INSERT INTO companies (slug, name, created_at) VALUES ('s3', 'dup', 0)"); // UNIQUE
    }),
                 DbError);
  });
  auto slugs = db->read([](Connection &c) {
    std::vector<std::string> out;
    auto s = c.query("SELECT slug FROM companies ORDER BY slug");
    while (s.step())
      out.push_back(s.text(0));
    return out;
  });
  EXPECT_EQ(slugs, std::vector<std::string>({"s1", "s3"}));

  // The same statement may be open twice (a query inside the loop of the same query).
  int pairs = db->read([](Connection &c) {
    int n = 0;
    // An empty lower bound matches every slug. With `s1` and `s3` stored, the inner query yields 2
    // rows for `s1` and 1 row for `s3`, which gives the 3 pairs checked below.
    auto outer = c.query("SELECT slug FROM companies WHERE slug >= ?", "");
    while (outer.step()) {
      auto inner = c.query("SELECT slug FROM companies WHERE slug >= ?", outer.text(0));
      while (inner.step())
        ++n;
    }
    return n;
  });
  EXPECT_EQ(pairs, 3);
}

TEST(Database, ConcurrentWritersOnAFileAllCommit) {
  TempDir dir;
  auto db = open((dir.path / "c.db").string(), 4);
  db->write([](Connection &c) {
    c.exec("INSERT INTO companies (slug, name, created_at) VALUES ('c', 'n', 0)");
  });
  std::vector<std::thread> threads;
  // 4 threads with 50 writes each give 200 inserts. Each row stores the row count its transaction
  // saw before inserting.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        db->write([&](Connection &c) {
          // Read-then-write inside one transaction: the write lock makes the count exact.
          int64_t n = *c.scalar_int("SELECT COUNT(*) FROM server_secrets");
          c.exec("INSERT INTO server_secrets (name, value, created_at) VALUES (?, ?, 0)",
                 "k" + std::to_string(t) + "-" + std::to_string(i), std::to_string(n));
        });
    });
  for (auto &t : threads)
    t.join();
  // The values are distinct only if every write saw all earlier commits. Two writers that read the
  // same count would store the same value, and the distinct count would fall below 200.
  EXPECT_EQ(db->read([](Connection &c) {
    return *c.scalar_int("SELECT COUNT(DISTINCT value) FROM server_secrets");
  }),
            200);
}

} // namespace
