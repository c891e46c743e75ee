#pragma once
// The UI's files compiled into the executable, Brotli-compressed, and the lookup the asset
// service uses: every client-side route falls back to index.html, so the UI owns all routing.
#include "result.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace talvex {

struct EmbeddedAsset {
  std::string_view path; // URL path with a leading "/", e.g. "/assets/index-BA4_d4Lk.js"
  const unsigned char *data;
  std::size_t size;
};

// The table generated from the UI build (defined by the generated source in the executable).
std::span<const EmbeddedAsset> embedded_assets();

// Looks a request path up in this order: the path, path + ".html", path + "/index.html",
// "/index.html". nullptr when even index.html is missing.
const EmbeddedAsset *find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// Content type from the file extension of a path; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

Result<std::string> brotli_decompress(const unsigned char *data, std::size_t size);

struct ServedAsset {
  std::string path;
  std::string_view content_type;
  std::string body;
};

// Lookup plus decompression: what the asset service answers for a request path.
Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

} // namespace talvex
