/*
 * Tests the embedded asset table. The fixture compresses each body with Brotli and keeps the paths
 * and compressed bytes in deques, so the table's entries keep pointing at storage that stays put.
 * Each serve_asset result is flattened into one string that a case can compare. The cases cover
 * exact lookup, the .html and index.html fallbacks for paths without an extension, the catch-all
 * fallback to /index.html, the errors when that page is missing or the data does not decompress,
 * and the content type picked from the extension.
 */
#include "asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace talvex {
namespace {

// A small table built the way the embedder builds the real one.
class AssetTableTest : public ::testing::Test {
protected:
  // Compresses content and appends a table entry. The buffer starts at Brotli's worst-case bound
  // plus some slack, then shrinks to the size the encoder reports back through size.
  void add(std::string path, const std::string &content) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    size_t size = out.size();
    ASSERT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
        reinterpret_cast<const uint8_t *>(content.data()), &size, out.data()));
    out.resize(size);
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(out));
    // The entry points into the strings and bytes held by the deques. push_back on a deque leaves
    // existing elements where they are, so earlier entries stay valid as more are added.
    table_.push_back(EmbeddedAsset{paths_.back(), blobs_.back().data(), blobs_.back().size()});
  }
  // Flattens a result to "path type body" or "error: message" so each case compares one string;
  // for example /about gives "/about.html text/html about".
  std::string served(std::string_view request) {
    auto r = serve_asset(table_, request);
    return r ? r.value().path + " " + std::string(r.value().content_type) + " " + r.value().body
             : "error: " + r.error();
  }

  std::deque<std::string> paths_;
  std::deque<std::vector<unsigned char>> blobs_;
  std::vector<EmbeddedAsset> table_;
};

// A request without an extension tries path.html, then path/index.html, and a trailing slash
// counts as none. Anything still unmatched, including a missing .js file, is answered with
// /index.html.
TEST_F(AssetTableTest, LookupOrderAndFallback) {
  add("/index.html", "<main>");
  add("/assets/index-BA4_d4Lk.js", "console.log(1)");
  add("/assets/index-x.css", "body{}");
  add("/locales/zh-CN/auth.json", "{\"登录\":1}");
  add("/about.html", "about");
  add("/docs/index.html", "docs");
  add("/assets/logo.png", "\x89PNG");

  struct {
    std::string_view request, expected;
  } cases[] = {
      {"/index.html", "/index.html text/html <main>"},
      {"/assets/index-BA4_d4Lk.js", "/assets/index-BA4_d4Lk.js text/javascript console.log(1)"},
      {"/assets/index-x.css", "/assets/index-x.css text/css body{}"},
      {"/locales/zh-CN/auth.json", "/locales/zh-CN/auth.json application/json {\"登录\":1}"},
      {"/assets/logo.png", "/assets/logo.png image/png \x89PNG"},
      {"/about", "/about.html text/html about"},
      {"/docs", "/docs/index.html text/html docs"},
      {"/docs/", "/docs/index.html text/html docs"},
      {"/", "/index.html text/html <main>"},
      {"", "/index.html text/html <main>"},
      {"/sb/campaigns/12", "/index.html text/html <main>"},
      {"/sso/result", "/index.html text/html <main>"},
      {"/assets/missing.js", "/index.html text/html <main>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(served(c.request), c.expected);
  }
}

// Without /index.html there is nothing to fall back to, so an unknown route is reported as not
// found by its request path, while exact matches still work.
TEST_F(AssetTableTest, MissingIndexIsNotFound) {
  add("/assets/a.js", "x");
  EXPECT_EQ(served("/sb/campaigns/12"), "error: asset not found: /sb/campaigns/12");
  EXPECT_EQ(served("/assets/a.js"), "/assets/a.js text/javascript x");
}

// Bytes that are not a valid Brotli stream must surface as a brotli error rather than an empty
// body; rfind at position 0 checks that the message starts with that prefix.
TEST_F(AssetTableTest, CorruptDataIsAnError) {
  static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  table_.push_back(EmbeddedAsset{"/index.html", garbage, sizeof garbage});
  EXPECT_EQ(served("/").rfind("error: brotli: ", 0), 0u) << served("/");
  // The same entry cut to zero length is also expected to fail decompression instead of being
  // served as an empty file.
  table_.back().size = 0;
  EXPECT_EQ(served("/").rfind("error: brotli: ", 0), 0u) << served("/");
}

// Extensions match without regard to case (.JS) and only in the last path segment, so a dot in a
// directory name does not count; unknown or missing extensions give application/octet-stream.
TEST(ContentType, ByExtension) {
  struct {
    std::string_view path, type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/a/b.JS", "text/javascript"},
      {"/x.mjs", "text/javascript"},
      {"/s.css", "text/css"},
      {"/l/en-US/common.json", "application/json"},
      {"/i.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.v1/file", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

} // namespace
} // namespace talvex
