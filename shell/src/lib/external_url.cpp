#include "external_url.hpp"

namespace talvex {
namespace {

// The allow-list's pattern, matched by hand: std::regex recurses once per character, which
// overflows a thread's stack on long addresses (Windows threads get 1-2 MB). "\s" is the C
// locale's white space, byte by byte, as std::regex applies it to char.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool rest_without_blanks(std::string_view url, std::string_view prefix) {
  if (!url.starts_with(prefix) || url.size() == prefix.size())
    return false;
  for (char c : url.substr(prefix.size()))
    if (is_blank(c))
      return false;
  return true;
}

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Consumes one or more id characters (exactly `count` when given) from the front of `s`.
bool take_ids(std::string_view &s, std::size_t count = 0) {
  std::size_t n = 0;
  while (n < s.size() && is_id_char(s[n]))
    ++n;
  if (n == 0 || (count && n != count))
    return false;
  s.remove_prefix(n);
  return true;
}

bool take(std::string_view &s, std::string_view literal) {
  if (!s.starts_with(literal))
    return false;
  s.remove_prefix(literal.size());
  return true;
}

// talvex-seller://shops/<id>/authorize?request=<43 id characters>&provider=amazon-ads
bool is_seller_authorization(std::string_view s) {
  return take(s, "talvex-seller://shops/") && take_ids(s) && take(s, "/authorize?request=") &&
         take_ids(s, 43) && take(s, "&provider=amazon-ads") && s.empty();
}

} // namespace

bool external_url_allowed(std::string_view url) {
  // No real link is this long; refusing up front keeps the check cheap.
  if (url.size() > kExternalUrlMaxLength)
    return false;
  return rest_without_blanks(url, "https://") || rest_without_blanks(url, "http://") ||
         rest_without_blanks(url, "mailto:") || is_seller_authorization(url);
}

Result<std::string> check_external_url(std::string_view url) {
  if (url.empty())
    return Error{"url not allowed: empty address"};
  if (!external_url_allowed(url))
    return Error{"url not allowed: " + std::string(url)};
  return std::string(url);
}

} // namespace talvex
