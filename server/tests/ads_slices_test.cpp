// Data slices and the table-driven bulk insert they write with.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "domain/data_slice.hpp"
#include "store/ads_bulk.hpp"
#include "store/database.hpp"

using namespace talvex;

namespace {

std::vector<std::string> names(const std::vector<domain::DataSlice> &slices) {
  std::vector<std::string> out;
  for (const auto &s : slices)
    out.push_back(s.name);
  return out;
}

// Returns the index of the first match, or order.size() when the name is absent, so a position
// below the size proves the name is present.
std::size_t position(const std::vector<std::string> &order, const std::string &name) {
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

} // namespace

TEST(DataSlices, OrderFollowsDependenciesAndMergesRegistrationsByName) {
  // Seed function that does nothing, used only to fill the seed half of a registration.
  const auto noop = [](store::ads::SeedContext &) {};
  // "b" is registered twice (generator side and store side): one slice with both halves.
  const auto ordered = domain::order_data_slices({
      {.name = "c", .after = {"b"}},
      {.name = "b", .after = {"a"}},
      {.name = "a"},
      {.name = "b", .tables = "CREATE TABLE b (x)", .seed = noop},
      {.name = "aa", .after = {"c"}},
  });
  // The order is a, b, c, aa: a has no dependency, and aa depends on c even though it was
  // registered last.
  EXPECT_EQ(names(ordered), (std::vector<std::string>{"a", "b", "c", "aa"}));
  // The merged b has the tables and seed from its second registration, and it still follows a as
  // its first registration required.
  EXPECT_TRUE(ordered[1].tables && ordered[1].seed);

  using Case = std::vector<domain::DataSlice>;
  // Each case must throw: a dependency on a name never registered, a cycle between a and b, and
  // two registrations of a that both supply a seed.
  for (const Case &bad : {Case{{.name = "a", .after = {"missing"}}},
                          Case{{.name = "a", .after = {"b"}}, {.name = "b", .after = {"a"}}},
                          Case{{.name = "a", .seed = noop}, {.name = "a", .seed = noop}}})
    EXPECT_THROW(domain::order_data_slices(bad), std::logic_error);
}

TEST(DataSlices, TheAdvertisingFamiliesAreRegisteredInAWorkableOrder) {
  const auto slices = domain::data_slices();
  const auto order = names(slices);
  for (const char *name : {"accounts", "catalogue", "brands", "portfolios", "campaigns",
                           "ad_groups", "targeting", "product_ads", "creatives", "facts"})
    ASSERT_LT(position(order, name), order.size()) << name;
  EXPECT_EQ(order.front(), "accounts");
  EXPECT_LT(position(order, "catalogue"), position(order, "brands")); // Store pages list ASINs
  EXPECT_LT(position(order, "portfolios"), position(order, "campaigns"));
  EXPECT_LT(position(order, "campaigns"), position(order, "creatives"));
  // The facts follow the entities as seeded; what comes after them derives from the facts (report
  // history, rule runs) and says so, so that no entity changes behind the facts' back.
  for (std::size_t i = position(order, "facts") + 1; i < slices.size(); ++i) {
    const auto &after = slices[i].after;
    EXPECT_NE(std::find(after.begin(), after.end(), "facts"), after.end()) << order[i];
  }
}

TEST(BulkInsert, WritesEveryRowAcrossBatchesWithEachKindOfValue) {
  auto db = store::Database::open({.path = ":memory:"});
  db->write([](store::Connection &c) {
    c.exec_script("CREATE TABLE t (n INTEGER, r REAL, s TEXT, o INTEGER)");
    // A batch size of 3 means the 8 rows go out as batches of 3, 3 and 2.
    store::BulkInsert rows(c, "t", {"n", "r", "s", "o"}, 3);
    for (int i = 0; i < 8; ++i) // two full batches and a partial one
      rows.add([&](store::BulkInsert::Row &r) {
        // Row i holds i, i/2.0, a string of i x's (empty at i = 0), and i when i is odd or NULL
        // when it is even; for example, row 3 is 3, 1.5, "xxx", 3.
        r << i << i / 2.0 << std::string(static_cast<std::size_t>(i), 'x')
          << (i % 2 ? std::optional<std::int64_t>(i) : std::nullopt);
      });
    // finish writes the last partial batch of 2, which brings the count to 8.
    rows.finish();
    EXPECT_EQ(rows.rows(), 8);
  });
  db->read([](store::Connection &c) {
    auto s = c.query("SELECT n, r, s, o FROM t ORDER BY n");
    int i = 0;
    while (s.step()) {
      EXPECT_EQ(s.int64(0), i);
      EXPECT_DOUBLE_EQ(s.real(1), i / 2.0);
      EXPECT_EQ(s.text(2), std::string(static_cast<std::size_t>(i), 'x'));
      EXPECT_EQ(s.opt_int64(3), i % 2 ? std::optional<std::int64_t>(i) : std::nullopt);
      ++i;
    }
    EXPECT_EQ(i, 8);
  });
}

TEST(BulkInsert, ARowThatDoesNotMatchTheColumnsIsRefused) {
  auto db = store::Database::open({.path = ":memory:"});
  db->write([](store::Connection &c) {
    c.exec_script("CREATE TABLE t (a INTEGER, b INTEGER)");
    store::BulkInsert rows(c, "t", {"a", "b"});
    // A row with fewer or more values than the four columns throws when it is added, and no
    // refused row is written, so the count is exactly 1.
    EXPECT_THROW(rows.add([](store::BulkInsert::Row &r) { r << 1; }), std::logic_error);
    EXPECT_THROW(rows.add([](store::BulkInsert::Row &r) { r << 1 << 2 << 3; }), std::logic_error);
    rows.add([](store::BulkInsert::Row &r) { r << 1 << 2; });
    rows.finish();
    EXPECT_EQ(c.scalar_int("SELECT COUNT(*) FROM t"), 1);
  });
}
