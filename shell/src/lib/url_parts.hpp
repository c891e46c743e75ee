#pragma once
// Splits an absolute URL into its generic parts (RFC 3986) without decoding anything. Used for
// the program's own links, which arrive from the operating system as outside input, so anything
// outside printable ASCII or with a malformed percent escape is refused rather than guessed at.
#include <optional>
#include <string>
#include <string_view>

namespace talvex {

struct UrlParts {
  std::string scheme; // lower-cased
  std::optional<std::string> host; // present when the URL has an authority ("//...")
  std::string path;
  std::optional<std::string> query; // without the "?"; present (maybe empty) after a "?"
  std::optional<std::string> fragment;
};

std::optional<UrlParts> split_url(std::string_view url);

} // namespace talvex
