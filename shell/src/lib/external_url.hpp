#pragma once
// The open-external-URL allow-list: web and mail addresses without blanks, and the sibling seller
// program's Amazon Ads authorization links. Nothing else leaves the program.
#include "result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace talvex {

// The allow-list as a pattern, for reference and tests; external_url_allowed matches it by hand.
inline constexpr std::string_view kExternalUrlAllowList =
    R"(^(https?://[^\s]+|mailto:[^\s]+|talvex-seller://shops/[A-Za-z0-9_-]+/authorize\?request=[A-Za-z0-9_-]{43}&provider=amazon-ads)$)";

inline constexpr std::size_t kExternalUrlMaxLength = 8 * 1024;

// Whole-string match against the allow-list.
bool external_url_allowed(std::string_view url);

// The check the open operation runs first: the address itself, or the refusal text.
Result<std::string> check_external_url(std::string_view url);

} // namespace talvex
