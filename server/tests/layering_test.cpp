// SQL belongs to store/: the simulation and the HTTP-facing layers call store functions and never
// carry SQL text or reach SQLite themselves. This scans their sources so a stray statement shows
// up in review as a failing test, naming the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Finding {
  int line;
  std::string what;
};

// A statement keyword where SQL text starts. Upper case only, as this code base writes SQL, so
// "DELETE" the HTTP method or "Select a campaign" in a message do not count.
const std::regex &sql_start() {
  static const std::regex re(
      R"(\b(SELECT\s+[\w*(]|INSERT\s+(OR\s+\w+\s+)?INTO\b|UPDATE\s+\w+\s+SET\b|DELETE\s+FROM\b|)"
      R"(CREATE\s+(UNIQUE\s+)?(TABLE|INDEX|VIEW|TRIGGER)\b|ALTER\s+TABLE\b|DROP\s+(TABLE|INDEX|VIEW)\b|)"
      R"(PRAGMA\s+\w|BEGIN\s+(IMMEDIATE|EXCLUSIVE|TRANSACTION)\b|SAVEPOINT\s+\w|RELEASE\s+SAVEPOINT\b))");
  return re;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// String literals (adjacent ones joined, as the compiler does) checked for SQL, and identifiers
// outside literals and comments checked for SQLite's own API.
std::vector<Finding> sql_in_source(const std::string &src) {
  std::vector<Finding> out;
  std::string literal; // the literal being joined
  int literal_line = 0;
  int line = 1;
  auto flush = [&] {
    if (!literal.empty() && std::regex_search(literal, sql_start()))
      out.push_back({literal_line, "SQL text: " + literal.substr(0, 60)});
    literal.clear();
    literal_line = 0;
  };
  auto append = [&](const std::string &text, int at) {
    if (literal_line == 0)
      literal_line = at;
    literal += text;
  };
  // Moves to `to`, counting the lines passed.
  std::size_t i = 0;
  auto skip_to = [&](std::size_t to) {
    to = std::min(to, src.size());
    for (; i < to; ++i)
      line += src[i] == '\n';
  };
  while (i < src.size()) {
    const char ch = src[i];
    if (src.compare(i, 2, "//") == 0) {
      skip_to(src.find('\n', i));
    } else if (src.compare(i, 2, "/*") == 0) {
      const std::size_t end = src.find("*/", i + 2);
      skip_to(end == std::string::npos ? end : end + 2);
    } else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
      std::size_t k = i;
      while (k < src.size() && ident_char(src[k]))
        ++k;
      const std::string ident = src.substr(i, k - i);
      const bool before_quote = k < src.size() && src[k] == '"';
      if (before_quote && !ident.empty() && ident.back() == 'R' && ident.size() <= 3) {
        // R"delim( ... )delim"
        const std::size_t open = src.find('(', k + 1);
        if (open == std::string::npos)
          break;
        const std::string close = ")" + src.substr(k + 1, open - k - 1) + "\"";
        const std::size_t end = src.find(close, open + 1);
        append(src.substr(open + 1, end == std::string::npos ? end : end - open - 1), line);
        skip_to(end == std::string::npos ? end : end + close.size());
        continue;
      }
      if (ident.rfind("sqlite3", 0) == 0)
        out.push_back({line, "SQLite API: " + ident});
      if (!before_quote) // u8"..." and L"..." are still literals
        flush();
      i = k;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      // A number, with digit separators (1'000) and suffixes.
      while (i < src.size() && (ident_char(src[i]) || src[i] == '.' || src[i] == '\''))
        ++i;
      flush();
    } else if (ch == '"' || ch == '\'') {
      std::size_t k = i + 1;
      std::string text;
      while (k < src.size() && src[k] != ch && src[k] != '\n') {
        if (src[k] == '\\' && k + 1 < src.size())
          ++k;
        text += src[k++];
      }
      if (ch == '"')
        append(text, line);
      else
        flush();
      skip_to(k + 1);
    } else {
      if (!std::isspace(static_cast<unsigned char>(ch)))
        flush();
      skip_to(i + 1);
    }
  }
  flush();
  return out;
}

} // namespace

TEST(Layering, TheScannerTellsSqlFromOtherText) {
  struct Case {
    const char *source;
    bool has_sql;
  } cases[] = {
      {R"src(c.exec("UPDATE ads_jobs SET state = 'done' WHERE id = ?", id);)src", true},
      // The keyword split over two literals, as long statements are written.
      {"c.exec(\"UPDATE ads_jobs \"\n  /* why */ \"SET state = ?\", s);", true},
      {"c.exec_script(R\"sql(\nCREATE TABLE t (x INTEGER)\n)sql\");", true},
      {R"src(c.exec("INSERT OR IGNORE INTO t (x) VALUES (1)");)src", true},
      {R"src(c.exec("DELETE FROM t");)src", true},
      {R"src(x = '"'; c.exec("PRAGMA foreign_keys = ON");)src", true},
      {"#include <sqlite3.h>\n", true},
      {"int rc = sqlite3_step(stmt);", true},
      {R"src(router.add("DELETE", pattern, handler);)src", false},
      {R"src(throw ApiError(400, "bad_request", "Select a campaign to update");)src", false},
      {"// SELECT id FROM t, in a comment\n/* UPDATE t SET x = 1 */ int x = 0;", false},
      {R"src(log("update the budget; delete from the list"); char q = '\'';)src", false},
      {R"src(const char *m = "a \"SELECT\" button";)src", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(!sql_in_source(c.source).empty(), c.has_sql) << c.source;

  // The line of a finding is where its literal starts.
  const auto found = sql_in_source("int a;\n// x\n\nc.exec(\"DELETE FROM t\");\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 4);
}

TEST(Layering, SqlStaysInTheStore) {
  const std::filesystem::path src = TALVEX_SERVER_SOURCE_DIR;
  int scanned = 0;
  std::vector<std::string> offences;
  for (const char *layer : {"sim", "api", "http", "change", "app"}) {
    ASSERT_TRUE(std::filesystem::is_directory(src / layer)) << (src / layer);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(src / layer)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h"))
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ++scanned;
      for (const Finding &f : sql_in_source(text.str()))
        offences.push_back(std::filesystem::relative(entry.path(), src).string() + ":" +
                           std::to_string(f.line) + ": " + f.what);
    }
  }
  EXPECT_GT(scanned, 20);
  std::string report;
  for (const std::string &o : offences)
    report += "\n  " + o;
  EXPECT_TRUE(offences.empty()) << "move this SQL into a store/ file:" << report;
}
