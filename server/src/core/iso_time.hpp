#pragma once
// ISO-8601 instants as settings and test hooks accept them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace talvex {

// "YYYY-MM-DDTHH:MM[:SS[.fff]]" followed by "Z" or "±HH:MM"; a plain date means its midnight UTC.
// Returns epoch milliseconds, or nothing for any other text or an impossible date.
std::optional<int64_t> parse_iso_instant(std::string_view text);

} // namespace talvex
