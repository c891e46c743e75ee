/*
 * Resolves a request path against the embedded asset table, picks a content type from the file
 * extension, and inflates the Brotli-compressed bytes; serve_asset chains these three steps in
 * that order. Lookup is a linear scan that compares whole paths, with fallbacks ending at
 * "/index.html" so that client-side routes still reach the UI. Decompression streams through a
 * fixed 64 KiB buffer into a growing string. Each failure comes back as an Error text, not an
 * exception.
 */
#include "asset_table.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <memory>
#include <utility>

namespace talvex {
namespace {

// The first entry whose path is equal wins, so if two entries share a path, only the earlier one
// is ever returned.
const EmbeddedAsset *exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const EmbeddedAsset &a) { return a.path == path; });
  return it == table.end() ? nullptr : &*it;
}

// Lowers only the ASCII letters A-Z; every other byte, including UTF-8 bytes, passes through
// unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

} // namespace

const EmbeddedAsset *find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  std::string p(path);
  // "assets/app.js" becomes "/assets/app.js". An empty path becomes "/", which later loses its
  // slash and tries "" + "/index.html".
  if (p.empty() || p.front() != '/')
    p.insert(p.begin(), '/');
  if (auto *a = exact(table, p))
    return a;
  if (auto *a = exact(table, p + ".html"))
    return a;
  std::string dir = p;
  // Trailing slashes are stripped so that "/docs/" and "/docs" both try "/docs/index.html".
  while (!dir.empty() && dir.back() == '/')
    dir.pop_back();
  if (auto *a = exact(table, dir + "/index.html"))
    return a;
  return exact(table, "/index.html");
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/x-icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"txt", "text/plain"},
      {"wasm", "application/wasm"}, {"webmanifest", "application/manifest+json"},
  }};
  // Only the last path segment is examined, so a dot in a directory, as in "/v1.2/readme", does
  // not count as an extension.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return "application/octet-stream";
  // The extension is compared without regard to case: "LOGO.PNG" gives "png" and image/png.
  // "a.tar.gz" gives "gz", which is not in the table, so the type is octet-stream.
  std::string ext = lower(name.substr(dot + 1));
  for (const auto &[e, type] : kTypes)
    if (e == ext)
      return type;
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(const unsigned char *data, std::size_t size) {
  // The unique_ptr destroys the decoder state on every return path, error returns included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state)
    return Error{"brotli: out of memory"};
  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  size_t avail_in = size;
  const std::uint8_t *next_in = data;
  for (;;) {
    size_t avail_out = chunk.size();
    std::uint8_t *next_out = chunk.data();
    // Each call consumes input and writes at most one chunk; avail_out shrinks by the number of
    // bytes written.
    auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out,
                                            nullptr);
    // The output is appended before rc is checked, because both SUCCESS and NEEDS_MORE_OUTPUT may
    // have produced bytes in this pass.
    out.append(reinterpret_cast<const char *>(chunk.data()), chunk.size() - avail_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS)
      return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      continue;
    // All input has been consumed but the stream did not finish, so the compressed data ended
    // early.
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return Error{"brotli: truncated data"};
    return Error{std::string("brotli: ") +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
  }
}

Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const EmbeddedAsset *asset = find_asset(table, path);
  if (!asset)
    return Error{"asset not found: " + std::string(path)};
  auto body = brotli_decompress(asset->data, asset->size);
  if (!body)
    return Error{body.error() + " (" + std::string(asset->path) + ")"};
  // The path is the matched asset's path, not the request's: a request for "/settings" served by
  // the fallback reports "/index.html" and text/html.
  return ServedAsset{std::string(asset->path), content_type_for(asset->path),
                     std::move(body).value()};
}

} // namespace talvex
