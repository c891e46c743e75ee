#pragma once
// UTF-8 checks for outside text that ends up in JSON (which is strictly UTF-8) or in a page.
#include <string>
#include <string_view>

namespace talvex::utf8 {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values above
// U+10FFFF.
bool valid(std::string_view s);
// The longest prefix of at most `max_bytes` bytes that does not cut a character in two.
std::string prefix(std::string_view s, size_t max_bytes);

} // namespace talvex::utf8
