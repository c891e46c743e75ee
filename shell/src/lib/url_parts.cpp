/*
 * Validates a URL string and cuts it into scheme, authority host, path, query and fragment,
 * copying only the pieces it keeps. split_url first rejects anything well_formed refuses, then
 * peels off the fragment, then the query, then an authority checked by host_of, and leaves the
 * remainder as the path. Nothing is percent-decoded, so escapes reach the caller as written.
 */
#include "url_parts.hpp"

namespace talvex {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Printable ASCII only, and every "%" starts a two-digit escape.
bool well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes at or below the space and at or above DEL are refused, so blanks, control characters
    // and every UTF-8 byte are rejected.
    if (c <= 0x20 || c >= 0x7f)
      return false;
    if (c == '%' && (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])))
      return false;
  }
  return true;
}

// userinfo@host:port; an IP literal in brackets keeps its colons. The port must be digits.
std::optional<std::string> host_of(std::string_view authority) {
  // The last "@" ends the userinfo, so "a@b@h:1" gives host "h"; the port is checked but not
  // returned.
  if (auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    host = authority.substr(0, close + 1);
    auto rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      return std::nullopt;
    port = rest.empty() ? rest : rest.substr(1);
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  for (char c : port)
    if (!is_digit(c))
      return std::nullopt;
  // A bracket anywhere but at the start, as in "h]x", is refused.
  if (host.find_first_of("[]") != std::string_view::npos && !host.starts_with('['))
    return std::nullopt;
  return std::string(host);
}

} // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  if (url.empty() || !well_formed(url))
    return std::nullopt;
  auto colon = url.find(':');
  // The scheme must start with a letter; a leading colon or no colon at all is not an absolute
  // URL.
  if (colon == 0 || colon == std::string_view::npos || !is_alpha(url[0]))
    return std::nullopt;
  UrlParts parts;
  for (char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
    parts.scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  std::string_view rest = url.substr(colon + 1);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    auto host = host_of(rest.substr(0, slash));
    if (!host)
      return std::nullopt;
    parts.host = std::move(*host);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  parts.path = std::string(rest);
  return parts;
}

} // namespace talvex
